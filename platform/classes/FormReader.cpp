// The form-resource reader: builds components as the parser hands it objects and properties, fixes up
// references, runs Loaded, and undoes its work when anything fails.
#include "platform/classes/FormReader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kInvalidValue = "Invalid property value";
constexpr const char* kOutOfRange = "Value out of range";
constexpr const char* kReadOnly = "Property is read-only";
constexpr const char* kNoSuchProperty = "Property does not exist";
constexpr const char* kNoObject = "Property holds no object";
constexpr const char* kNil = "nil";
constexpr const char* kStringsPath = "Strings";
constexpr std::string_view kTrue = "True";
constexpr std::string_view kFalse = "False";

// A problem with one value, reported with the property it belongs to.
struct TValueProblem {
  std::string Message;
  int Line;
  int Column;
};

[[noreturn]] void Problem(std::string Message, const TFormValue& Value) {
  throw TValueProblem{std::move(Message), Value.Line, Value.Column};
}

std::string At(int Line, int Column) { return Format(" at line %d, column %d", {Line, Column}); }

// Ends an update of a collection or string list however the read leaves the scope.
template <class T>
class TUpdateScope {
 public:
  explicit TUpdateScope(T& Target) : FTarget(Target) { FTarget.BeginUpdate(); }
  ~TUpdateScope() {
    try {
      FTarget.EndUpdate();
    } catch (...) {
      ReportSwallowedFailure("Ending an update while reading a form resource");
    }
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  T& FTarget;
};

// Offers one value to the properties a class defines through DefineProperties.
class TDefinedPropertyReader : public TFiler {
 public:
  TDefinedPropertyReader(std::string_view Name, const TFormValue& Value) : FName(Name), FValue(Value) {}
  bool Found() const { return FFound; }

  void DefineProperty(std::string_view Name, const TReadProc& Read, const TWriteProc& /*Write*/,
                      bool /*HasData*/) override {
    if (FFound || !SameText(Name, FName)) return;
    FFound = true;
    if (Read) Read(FValue);
  }
  void DefineBinaryProperty(std::string_view Name, const TBinaryReadProc& Read, const TBinaryWriteProc& /*Write*/,
                            bool /*HasData*/) override {
    if (FFound || !SameText(Name, FName)) return;
    FFound = true;
    if (FValue.Type != vaBinary) Problem(kInvalidValue, FValue);
    if (Read) Read(FValue.Str);
  }

 private:
  std::string_view FName;
  const TFormValue& FValue;
  bool FFound = false;
};

// ---- ordinal values -----------------------------------------------------------------------------------------------

std::int64_t IntegerValue(const TPropInfo& Info, const TFormValue& Value) {
  std::int64_t result = 0;
  if (Value.Type == vaInt)
    result = Value.Int;
  else if (Value.Type != vaIdent || !IdentToIntConst(Info.TypeName, Value.Str, result))
    Problem(kInvalidValue, Value);
  if (result < Info.MinValue || result > Info.MaxValue) Problem(kOutOfRange, Value);
  return result;
}

std::int64_t BooleanValue(const TFormValue& Value) {
  if (Value.Type == vaIdent && SameText(Value.Str, kTrue)) return 1;
  if (Value.Type == vaIdent && SameText(Value.Str, kFalse)) return 0;
  Problem(kInvalidValue, Value);
}

std::int64_t EnumValue(const TPropInfo& Info, const TFormValue& Value) {
  const int ordinal = Value.Type == vaIdent ? Info.EnumInfo->IndexOf(Value.Str) : -1;
  if (ordinal < 0) Problem(kInvalidValue, Value);
  return ordinal;
}

std::int64_t SetBits(const TPropInfo& Info, const TFormValue& Value) {
  if (Value.Type != vaSet) Problem(kInvalidValue, Value);
  std::uint64_t bits = 0;
  for (const std::string& name : Value.Set) {
    const int ordinal = Info.EnumInfo->IndexOf(name);
    if (ordinal < 0 || ordinal >= 64) Problem(kInvalidValue, Value);
    bits |= std::uint64_t{1} << ordinal;
  }
  return static_cast<std::int64_t>(bits);
}

// The ordinal Value stands for in the ordinal property Info, converted once for a kept tree: nothing where Info is no
// ordinal property that can be set or the value does not convert (the read reports that as it reads it). An integer
// given by name is converted as it is read: names of integer constants may be registered later.
std::optional<std::int64_t> FixedOrdinal(const TPropInfo* Info, const TFormValue& Value) {
  if (Info == nullptr || Info->SetOrd == nullptr) return std::nullopt;
  try {
    switch (Info->Kind) {
      case pkInteger:
        if (Value.Type != vaInt) return std::nullopt;
        return IntegerValue(*Info, Value);
      case pkBoolean:
        return BooleanValue(Value);
      case pkEnumeration:
        return EnumValue(*Info, Value);
      case pkSet:
        return SetBits(*Info, Value);
      default:
        return std::nullopt;
    }
  } catch (const TValueProblem&) {
    return std::nullopt;
  }
}

// ---- embedded resources -------------------------------------------------------------------------------------------

// A resource to read and the name of its file (empty when it has none).
struct TFormText {
  std::string_view Text;
  std::string_view FileName;
};

// Puts the name of the file being read before the message of a failure (nothing without a name).
void NameFileOf(Exception& E, const TFormText& Text) {
  if (!Text.FileName.empty()) E.Message = std::string(Text.FileName) + ": " + E.Message;
}

std::vector<std::string>& ResourceModules() {
  static std::vector<std::string> modules;
  return modules;
}

// Form texts bound to classes (RegisterFormResource), looked up before the modules, with the names of their files.
struct TBoundFormText {
  TClass Class;
  std::string_view Text;
  std::string FileName;
};
std::vector<TBoundFormText>& BoundFormTexts() {
  static std::vector<TBoundFormText> texts;
  return texts;
}

// Members that form classes declare for components of their form files without publishing them
// (RegisterUnpublishedMembers); empty in an application that publishes them all, so reading costs nothing then.
struct TUnpublishedMembers {
  TClass Class;
  std::vector<std::string> Names;
};
std::vector<TUnpublishedMembers>& UnpublishedMembers() {
  static std::vector<TUnpublishedMembers> members;
  return members;
}

// The member of Owner's class (or an ancestor's) that a component named Name would leave null; nullptr when none.
const TUnpublishedMembers* UnboundMemberOf(const TComponent* Owner, const std::string& Name) {
  const auto& all = UnpublishedMembers();
  if (all.empty() || Owner == nullptr) return nullptr;
  for (const TUnpublishedMembers& entry : all) {
    if (!Owner->ClassType()->InheritsFrom(entry.Class)) continue;
    for (const std::string& member : entry.Names)
      if (member == Name) return &entry;
  }
  return nullptr;
}

// A class the reader can make components of.
bool IsCreatable(TClass Class) { return Class->InheritsFrom(&TComponent::StaticClass()) && Class->Factory != nullptr; }

// What registers the classes of the libraries an application starts itself (SetUnregisteredClassAdvice); read and set
// under the name space.
TUnregisteredClassAdvice GUnregisteredClassAdvice = nullptr;

// The class a form file names for the component Component; EReadError naming the component and what registers the
// class when it is not registered.
TClass RegisteredClass(const std::string& Name, const std::string& Component, int Line, int Column) {
  const TClass cls = GetClass(Name);
  if (cls != nullptr) return cls;
  std::string advice = GUnregisteredClassAdvice != nullptr ? GUnregisteredClassAdvice(Name) : std::string();
  if (advice.empty())
    advice = "register it with RegisterClass(&" + Name + "::StaticClass()) in the application's init function, " +
             "before the form is read";
  throw EReadError("Class " + Name + " of " + Component + " is not registered" + At(Line, Column) + "; " + advice);
}

}  // namespace

