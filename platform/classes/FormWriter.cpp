// The form-resource writer: components to a resource tree to text.
#include "platform/classes/FormWriter.h"

#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

namespace korvella {

namespace {

// Appended to a string-list property's path, so a TStrings property named Lines is written as
// "Lines.Strings" holding a list of strings.
constexpr const char* kStringsPath = ".Strings";

// Builds an unquoted identifier value, used here for booleans, enumeration names, integer-constant
// names, component references and event handler names.
TFormValue Ident(std::string Text) {
  TFormValue v;
  v.Type = vaIdent;
  v.Str = std::move(Text);
  return v;
}

// Collects the data a class defines through DefineProperties.
class TDefinedPropertyWriter : public TFiler {
 public:
  // Prefix is the dotted path of the object being written: empty for a component or collection
  // item, "Font." for a nested object. Defined data therefore sits beside that object's published
  // properties. Out is held by reference and must outlive the filer.
  TDefinedPropertyWriter(std::string Prefix, std::vector<TFormProperty>& Out) : FPrefix(std::move(Prefix)), FOut(Out) {}

  void DefineProperty(std::string_view Name, const TReadProc& /*Read*/, const TWriteProc& Write,
                      bool HasData) override {
    // Only entries that report data and have a write proc are written; the read procs are ignored
    // because this filer only collects values.
    if (HasData && Write) Add(Name, Write());
  }
  void DefineBinaryProperty(std::string_view Name, const TBinaryReadProc& /*Read*/, const TBinaryWriteProc& Write,
                            bool HasData) override {
    // The bytes returned by Write travel in Str, tagged vaBinary.
    if (!HasData || !Write) return;
    TFormValue v;
    v.Type = vaBinary;
    v.Str = Write();
    Add(Name, std::move(v));
  }

 private:
  void Add(std::string_view Name, TFormValue Value) {
    TFormProperty prop;
    prop.Path = FPrefix + std::string(Name);
    prop.Value = std::move(Value);
    FOut.push_back(std::move(prop));
  }
  std::string FPrefix;
  std::vector<TFormProperty>& FOut;
};

// Walks a component tree from Root. FRoot decides how component references are written and which
// event handlers are written at all.
class TWriter {
 public:
  explicit TWriter(TComponent* Root) : FRoot(Root) {}

  // Builds one node: it is inline when csInline is set, and its properties are compared with its
  // class's prototype. Then each child that GetChildren reports (with FRoot as the root) is turned
  // into a node recursively, in the order reported.
  TFormObject Object(TComponent* Component) {
    TFormObject object;
    object.Kind = Component->ComponentState().Contains(csInline) ? okInline : okObject;
    object.Name = Component->Name();
    object.ClassName = Component->ClassName();
    Properties(Component, ClassPrototype(Component->ClassType()), "", object.Props);
    Component->GetChildren([&](TComponent* child) { object.Children.push_back(Object(child)); }, FRoot);
    return object;
  }

 private:
  // Prototype: the instance whose values Instance's are compared with (see ClassPrototype); null writes them all.
  void Properties(TObject* Instance, const TObject* Prototype, const std::string& Prefix,
                  std::vector<TFormProperty>& Out) {
    // Published properties come first, in AllProps order, and then whatever DefineProperties
    // declares. Only TPersistent instances are asked for defined properties.
    for (const TPropInfo* info : Instance->ClassType()->AllProps) Property(Instance, Prototype, *info, Prefix, Out);
    if (auto* persistent = dynamic_cast<TPersistent*>(Instance)) {
      TDefinedPropertyWriter filer(Prefix, Out);
      persistent->DefineProperties(filer);
    }
  }

  static void Add(std::vector<TFormProperty>& Out, std::string Path, TFormValue Value) {
    TFormProperty prop;
    prop.Path = std::move(Path);
    prop.Value = std::move(Value);
    Out.push_back(std::move(prop));
  }

  // The object a nested property holds on the prototype, when it is of the same class; else the class's own prototype.
  static const TObject* NestedPrototype(const TObject* Prototype, const TPropInfo& Info, const TObject* Nested) {
    // If the prototype's Font is a TFont and the instance's Font is also a TFont, the prototype's
    // font supplies the defaults, so an unchanged Font.Size is left out. If the classes differ, or
    // there is no prototype, the nested class's own prototype is used.
    const TObject* candidate = Prototype != nullptr ? Info.GetObj(Prototype) : nullptr;
    if (candidate != nullptr && candidate->ClassType() == Nested->ClassType()) return candidate;
    return ClassPrototype(Nested->ClassType());
  }

  void Property(TObject* Instance, const TObject* Prototype, const TPropInfo& Info, const std::string& Prefix,
                std::vector<TFormProperty>& Out) {
    const std::string path = Prefix + std::string(Info.Name);
    switch (Info.Kind) {
      case pkPersistent:
        // A null nested object writes nothing. Otherwise its properties are written under "path.",
        // for example "Font.Size".
        if (TObject* nested = Info.GetObj(Instance))
          Properties(nested, NestedPrototype(Prototype, Info, nested), path + ".", Out);
        return;
      case pkStrings:
        return Strings(static_cast<TStrings*>(Info.GetObj(Instance)), path, Out);
      case pkCollection:
        return Collection(static_cast<TCollection*>(Info.GetObj(Instance)), path, Out);
      case pkComponent:
        return Reference(Instance, Info, path, Out);
      case pkEvent:
        return Event(Instance, Info, path, Out);
      default:
        break;
    }
    // Reached only for simple kinds. Read-only properties and values equal to the prototype's are
    // skipped. With a null prototype, IsDefault is false for these kinds, so every writable value
    // is written.
    if (!Info.Writable || Info.IsDefault(Instance, Prototype)) return;
    Add(Out, path, Simple(Instance, Info));
  }