// ---- the reader ---------------------------------------------------------------------------------------------------

class TFormReader : public TFormHandler {
 public:
  // Reads into Root, or, when Root is nullptr, into a new root of the resource's class owned by NewRootOwner.
  TFormReader(TComponent* Root, TComponent* NewRootOwner) : FRoot(Root), FNewRootOwner(NewRootOwner) {}

  TComponent* Root() const { return FRoot; }

  // Makes room at once for what a read of Objects objects holding References component references keeps.
  void Expect(std::size_t Objects, std::size_t References) {
    FStack.reserve(kUsualDepth);
    FLoaded.reserve(Objects);
    FCreated.reserve(Objects);
    FFixups.reserve(References);
  }

  void BeginObject(const TFormObjectHeader& Header) override { BeginKnownObject(Header, nullptr); }

  // An object of a kept tree: Class, when given, is the registered class its header names, looked up already and
  // creatable.
  void BeginKnownObject(const TFormObjectHeader& Header, TClass Class) {
    if (FStack.empty()) return BeginRoot(Header);
    EndProperties(FStack.back());
    TComponent* component = nullptr;
    if (Header.Kind == okInherited) {
      component = Inherited(Header);
      Begin(component);
    } else {
      component = Create(Header, Class);
      BeginCreated(component);
    }
    try {
      component->SetParentComponent(FStack.back().Component);
    } catch (const Exception& e) {
      throw EReadError("Error reading " + Header.Name + ": " + e.Message + At(Header.Line, Header.Column));
    }
    FStack.push_back(
        TLevel{component, component->ClassType(), ContextOf(component, Header.ClassName), ChildOwnerOf(component)});
  }

  void Property(TFormProperty& Prop) override { ReplayProperty(Prop, nullptr, nullptr); }

  // A property of a kept tree: Info, when given, is its property looked up once for components of class Class.
  void ReplayProperty(const TFormProperty& Prop, TClass Class, const TPropInfo* Info) {
    TLevel& level = OpenProperty(Prop);
    if (level.Class != Class) Info = nullptr;
    ReadProperty(level.Component, level.Component, Prop, level.Context, Info);
  }

  // A property of a kept tree prepared for components of class Class, whose value was checked against its property
  // once: Set(component) sets it. A component of another class has it looked up by name and checked as it is read.
  template <class TSet>
  void ReplayChecked(const TFormProperty& Prop, TClass Class, const TSet& Set) {
    if (FStack.back().Class != Class) return ReplayProperty(Prop, Class, nullptr);
    TLevel& level = OpenProperty(Prop);
    try {
      Set(level.Component);
    } catch (const Exception& e) {
      if (FReported) throw;
      ReportOnce(level.Context, Prop.Path, e.Message, Prop.Line, Prop.Column);
    }
  }

  void EndObject() override {
    EndProperties(FStack.back());
    FStack.pop_back();
  }

  // A collection value that a class reads itself (through DefineProperties), item by item as a published
  // collection is read; events bind to the root being read.
  void ReadNestedCollection(TCollection& Target, const TFormValue& Value) {
    if (Value.Type != vaCollection) Problem(kInvalidValue, Value);
    const std::string context = FStack.empty() ? std::string() : FStack.back().Context;
    for (const TFormItem& item : Value.Items) {
      TCollectionItem* added = Target.Add();
      ReadProperties(added, nullptr, item.Props, context + "[" + std::to_string(Target.Count() - 1) + "]");
    }
  }

  void Finish() {
    for (const TFixup& fixup : FFixups) Resolve(fixup);
    FFixups.clear();
    for (TComponent* c : FLoaded) c->FComponentState.Exclude(csReading);
    // By index, without a copy: only objects read add to the list, and a handler reads none into this read.
    const std::size_t loaded = FLoaded.size();
    for (std::size_t index = 0; index < loaded; ++index) FLoaded[index]->Loaded();
    FLoaded.clear();
    FCreated.clear();
    FCreatedRoot = false;
  }

  // Frees what this read created and takes the rest out of the loading state.
  void Abort() noexcept {
    // Picked before anything is freed: a component of a frame created here goes with the frame.
    std::vector<TComponent*> kept;
    for (TComponent* c : FLoaded)
      if (!IsCreatedHere(c)) kept.push_back(c);
    for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
      if (IsLoadedHere((*it)->Owner())) Free(*it);
    for (TComponent* c : kept) {
      ApplyPropertiesRead(c);
      c->FComponentState.Exclude(csReading);
      c->FComponentState.Exclude(csLoading);
    }
    if (FCreatedRoot) {
      Free(FRoot);
      FRoot = nullptr;
      FCreatedRoot = false;
    }
    FCreated.clear();
    FLoaded.clear();
    FFixups.clear();
    FStack.clear();
  }

 private:
  struct TFixup {
    TObject* Instance;
    TComponent* Component;  // the component Instance is, or nullptr for a nested object
    const TComponent* LookupRoot;  // where a plain name is looked up first
    const TPropInfo* Prop;
    std::string Target;
    std::string Context;
    std::string Path;
    int Line;
    int Column;
  };
  // Forms nest panels in forms and frames: deeper ones are rare.
  static constexpr std::size_t kUsualDepth = 8;

  struct TLevel {
    TComponent* Component;
    // The component's class, asked once: a kept tree's looked-up properties hold for components of its class only.
    TClass Class;
    std::string Context;  // the name used in messages
    TComponent* ChildOwner;  // owner of the components nested here, and where `inherited` ones are found
    // Properties were set since the component last heard that its properties are read; where the last one stood.
    bool PropertiesOpen = false;
    int Line = 0;
    int Column = 0;
  };

  // The level of the component whose property Prop is being set, marked as having properties set.
  TLevel& OpenProperty(const TFormProperty& Prop) {
    TLevel& level = FStack.back();
    level.PropertiesOpen = true;
    level.Line = Prop.Value.Line;
    level.Column = Prop.Value.Column;
    return level;
  }

  // Tells the component of Level that the properties set so far are all it gets before what follows.
  static void EndProperties(TLevel& Level) {
    if (!Level.PropertiesOpen) return;
    Level.PropertiesOpen = false;
    try {
      Level.Component->PropertiesRead();
    } catch (const Exception& e) {
      throw EReadError("Error reading " + Level.Context + ": " + e.Message + At(Level.Line, Level.Column));
    }
  }

  // A component kept after a failed read still applies what it stored of the properties it was given.
  static void ApplyPropertiesRead(TComponent* Component) noexcept {
    try {
      Component->PropertiesRead();
    } catch (...) {
      ReportSwallowedFailure("Applying the properties read before a failed form read");
    }
  }

  void BeginRoot(const TFormObjectHeader& Header) {
    if (FRoot == nullptr) CreateRoot(Header);
    if (!IsClassOfRoot(Header.ClassName))
      throw EReadError("A " + Header.ClassName + " resource cannot be read into a " + FRoot->ClassName() +
                       At(Header.Line, Header.Column));
    Begin(FRoot);
    NameRoot(Header);
    FStack.push_back(TLevel{FRoot, FRoot->ClassType(), ContextOf(FRoot, Header.ClassName), FRoot});
  }

  void CreateRoot(const TFormObjectHeader& Header) {
    const TClass cls = RegisteredClass(Header.ClassName, Header.Name, Header.Line, Header.Column);
    if (!cls->InheritsFrom(&TComponent::StaticClass()) || cls->Factory == nullptr)
      throw EReadError("Class " + Header.ClassName + " cannot be created" + At(Header.Line, Header.Column));
    FRoot = NewComponent(cls, FNewRootOwner, TComponentState{csLoading}, Header);
    FCreatedRoot = true;
  }

  // The resource of a root names the root's class or, for the resources of ancestors, an ancestor.
  bool IsClassOfRoot(const std::string& ClassName) const {
    for (TClass c = FRoot->ClassType(); c != nullptr; c = c->Parent)
      if (SameName(c->Name, ClassName)) return true;
    return false;
  }

  static std::string ContextOf(const TComponent* Component, const std::string& ClassName) {
    return Component->Name().empty() ? ClassName : Component->Name();
  }

  // An inline frame owns what its block adds and holds what it overrides (its class's resource made them); other
  // components pass on the owner of their level.
  TComponent* ChildOwnerOf(TComponent* Component) const {
    return Component->ComponentState().Contains(csInline) ? Component : FStack.back().ChildOwner;
  }

  bool IsLoadedHere(const TComponent* Component) const {
    return std::find(FLoaded.begin(), FLoaded.end(), Component) != FLoaded.end();
  }

  // Component, or a component owning it, was created by this read.
  bool IsCreatedHere(const TComponent* Component) const {
    for (; Component != nullptr; Component = Component->Owner())
      if (std::find(FCreated.begin(), FCreated.end(), Component) != FCreated.end()) return true;
    return false;
  }

  void Begin(TComponent* Component) {
    if (std::find(FLoaded.begin(), FLoaded.end(), Component) != FLoaded.end()) return MarkReading(Component);
    BeginCreated(Component);
  }

  // A component this read has just made cannot be among the loaded ones yet.
  void BeginCreated(TComponent* Component) {
    MarkReading(Component);
    FLoaded.push_back(Component);
  }