  static TFormValue Simple(TObject* Instance, const TPropInfo& Info) {
    TFormValue v;
    switch (Info.Kind) {
      case pkBoolean:
        // Any nonzero ordinal is written as True.
        return Ident(Info.GetOrd(Instance) != 0 ? "True" : "False");
      case pkEnumeration:
        return Ident(std::string(Info.EnumInfo->NameOf(Info.GetOrd(Instance))));
      case pkSet: {
        // Bit i selects name i, for at most 64 bits and the table's size. Example: bits 0b101 with
        // names {A, B, C} give the set [A, C].
        const auto bits = static_cast<std::uint64_t>(Info.GetOrd(Instance));
        v.Type = vaSet;
        for (std::size_t i = 0; i < Info.EnumInfo->Names.size() && i < 64; ++i)
          if (bits & (std::uint64_t{1} << i)) v.Set.push_back(Info.EnumInfo->Names[i]);
        return v;
      }
      case pkInteger: {
        const std::int64_t value = Info.GetOrd(Instance);
        std::string ident;
        // The value is written as a registered identifier for the property's type name when a
        // converter accepts it, and otherwise as a plain number.
        if (IntConstToIdent(Info.TypeName, value, ident)) return Ident(std::move(ident));
        v.Type = vaInt;
        v.Int = value;
        return v;
      }
      case pkFloat:
      case pkDateTime:
        v.Type = vaFloat;
        v.Float = Info.GetFloat(Instance);
        return v;
      case pkString:
        v.Type = vaString;
        v.Str = Info.GetStr(Instance);
        return v;
      case pkBinary:
        v.Type = vaBinary;
        v.Str = Info.GetStr(Instance);
        return v;
      default:
        return v;
    }
  }

  static void Strings(const TStrings* Strings, const std::string& Path, std::vector<TFormProperty>& Out) {
    // A null or empty list adds no entry at all.
    if (Strings == nullptr || Strings->Count() == 0) return;
    TFormValue list;
    list.Type = vaList;
    for (int i = 0; i < Strings->Count(); ++i) {
      TFormValue line;
      line.Type = vaString;
      line.Str = Strings->Get(i);
      list.List.push_back(std::move(line));
    }
    Add(Out, Path + kStringsPath, std::move(list));
  }

  void Collection(const TCollection* Collection, const std::string& Path, std::vector<TFormProperty>& Out) {
    // Empty collections are omitted. Each item is compared with its own class's prototype, and its
    // properties are written without a prefix inside the item.
    if (Collection == nullptr || Collection->Count() == 0) return;
    TFormValue items;
    items.Type = vaCollection;
    for (int i = 0; i < Collection->Count(); ++i) {
      TFormItem item;
      TCollectionItem* source = Collection->Items(i);
      Properties(source, ClassPrototype(source->ClassType()), "", item.Props);
      items.Items.push_back(std::move(item));
    }
    Add(Out, Path, std::move(items));
  }

  void Reference(TObject* Instance, const TPropInfo& Info, const std::string& Path, std::vector<TFormProperty>& Out) {
    // References without a setter are not written.
    if (Info.SetObj == nullptr) return;
    auto* target = static_cast<TComponent*>(Info.GetObj(Instance));
    // An unnamed target cannot be written by name, so it is skipped.
    if (target == nullptr || target->Name().empty()) return;
    // The root itself, and components it owns, are written by bare name. Ownerless targets are
    // too. A target owned by an unnamed component is skipped. Otherwise the reference is
    // qualified: Button1 owned by Form2 becomes "Form2.Button1".
    if (target == FRoot || target->Owner() == FRoot) return Add(Out, Path, Ident(target->Name()));
    if (target->Owner() == nullptr) return Add(Out, Path, Ident(target->Name()));
    if (target->Owner()->Name().empty()) return;
    Add(Out, Path, Ident(target->Owner()->Name() + "." + target->Name()));
  }

  void Event(TObject* Instance, const TPropInfo& Info, const std::string& Path, std::vector<TFormProperty>& Out) {
    const TMethodRef method = Info.GetMethod(Instance);
    // Only handlers bound by name to the root can be written; a handler set in code is not part of the resource.
    if (method.Method == nullptr || method.Data != FRoot) return;
    // The written value is the name of the root's published method that the handler points to.
    Add(Out, Path, Ident(std::string(method.Method->Name)));
  }

  TComponent* FRoot;
};

}  // namespace

TFormObject ComponentToFormObject(TComponent* Root) {
  // The read lock is held for the whole walk, including every prototype and constant look-up made
  // inside it.
  TNameSpaceReadLock lock;
  TWriter writer(Root);
  return writer.Object(Root);
}

std::string WriteComponentToText(TComponent* Root) { return FormObjectToText(ComponentToFormObject(Root)); }

void WriteComponentToStream(TStream& Stream, TComponent* Root) { Stream.WriteText(WriteComponentToText(Root)); }

void WriteComponentResFile(const std::string& FileName, TComponent* Root) {
  // fmCreate creates the file or truncates an existing one before the text is written.
  TFileStream stream(FileName, fmCreate);
  WriteComponentToStream(stream, Root);
}

}  // namespace korvella