  static void MarkReading(TComponent* Component) {
    Component->FComponentState.Include(csLoading);
    Component->FComponentState.Include(csReading);
  }

  void NameRoot(const TFormObjectHeader& Tree) {
    if (Tree.Name.empty() || Tree.Name == FRoot->Name()) return;
    std::string name = Tree.Name;
    for (int n = 2; IsTakenByAnotherRoot(name); ++n) name = Tree.Name + "_" + std::to_string(n);
    try {
      FRoot->SetName(name);
    } catch (const Exception& e) {
      throw EReadError(e.Message + At(Tree.Line, Tree.Column));
    }
  }

  bool IsTakenByAnotherRoot(const std::string& Name) const {
    const TComponent* other = FindGlobalComponent(Name);
    return other != nullptr && other != FRoot;
  }

  TComponent* Inherited(const TFormObjectHeader& Object) {
    TComponent* component = FStack.back().ChildOwner->FindComponent(Object.Name);
    if (component == nullptr)
      throw EReadError("Ancestor for '" + Object.Name + "' not found" + At(Object.Line, Object.Column));
    return component;
  }

  // Runs the class's construction; a failure there (other than one of a resource the class reads itself) is
  // reported at the object's place.
  static TComponent* NewComponent(TClass Class, TComponent* Owner, TComponentState Initial,
                                  const TFormObjectHeader& Object) {
    try {
      return TComponent::CreateComponent(Class, Owner, Initial);
    } catch (const EReadError&) {
      throw;
    } catch (const EParserError&) {
      throw;
    } catch (const Exception& e) {
      throw EReadError("Error creating " + Object.Name + ": " + e.Message + At(Object.Line, Object.Column));
    }
  }

  // Known: the class the header names, looked up already and creatable.
  TComponent* Create(const TFormObjectHeader& Object, TClass Known) {
    TClass cls = Known;
    if (cls == nullptr) {
      cls = RegisteredClass(Object.ClassName, Object.Name, Object.Line, Object.Column);
      if (!IsCreatable(cls))
        throw EReadError("Class " + Object.ClassName + " cannot be created" + At(Object.Line, Object.Column));
    }
    TComponentState initial{csLoading};
    if (Object.Kind == okInline) initial.Include(csInline);
    TComponent* owner = FStack.back().ChildOwner;
    if (const TUnpublishedMembers* unbound = UnboundMemberOf(owner, Object.Name))
      throw EReadError(std::string(unbound->Class->Name) + " declares the member " + Object.Name +
                       " for this component but does not publish it, so it would stay null: add KV_PUBLISHED_FIELD(" +
                       Object.Name + ") to the class" + At(Object.Line, Object.Column));
    TComponent* component = NewComponent(cls, owner, initial, Object);
    FCreated.push_back(component);
    try {
      component->SetName(Object.Name);
    } catch (const Exception& e) {
      throw EReadError(e.Message + At(Object.Line, Object.Column));
    }
    return component;
  }

  // Component is Instance when Instance is a component, nullptr for a collection item.
  void ReadProperties(TObject* Instance, TComponent* Component, const std::vector<TFormProperty>& Props,
                      const std::string& Context) {
    for (const TFormProperty& prop : Props) ReadProperty(Instance, Component, prop, Context);
  }

  // Known: the property of Instance's class that Prop names, when it was looked up already.
  void ReadProperty(TObject* Instance, TComponent* Component, const TFormProperty& Prop, const std::string& Context,
                    const TPropInfo* Known = nullptr) {
    try {
      if (Known != nullptr)
        SetValue(Instance, Component, *Known, Prop, Context);
      else
        ApplyPath(Instance, Component, Prop, Context);
    } catch (const TValueProblem& p) {
      ReportOnce(Context, Prop.Path, p.Message, p.Line, p.Column);
    } catch (const Exception& e) {
      if (FReported) throw;
      ReportOnce(Context, Prop.Path, e.Message, Prop.Line, Prop.Column);
    }
  }

  [[noreturn]] void ReportOnce(const std::string& Context, const std::string& Path, const std::string& Message,
                               int Line, int Column) {
    FReported = true;
    throw EReadError("Error reading " + Context + "." + Path + ": " + Message + At(Line, Column));
  }

  // Walks a dotted path through nested objects and sets the last part.
  void ApplyPath(TObject* Instance, TComponent* Component, const TFormProperty& Prop, const std::string& Context) {
    TObject* target = Instance;
    std::string_view rest = Prop.Path;
    while (true) {
      const std::size_t dot = rest.find('.');
      const std::string_view part = rest.substr(0, dot);
      if (dot == std::string_view::npos) {
        SetProperty(target, Instance, Component, part, Prop, Context);
        return;
      }
      const TPropInfo* info = FindPropInfo(target->ClassType(), part);
      if (info == nullptr || info->GetObj == nullptr || info->Kind == pkComponent)
        throw TValueProblem{kNoSuchProperty, Prop.Line, Prop.Column};
      target = info->GetObj(target);
      if (target == nullptr) throw TValueProblem{kNoObject, Prop.Line, Prop.Column};
      rest = rest.substr(dot + 1);
    }
  }

  void SetProperty(TObject* Target, TObject* Instance, TComponent* Component, std::string_view Name,
                   const TFormProperty& Prop, const std::string& Context) {
    const TFormValue& value = Prop.Value;
    if (const TPropInfo* info = FindPropInfo(Target->ClassType(), Name)) {
      SetValue(Target, Target == Instance ? Component : nullptr, *info, Prop, Context);
      return;
    }
    if (auto* strings = dynamic_cast<TStrings*>(Target); strings != nullptr && SameText(Name, kStringsPath)) {
      ReadStrings(*strings, value);
      return;
    }
    if (auto* persistent = dynamic_cast<TPersistent*>(Target)) {
      TDefinedPropertyReader filer(Name, value);
      persistent->DefineProperties(filer);
      if (filer.Found()) return;
    }
    throw TValueProblem{kNoSuchProperty, Prop.Line, Prop.Column};
  }

  void SetValue(TObject* Target, TComponent* AsComponent, const TPropInfo& Info, const TFormProperty& Prop,
                const std::string& Context) {
    const TFormValue& value = Prop.Value;
    switch (Info.Kind) {
      case pkInteger:
        return SetOrd(Target, Info, IntegerValue(Info, value), value);
      case pkBoolean:
        return SetOrd(Target, Info, BooleanValue(value), value);
      case pkEnumeration:
        return SetOrd(Target, Info, EnumValue(Info, value), value);
      case pkSet:
        return SetOrd(Target, Info, SetBits(Info, value), value);
      case pkString:
        if (value.Type != vaString) Problem(kInvalidValue, value);
        if (Info.SetStr == nullptr) Problem(kReadOnly, value);
        return Info.SetStr(Target, value.Str);
      case pkBinary:
        if (value.Type != vaBinary) Problem(kInvalidValue, value);
        if (Info.SetStr == nullptr) Problem(kReadOnly, value);
        return Info.SetStr(Target, value.Str);
      case pkFloat:
      case pkDateTime:
        return SetFloat(Target, Info, value);
      case pkComponent:
        return Reference(Target, AsComponent, Info, Prop, Context);
      case pkEvent:
        return Event(Target, Info, value);
      case pkCollection:
        return ReadCollection(Target, Info, Prop, Context);
      case pkStrings:
      case pkPersistent:
        Problem(kInvalidValue, value);
    }
  }

  static void SetOrd(TObject* Target, const TPropInfo& Info, std::int64_t Ordinal, const TFormValue& Value) {
    if (Info.SetOrd == nullptr) Problem(kReadOnly, Value);
    Info.SetOrd(Target, Ordinal);
  }

  static void SetFloat(TObject* Target, const TPropInfo& Info, const TFormValue& Value) {
    if (Value.Type != vaFloat && Value.Type != vaInt) Problem(kInvalidValue, Value);
    if (Info.SetFloat == nullptr) Problem(kReadOnly, Value);
    Info.SetFloat(Target, Value.Type == vaFloat ? Value.Float : static_cast<double>(Value.Int));
  }

  void Reference(TObject* Target, TComponent* AsComponent, const TPropInfo& Info, const TFormProperty& Prop,
                 const std::string& Context) {
    const TFormValue& value = Prop.Value;
    if (value.Type != vaIdent) Problem(kInvalidValue, value);
    if (Info.SetObj == nullptr) Problem(kReadOnly, value);
    if (SameText(value.Str, kNil)) {
      Info.SetObj(Target, nullptr);
      return;
    }
    FFixups.push_back(TFixup{Target, AsComponent, FStack.back().ChildOwner, &Info, value.Str, Context, Prop.Path,
                             value.Line, value.Column});
  }

  void Event(TObject* Target, const TPropInfo& Info, const TFormValue& Value) {
    if (Value.Type != vaIdent) Problem(kInvalidValue, Value);
    if (Info.SetMethod == nullptr) Problem(kReadOnly, Value);
    if (SameText(Value.Str, kNil)) {
      Info.SetMethod(Target, TMethodRef{});
      return;
    }
    const TMethodInfo* method = FindMethodInfo(FRoot->ClassType(), Value.Str);
    if (method == nullptr) Problem("Method '" + Value.Str + "' not found", Value);
    if (*method->Signature != *Info.EventSignature)
      Problem("Method '" + Value.Str + "' does not match the event", Value);
    Info.SetMethod(Target, TMethodRef{FRoot, method, true});
  }

  static void ReadStrings(TStrings& Strings, const TFormValue& Value) {
    if (Value.Type != vaList) Problem(kInvalidValue, Value);
    for (const TFormValue& line : Value.List)
      if (line.Type != vaString) Problem(kInvalidValue, line);
    TUpdateScope<TStrings> update(Strings);
    Strings.Clear();
    for (const TFormValue& line : Value.List) Strings.Add(line.Str);
  }

  void ReadCollection(TObject* Target, const TPropInfo& Info, const TFormProperty& Prop, const std::string& Context) {
    const TFormValue& value = Prop.Value;
    if (value.Type != vaCollection) Problem(kInvalidValue, value);
    auto* collection = static_cast<TCollection*>(Info.GetObj(Target));
    if (collection == nullptr) Problem(kNoObject, value);
    TUpdateScope<TCollection> update(*collection);
    collection->Clear();
    for (const TFormItem& item : value.Items) {
      const std::string context = Context + "." + Prop.Path + "[" + std::to_string(collection->Count()) + "]";
      TCollectionItem* added = collection->Add();
      ReadProperties(added, nullptr, item.Props, context);
    }
  }

  void Resolve(const TFixup& Fixup) {
    TComponent* target = FindTarget(Fixup.Target, Fixup.LookupRoot);
    if (target == nullptr)
      ReportOnce(Fixup.Context, Fixup.Path, "Component '" + Fixup.Target + "' not found", Fixup.Line,
                 Fixup.Column);
    if (!target->InheritsFrom(Fixup.Prop->ObjectClass()))
      ReportOnce(Fixup.Context, Fixup.Path, "Component '" + Fixup.Target + "' is not a " +
                 std::string(Fixup.Prop->ObjectClass()->Name), Fixup.Line, Fixup.Column);
    try {
      Fixup.Prop->SetObj(Fixup.Instance, target);
    } catch (const Exception& e) {
      ReportOnce(Fixup.Context, Fixup.Path, e.Message, Fixup.Line, Fixup.Column);
    }
    // A reference must not outlive its target: clear it through the notification when the target goes.
    if (Fixup.Component != nullptr) Fixup.Component->FreeNotification(target);
  }

  // A plain name inside an inline frame's block means the frame's component before the root's.
  TComponent* FindTarget(const std::string& Name, const TComponent* LookupRoot) const {
    if (SameText(Name, FRoot->Name())) return FRoot;
    const std::size_t dot = Name.find('.');
    if (dot == std::string::npos) {
      if (TComponent* own = LookupRoot->FindComponent(Name)) return own;
      return FRoot->FindComponent(Name);
    }
    const std::string rootName = Name.substr(0, dot);
    const std::string rest = Name.substr(dot + 1);
    if (rest.find('.') != std::string::npos) return nullptr;
    TComponent* root = SameText(rootName, FRoot->Name()) ? FRoot : FindGlobalComponent(rootName);
    if (root == nullptr) return nullptr;
    return root->FindComponent(rest);
  }

  TComponent* FRoot;
  TComponent* FNewRootOwner;
  bool FCreatedRoot = false;
  std::vector<TLevel> FStack;
  std::vector<TComponent*> FLoaded;
  std::vector<TComponent*> FCreated;
  std::vector<TFixup> FFixups;
  bool FReported = false;
};

// ---- entry points -------------------------------------------------------------------------------------------------

namespace {

// A kept tree's node, prepared for replay: the class its header names (registered then; null for `inherited` and for
// a name no class had) and, for each property whose path is a single name, that class's property of this name (null
// where the path is dotted or the class has none: those are looked up as they are read). A component of another class
// (an inherited one) looks every property up by name. An event's value is bound by name to a method of the root once
// per class, not per instance: beside each event property is kept the method of the tree's root class it names when
// that method matches the event and the property can be set (null otherwise, and for any other property); a root of
// another class (a descendant reading an ancestor's resource) looks its methods up as they are read. The value of an
// ordinal property is converted once too, and that of a string property checked once; a component of another class
// has them converted and checked as they are read.
struct TPreparedProp {
  const TPropInfo* Info = nullptr;
  const TMethodInfo* Method = nullptr;
  std::optional<std::int64_t> Ordinal;  // the value converted for an ordinal Info (see FixedOrdinal)
  bool String = false;                  // the value is a string and Info a string property that can be set
};

struct TPreparedObject {
  TClass Class = nullptr;
  bool Creatable = false;  // Class can be made by the reader
  std::vector<TPreparedProp> Props;
  std::vector<TPreparedObject> Children;
  std::size_t Objects = 1;     // this one and all below it
  std::size_t References = 0;  // their properties known to refer to components
};

// The method of RootClass that an event property's value names, when it matches the event; null where the value
// is no such name (the read reports or clears it as it reads it).
const TMethodInfo* BoundMethod(TClass RootClass, const TPropInfo* Info, const TFormValue& Value) {
  if (Info == nullptr || Info->Kind != pkEvent || Info->SetMethod == nullptr) return nullptr;
  if (Value.Type != vaIdent || SameText(Value.Str, kNil)) return nullptr;
  const TMethodInfo* method = FindMethodInfo(RootClass, Value.Str);
  if (method == nullptr || *method->Signature != *Info->EventSignature) return nullptr;
  return method;
}

// RootClass: the class the tree's root header names, whose methods the events bind to.
TPreparedObject Prepare(const TFormObject& Object, TClass RootClass) {
  TPreparedObject prepared;
  prepared.Class = Object.Kind == okInherited ? nullptr : GetClass(Object.ClassName);
  prepared.Creatable = prepared.Class != nullptr && IsCreatable(prepared.Class);
  prepared.Props.reserve(Object.Props.size());
  for (const TFormProperty& prop : Object.Props) {
    const bool single = prop.Path.find('.') == std::string::npos;
    const TPropInfo* info = single ? FindPropInfo(prepared.Class, prop.Path) : nullptr;
    const bool string =
        info != nullptr && info->Kind == pkString && info->SetStr != nullptr && prop.Value.Type == vaString;
    prepared.Props.push_back(
        TPreparedProp{info, BoundMethod(RootClass, info, prop.Value), FixedOrdinal(info, prop.Value), string});
    if (info != nullptr && info->Kind == pkComponent) ++prepared.References;
  }
  prepared.Children.reserve(Object.Children.size());
  for (const TFormObject& child : Object.Children) {
    prepared.Children.push_back(Prepare(child, RootClass));
    prepared.Objects += prepared.Children.back().Objects;
    prepared.References += prepared.Children.back().References;
  }
  return prepared;
}

// A parsed resource and its preparation, made while the name space was read and the class registry stood at
// Generation: its classes and properties hold while the registry stays there.
struct TPreparedTree {
  explicit TPreparedTree(std::shared_ptr<const TFormObject> ATree)
      : Tree(std::move(ATree)),
        RootClass(Tree->Kind == okInherited ? nullptr : GetClass(Tree->ClassName)),
        Prepared(Prepare(*Tree, RootClass)),
        Generation(ClassRegistryGeneration()) {}
  bool Current() const { return Generation == ClassRegistryGeneration(); }

  std::shared_ptr<const TFormObject> Tree;
  TClass RootClass;  // the class whose methods Prepared's events are bound to
  TPreparedObject Prepared;
  std::uint64_t Generation;
};

// A class's resource is read again for every instance made: its parsed tree is kept, by the resource text, prepared
// (see TPreparedObject) and handed to the reader as the parser would hand it; a class registered or withdrawn since
// has it prepared again. A text that does not parse is not kept: it is parsed as it is read, so that the reader sees
// what came before the fault, as without the cache. Used while the name space is read.
class TParsedResources {
 public:
  static TParsedResources& Instance() {
    static TParsedResources& cache = *new TParsedResources;
    return cache;
  }

  // The tree of Text; null when Text does not parse.
  std::shared_ptr<const TPreparedTree> Find(std::string_view Text) {
    const TKey key{Text.data(), Text.size()};
    std::shared_ptr<const TFormObject> parsed;
    {
      std::lock_guard lock(FLock);
      const auto found = FEntries.find(key);
      if (found != FEntries.end() && found->second.Text == Text) {
        if (found->second.Tree->Current()) return found->second.Tree;
        parsed = found->second.Tree->Tree;
      }
    }
    if (!parsed) {
      try {
        parsed = std::make_shared<const TFormObject>(ParseFormText(Text));
      } catch (const EParserError&) {
        return nullptr;
      }
    }
    auto tree = std::make_shared<const TPreparedTree>(std::move(parsed));
    std::lock_guard lock(FLock);
    if (FEntries.size() >= kMaxEntries && FEntries.find(key) == FEntries.end()) return tree;
    FEntries[key] = TEntry{std::string(Text), tree};
    return tree;
  }

 private:
  // Resources are registered per class: far fewer than this.
  static constexpr std::size_t kMaxEntries = 4096;
  using TKey = std::pair<const char*, std::size_t>;
  struct TEntry {
    std::string Text;  // the resource may be replaced by another text at the same address
    std::shared_ptr<const TPreparedTree> Tree;
  };
  std::mutex FLock;
  std::map<TKey, TEntry> FEntries;
};

// Bound: the root being read is of the class the tree's events were bound for.
void Replay(const TFormObject& Object, const TPreparedObject& Prepared, TFormReader& Reader, bool Bound) {
  Reader.BeginKnownObject(Object, Prepared.Creatable ? Prepared.Class : nullptr);
  for (std::size_t index = 0; index < Object.Props.size(); ++index) {
    const TPreparedProp& prop = Prepared.Props[index];
    const TFormProperty& property = Object.Props[index];
    if (Bound && prop.Method != nullptr) {
      const TMethodRef method{Reader.Root(), prop.Method, true};
      Reader.ReplayChecked(property, Prepared.Class, [&](TComponent* C) { prop.Info->SetMethod(C, method); });
    } else if (prop.Ordinal) {
      Reader.ReplayChecked(property, Prepared.Class, [&](TComponent* C) { prop.Info->SetOrd(C, *prop.Ordinal); });
    } else if (prop.String) {
      Reader.ReplayChecked(property, Prepared.Class, [&](TComponent* C) { prop.Info->SetStr(C, property.Value.Str); });
    } else {
      Reader.ReplayProperty(property, Prepared.Class, prop.Info);
    }
  }
  for (std::size_t index = 0; index < Object.Children.size(); ++index)
    Replay(Object.Children[index], Prepared.Children[index], Reader, Bound);
  Reader.EndObject();
}

void Replay(const TPreparedTree& Tree, TFormReader& Reader) {
  // The root exists once its object begins; a root made by this read is of the class the header names.
  const TClass rootClass = Reader.Root() != nullptr ? Reader.Root()->ClassType() : Tree.RootClass;
  Replay(*Tree.Tree, Tree.Prepared, Reader, rootClass == Tree.RootClass && rootClass != nullptr);
}

// The read under way on this thread, for the classes that read nested values themselves.
thread_local TFormReader* GActiveReader = nullptr;

// Makes a reader the active one for its read, and the one before it active again afterwards.
class TActiveReaderScope {
 public:
  explicit TActiveReaderScope(TFormReader& Reader) : FPrevious(GActiveReader) { GActiveReader = &Reader; }
  ~TActiveReaderScope() { GActiveReader = FPrevious; }
  TActiveReaderScope(const TActiveReaderScope&) = delete;
  TActiveReaderScope& operator=(const TActiveReaderScope&) = delete;

 private:
  TFormReader* FPrevious;
};

// Reads the texts into Root (or a new root) as one read: Loaded runs once, after the last text. A text with a tree
// in Trees is replayed from it; the others are parsed as they are read. A failure names the file of the text being
// read (for what fails once all are read, the last one's), when it has one.
TComponent* Read(TComponent* Root, TComponent* NewRootOwner, const std::vector<TFormText>& Texts,
                 const std::vector<std::shared_ptr<const TPreparedTree>>& Trees = {}) {
  TFormReader reader(Root, NewRootOwner);
  std::size_t objects = 0;
  std::size_t references = 0;
  for (const auto& tree : Trees) {
    if (!tree) continue;
    objects += tree->Prepared.Objects;
    references += tree->Prepared.References;
  }
  reader.Expect(objects, references);
  TActiveReaderScope active(reader);
  std::size_t index = 0;
  try {
    for (; index < Texts.size(); ++index) {
      if (index < Trees.size() && Trees[index]) {
        Replay(*Trees[index], reader);
        continue;
      }
      ParseFormText(Texts[index].Text, reader);
    }
    reader.Finish();
  } catch (Exception& e) {
    reader.Abort();
    if (!Texts.empty()) NameFileOf(e, Texts[std::min(index, Texts.size() - 1)]);
    throw;
  } catch (...) {
    reader.Abort();
    throw;
  }
  return reader.Root();
}

// Any text, as a writer of the name space: nothing else is read or registered meanwhile.
TComponent* ReadTexts(TComponent* Root, TComponent* NewRootOwner, std::string_view Text) {
  TNameSpaceWriteLock lock;
  return Read(Root, NewRootOwner, {TFormText{Text, {}}});
}

// The resource of a class named ClassName with the name of its file (none for a module's resource), while the name
// space is read.
std::optional<TFormText> FindNamedResourceOfClass(std::string_view ClassName) {
  for (const TBoundFormText& bound : BoundFormTexts())
    if (SameName(bound.Class->Name, ClassName)) return TFormText{bound.Text, bound.FileName};
  for (const std::string& module : ResourceModules())
    if (const TResourceBlob* blob = FindResource(module, ClassName)) return TFormText{blob->Data, {}};
  return std::nullopt;
}

std::optional<std::string_view> FindResourceOfClass(std::string_view ClassName) {
  const auto found = FindNamedResourceOfClass(ClassName);
  return found ? std::optional<std::string_view>(found->Text) : std::nullopt;
}

// Adds to Texts the resources of Class and of its ancestors below RootAncestor, the most distant first, while the
// name space is read. Class chains are a few classes deep.
void AddResourcesOfChain(TClass Class, TClass RootAncestor, std::vector<TFormText>& Texts) {
  if (Class == nullptr || Class == RootAncestor) return;
  AddResourcesOfChain(Class->Parent, RootAncestor, Texts);
  if (const auto text = FindNamedResourceOfClass(Class->Name)) Texts.push_back(*text);
}

// Registered class resources, read for every instance of their classes while the caller reads the name space: their
// trees are prepared (parsed once and kept, classes and properties looked up for the registry as it stands) and
// replayed. Reading makes components, sets their properties and looks constants and other roots up; no constructor or
// Loaded handler registers anything (a registration under the read lock would raise), so sessions make their forms
// side by side instead of one at a time, and the classes looked up stay registered until the read ends.
TComponent* ReadResources(TComponent* Root, const std::vector<TFormText>& Texts) {
  std::vector<std::shared_ptr<const TPreparedTree>> trees;
  trees.reserve(Texts.size());
  for (const TFormText& text : Texts) trees.push_back(TParsedResources::Instance().Find(text.Text));
  return Read(Root, nullptr, Texts, trees);
}

}  // namespace

void ReadCollectionValue(TCollection& Target, const TFormValue& Value) {
  if (GActiveReader == nullptr) throw EReadError("No form read is under way");
  GActiveReader->ReadNestedCollection(Target, Value);
}

TComponent* ReadComponentFromText(std::string_view Text, TComponent* Instance, TComponent* Owner) {
  return ReadTexts(Instance, Owner, Text);
}

TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Instance, TComponent* Owner) {
  const std::int64_t left = Stream.Size() - Stream.Position();
  if (left > static_cast<std::int64_t>(kMaxFormResourceSize)) throw EParserError("Resource too large at line 1, column 1");
  const std::string text = Stream.ReadBytesAsString(left);
  return ReadComponentFromText(text, Instance, Owner);
}

TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance, TComponent* Owner) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  return ReadComponentFromStream(stream, Instance, Owner);
}

bool InitInheritedComponent(TComponent* Instance, TClass RootAncestor) {
  // One read of the name space for finding the texts and reading them.
  TNameSpaceReadLock lock;
  std::vector<TFormText> texts;
  AddResourcesOfChain(Instance->ClassType(), RootAncestor, texts);
  if (texts.empty()) return false;
  ReadResources(Instance, texts);
  return true;
}

void AddFormResourceModule(std::string_view Module) {
  TNameSpaceWriteLock lock;
  auto& modules = ResourceModules();
  if (std::find(modules.begin(), modules.end(), Module) == modules.end()) modules.emplace_back(Module);
}

void RemoveFormResourceModule(std::string_view Module) {
  TNameSpaceWriteLock lock;
  auto& modules = ResourceModules();
  modules.erase(std::remove(modules.begin(), modules.end(), Module), modules.end());
}

void RegisterFormResource(TClass AClass, std::string_view AText, std::string_view AFileName) {
  if (AClass == nullptr || RegistrationsRefused()) return;
  TNameSpaceWriteLock lock;
  auto& texts = BoundFormTexts();
  texts.erase(std::remove_if(texts.begin(), texts.end(), [AClass](const TBoundFormText& t) { return t.Class == AClass; }),
              texts.end());
  if (!AText.empty()) texts.push_back({AClass, AText, std::string(AFileName)});
}

std::string FormResourceName(TClass AClass) {
  TNameSpaceReadLock lock;
  for (TClass c = AClass; c != nullptr; c = c->Parent)
    for (const TBoundFormText& bound : BoundFormTexts())
      if (bound.Class == c && !bound.FileName.empty()) return bound.FileName;
  return {};
}

void SetUnregisteredClassAdvice(TUnregisteredClassAdvice AAdvice) {
  TNameSpaceWriteLock lock;
  GUnregisteredClassAdvice = AAdvice;
}

void RegisterUnpublishedMembers(TClass AClass, const std::vector<std::string_view>& ADeclared) {
  if (AClass == nullptr || RegistrationsRefused()) return;
  std::vector<std::string> unpublished;
  for (const std::string_view name : ADeclared)
    if (FindFieldInfo(AClass, name) == nullptr) unpublished.emplace_back(name);
  TNameSpaceWriteLock lock;
  auto& all = UnpublishedMembers();
  std::erase_if(all, [AClass](const TUnpublishedMembers& AEntry) { return AEntry.Class == AClass; });
  if (!unpublished.empty()) all.push_back({AClass, std::move(unpublished)});
}

std::optional<std::string_view> FindFormResource(std::string_view ClassName) {
  TNameSpaceReadLock lock;
  return FindResourceOfClass(ClassName);
}

}  // namespace korvella
