// Published members: property, method and field descriptors, the one-line publishing macros, enumeration name
// tables, the parsed value of a form resource, and TFiler for data streamed beside the published properties.
//
// Usage (one line per published member, inside the class body after KV_CLASS; members are named without their class):
//
//   KV_ENUM(TKVCursor, crAuto, crCrossHair, crDefault)          // at namespace scope: the enum and its names
//
//   class TKVButton : public TKVControl {
//    public:
//     KV_CLASS(TKVButton, TKVControl)
//     const std::string& GetCaption() const { return FCaption; }
//     void SetCaption(const std::string& Value);
//     TKVCursor Cursor = crAuto;
//     TNotifyEvent OnClick;
//     KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)   // a getter and a setter
//     KV_PUBLISHED_VAR(Cursor)                              // a data member of the same name
//     KV_PUBLISHED_VAR(OnClick)
//    private:
//     std::string FCaption = "OK";
//   };
//
//   class TMainForm : public TKVAppForm {
//    public:
//     KV_CLASS(TMainForm, TKVAppForm)
//     TKVButton* HelloButton = nullptr;
//     KV_PUBLISHED_FIELD(HelloButton)             // set to the owned component of that name
//     void HelloButtonClick(TObject* Sender);
//     KV_PUBLISHED_METHOD(HelloButtonClick)       // "OnClick = HelloButtonClick" binds to it
//   };
//
// The kind of a property follows from its C++ type: bool, integers, KV_ENUM enumerations, TSet of them, integer
// types of their own (KV_INTEGER_TYPE, such as colours), std::string, float/double (KV_PUBLISHED_DATETIME for
// TDateTime), std::vector<std::uint8_t> (binary data), std::function (events), and pointers (or std::unique_ptr) to
// objects: a TComponent descendant is a reference to another component, TStrings a string list, TCollection a
// collection, any other TPersistent a nested object whose own properties are streamed. Nested objects, string
// lists and collections have no setter (KV_PUBLISHED_READONLY); the reader fills them in place.
//
// Defaults have one source, the code that initialises the object: a property's default is its value on the
// class's prototype, an instance made as the framework makes every instance (member initialisers, then the init
// chain) and kept for the process. The writer leaves out what equals the prototype's value. A macro takes no
// default; its only option is kvAlwaysStored (written whatever the value).
//
// The macros check that they stand in the class whose KV_CLASS line they follow; a nested class publishes its own
// members with its own KV_CLASS. Pointee classes of pointer properties and fields must be complete where the macro
// is used.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/rtl/Collection.h"
#include "platform/rtl/LazyFunction.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/StringList.h"

namespace korvella {

// Identifiers (property, method, field, component and class names) compare ignoring ASCII case. Inline because
// the reader compares names for every property it sets.
inline bool SameName(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (std::size_t i = A.size(); i-- > 0;) {
    const char a = A[i];
    const char b = B[i];
    if (a == b) continue;
    if ((a | 0x20) != (b | 0x20) || (a | 0x20) < 'a' || (a | 0x20) > 'z') return false;
  }
  return true;
}

// ---- enumeration name tables --------------------------------------------------------------------------------

struct TEnumInfo {
  std::string TypeName;
  std::vector<std::string> Names;  // in declaration order: Names[ordinal]

  // The ordinal of Name (ignoring case), -1 when it is not a value of the type.
  int IndexOf(std::string_view Name) const noexcept;
  // The name of Ordinal, "" when out of range.
  std::string_view NameOf(std::int64_t Ordinal) const noexcept;
};

// Builds a table from the stringised value list of KV_ENUM ("crAuto, crCrossHair, ...").
TEnumInfo MakeEnumInfo(std::string_view TypeName, std::string_view CommaList);

// Names an existing enumeration (values in declaration order, no explicit values): KV_ENUM_INFO(TFoo, fA, fB).
#define KV_ENUM_INFO(Type, ...)                                                                   \
  [[maybe_unused]] inline const ::korvella::TEnumInfo& KvEnumInfo(Type*) {                        \
    static const ::korvella::TEnumInfo info = ::korvella::MakeEnumInfo(#Type, #__VA_ARGS__);     \
    return info;                                                                                  \
  }

// Declares an enumeration that stands for a number of its own kind (a colour), at namespace scope: published
// properties of the type are integers of that type name, so that the identifier conversions registered for the name
// (RegisterIntegerConsts) apply: enum TKVColor : std::int32_t {}; KV_INTEGER_TYPE(TKVColor)
#define KV_INTEGER_TYPE(Type)                                                                     \
  [[maybe_unused]] inline constexpr std::string_view KvIntegerTypeName(Type*) { return #Type; }

// Declares a plain enumeration with its name table, at namespace scope: KV_ENUM(TKVCursor, crAuto, crText).
#define KV_ENUM(Type, ...)  \
  enum Type { __VA_ARGS__ }; \
  KV_ENUM_INFO(Type, __VA_ARGS__)

// ---- the parsed value of a form resource ---------------------------------------------------------------------

enum TValueType { vaNull, vaInt, vaFloat, vaString, vaIdent, vaSet, vaList, vaCollection, vaBinary };

struct TFormItem;

// One value as the resource wrote it. Str holds the text of a string or identifier and the bytes of binary data.
struct TFormValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;
  double Float = 0;
  std::string Str;
  std::vector<std::string> Set;    // vaSet: element names
  std::vector<TFormValue> List;    // vaList
  std::vector<TFormItem> Items;    // vaCollection
  int Line = 0;
  int Column = 0;
};

// "Path = Value"; Path may be dotted ("Font.Size").
struct TFormProperty {
  std::string Path;
  TFormValue Value;
  int Line = 0;
  int Column = 0;
};

// One `item ... end` of a collection.
struct TFormItem {
  std::vector<TFormProperty> Props;
  int Line = 0;
  int Column = 0;
};

// ---- custom streamed data -------------------------------------------------------------------------------------

// The hook of TPersistent::DefineProperties: a class declares extra named values that the reader hands to Read
// and the writer takes from Write (only when HasData). Read may raise EReadError for a value it cannot take.
class TFiler {
 public:
  using TReadProc = std::function<void(const TFormValue& Value)>;
  using TWriteProc = std::function<TFormValue()>;
  using TBinaryReadProc = std::function<void(const std::string& Bytes)>;
  using TBinaryWriteProc = std::function<std::string()>;

  virtual ~TFiler() = default;
  virtual void DefineProperty(std::string_view Name, const TReadProc& Read, const TWriteProc& Write,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(std::string_view Name, const TBinaryReadProc& Read,
                                    const TBinaryWriteProc& Write, bool HasData) = 0;
};

// ---- descriptors ----------------------------------------------------------------------------------------------

enum TPropKind {
  pkInteger,
  pkBoolean,
  pkEnumeration,
  pkSet,
  pkString,
  pkFloat,
  pkDateTime,
  pkPersistent,
  pkComponent,
  pkStrings,
  pkCollection,
  pkEvent,
  pkBinary
};

// A published method: its name, its signature (the plain function type, e.g. void(TObject*)) and a thunk that
// calls it on an instance; the thunk's real type is R(*)(TObject* Self, Args...).
struct TMethodInfo {
  std::string_view Name;
  const std::type_info* Signature = nullptr;
  void (*Invoker)() = nullptr;
};

// What an event property is bound to: a published method of Data. Assigned without Method = bound by code.
struct TMethodRef {
  TObject* Data = nullptr;
  const TMethodInfo* Method = nullptr;
  bool Assigned = false;
};

// A published field: a component pointer of the class set to the owned component of the same name.
struct TFieldInfo {
  std::string_view Name;
  // The field's class, asked on use (a class may publish a pointer to itself).
  TClass (*FieldClassOf)() = nullptr;
  TClass FieldClass() const { return FieldClassOf(); }
  TObject* (*Get)(const TObject* Instance) = nullptr;
  void (*Set)(TObject* Instance, TObject* Value) = nullptr;
};

struct TPropInfo {
  std::string_view Name;
  TPropKind Kind = pkInteger;
  std::string_view TypeName;                        // "Integer", "String", the enumeration's name; "" for objects
  const TEnumInfo* EnumInfo = nullptr;              // pkEnumeration, pkSet
  // pkPersistent, pkComponent, pkStrings, pkCollection: the class of the object, asked on use (a class may
  // publish a pointer to its own class, whose descriptor is still being built then).
  TClass (*ObjectClassOf)() = nullptr;
  TClass ObjectClass() const { return ObjectClassOf != nullptr ? ObjectClassOf() : nullptr; }
  const std::type_info* EventSignature = nullptr;   // pkEvent
  bool Writable = false;
  std::int64_t MinValue = 0;                        // pkInteger: the range of the C++ type
  std::int64_t MaxValue = 0;
  bool AlwaysStored = false;                        // written whatever its value (kvAlwaysStored)

  std::int64_t (*GetOrd)(const TObject*) = nullptr;
  void (*SetOrd)(TObject*, std::int64_t) = nullptr;
  double (*GetFloat)(const TObject*) = nullptr;
  void (*SetFloat)(TObject*, double) = nullptr;
  std::string (*GetStr)(const TObject*) = nullptr;
  void (*SetStr)(TObject*, std::string) = nullptr;
  TObject* (*GetObj)(const TObject*) = nullptr;
  void (*SetObj)(TObject*, TObject*) = nullptr;
  TMethodRef (*GetMethod)(const TObject*) = nullptr;
  void (*SetMethod)(TObject*, const TMethodRef&) = nullptr;

  // True when the property of Instance holds the value it has on Prototype, an instance of the same class made
  // the default way (the writer leaves such properties out). Without a prototype only unassigned events and
  // absent objects count as default.
  bool IsDefault(const TObject* Instance, const TObject* Prototype) const;
  // The same against the prototype of Instance's class.
  bool IsDefault(const TObject* Instance) const;
};

// How the writer treats a property: by its value against the prototype's, or always.
enum TPropStorage { kvStoredByValue, kvAlwaysStored };

// The prototype of a class: an instance made as the framework makes every instance of it (components through the
// component factory without an owner, without reading any form resource; other classes with their default
// constructor), kept for the process and only ever read. Null for classes without a factory and for classes marked
// KV_WITHOUT_PROTOTYPE. Made on first use, safe from any thread.
const TObject* ClassPrototype(TClass AClass);

// Look-ups along the class chain, names compared ignoring case; nullptr when absent.
const TPropInfo* FindPropInfo(TClass Class, std::string_view Name) noexcept;
const TMethodInfo* FindMethodInfo(TClass Class, std::string_view Name) noexcept;
const TFieldInfo* FindFieldInfo(TClass Class, std::string_view Name) noexcept;

// Identifier conversions of an integer type named TypeName (colours by name, for instance): the reader accepts
// an identifier for such a property and the writer writes one when IntToIdent finds it.
using TIdentToInt = std::function<bool(std::string_view Ident, std::int64_t& Value)>;
using TIntToIdent = std::function<bool(std::int64_t Value, std::string& Ident)>;
void RegisterIntegerConsts(std::string_view TypeName, TIdentToInt IdentToInt, TIntToIdent IntToIdent);
bool IdentToIntConst(std::string_view TypeName, std::string_view Ident, std::int64_t& Value);
bool IntConstToIdent(std::string_view TypeName, std::int64_t Value, std::string& Ident);

// ---- the machinery behind the macros --------------------------------------------------------------------------

class TComponent;

namespace detail {

template <class T>
concept HasEnumInfo = std::is_enum_v<T> && requires(T* p) {
  { KvEnumInfo(p) } -> std::same_as<const TEnumInfo&>;
};

template <class T>
concept IsIntegerType = std::is_enum_v<T> && requires(T* p) {
  { KvIntegerTypeName(p) } -> std::convertible_to<std::string_view>;
};

template <class T>
struct IsTSet : std::false_type {};
template <class E, int N>
struct IsTSet<TSet<E, N>> : std::true_type {};

template <class T>
struct IsFunction : std::false_type {};
template <class Sig>
struct IsFunction<std::function<Sig>> : std::true_type {
  using Signature = Sig;
};
template <class Sig>
struct IsFunction<TLazyFunction<Sig>> : std::true_type {
  using Signature = Sig;
};

template <class T>
struct Pointee {
  using Type = void;
};
template <class T>
struct Pointee<T*> {
  using Type = T;
};
template <class T, class D>
struct Pointee<std::unique_ptr<T, D>> {
  using Type = T;
};

template <class T>
inline constexpr bool IsBinary =
    std::is_same_v<T, std::vector<std::uint8_t>> || std::is_same_v<T, std::vector<char>>;

// Member access: M is a data member pointer or a getter/setter member function pointer.
template <class M>
struct TMemberTraits;
template <class C, class V>
struct TMemberTraits<V C::*> {
  using Class = C;
  using Value = std::remove_cvref_t<V>;
  static constexpr bool IsData = true;
};
template <class C, class R>
struct TMemberTraits<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static constexpr bool IsData = false;
};
template <class C, class R>
struct TMemberTraits<R (C::*)() const noexcept> : TMemberTraits<R (C::*)() const> {};
template <class C, class A>
struct TMemberTraits<void (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
  static constexpr bool IsData = false;
};
template <class C, class A>
struct TMemberTraits<void (C::*)(A) noexcept> : TMemberTraits<void (C::*)(A)> {};

// The member is reached through the publishing class Self, so that members Self inherits (from a mixin or an
// interface) work as well as its own.
template <class Self, auto G>
decltype(auto) ReadMember(const TObject* Instance) {
  using Tr = TMemberTraits<decltype(G)>;
  const auto* self = static_cast<const Self*>(Instance);
  if constexpr (Tr::IsData)
    return (self->*G);
  else
    return (self->*G)();
}

template <class Self, auto S, class V>
void WriteMember(TObject* Instance, V&& Value) {
  using Tr = TMemberTraits<decltype(S)>;
  auto* self = static_cast<Self*>(Instance);
  if constexpr (Tr::IsData)
    self->*S = std::forward<V>(Value);
  else
    (self->*S)(std::forward<V>(Value));
}

template <class P>
TObject* AsObject(const P& Value) {
  if constexpr (std::is_pointer_v<P>)
    return Value;
  else
    return Value.get();
}

template <class Sig>
struct TBoundMethod;
// An event handler bound to a published method by name; the writer recognises it to write the name back.
template <class R, class... A>
struct TBoundMethod<R(A...)> {
  TObject* Data;
  const TMethodInfo* Method;
  R operator()(A... Args) const {
    auto call = reinterpret_cast<R (*)(TObject*, A...)>(Method->Invoker);
    return call(Data, std::forward<A>(Args)...);
  }
};

template <class V>
constexpr TPropKind KindOf() {
  using P = typename Pointee<V>::Type;
  if constexpr (std::is_same_v<V, bool>)
    return pkBoolean;
  else if constexpr (IsIntegerType<V>)
    return pkInteger;
  else if constexpr (std::is_enum_v<V>)
    return pkEnumeration;
  else if constexpr (IsTSet<V>::value)
    return pkSet;
  else if constexpr (std::is_integral_v<V>)
    return pkInteger;
  else if constexpr (std::is_floating_point_v<V>)
    return pkFloat;
  else if constexpr (std::is_same_v<V, std::string>)
    return pkString;
  else if constexpr (IsBinary<V>)
    return pkBinary;
  else if constexpr (IsFunction<V>::value)
    return pkEvent;
  else if constexpr (std::is_base_of_v<TStrings, P>)
    return pkStrings;
  else if constexpr (std::is_base_of_v<TCollection, P>)
    return pkCollection;
  else if constexpr (requires { P::kvIsComponent; })
    return pkComponent;
  else if constexpr (std::is_base_of_v<TPersistent, P>)
    return pkPersistent;
  else
    static_assert(sizeof(V) == 0, "this type cannot be published");
}

template <class V>
std::int64_t ToOrd(const V& Value) {
  if constexpr (IsTSet<V>::value)
    return static_cast<std::int64_t>(Value.Bits());
  else
    return static_cast<std::int64_t>(Value);
}
template <class V>
V FromOrd(std::int64_t Value) {
  if constexpr (IsTSet<V>::value)
    return V::FromBits(static_cast<std::uint64_t>(Value));
  else if constexpr (std::is_same_v<V, bool>)
    return Value != 0;
  else
    return static_cast<V>(Value);
}

struct TPropOptions {
  bool DateTime = false;
  std::string_view TypeName;
};

std::string_view TypeNameOf(TPropKind Kind) noexcept;

template <class Self, auto G, auto S>
TPropInfo MakePropInfo(std::string_view Name, TPropOptions Options, TPropStorage Storage = kvStoredByValue) {
  using V = typename TMemberTraits<decltype(G)>::Value;
  constexpr bool writable = !std::is_same_v<decltype(S), std::nullptr_t>;
  constexpr TPropKind kind = KindOf<V>();
  TPropInfo info;
  info.Name = Name;
  info.Kind = Options.DateTime ? pkDateTime : kind;
  info.TypeName = Options.TypeName.empty() ? TypeNameOf(info.Kind) : Options.TypeName;
  info.Writable = writable;
  info.AlwaysStored = Storage == kvAlwaysStored;
  if constexpr (kind == pkBoolean || kind == pkEnumeration || kind == pkSet || kind == pkInteger) {
    if constexpr (kind == pkEnumeration) {
      static_assert(HasEnumInfo<V>, "declare the enumeration with KV_ENUM or KV_ENUM_INFO");
      info.EnumInfo = &KvEnumInfo(static_cast<V*>(nullptr));
      if (Options.TypeName.empty()) info.TypeName = info.EnumInfo->TypeName;
    }
    if constexpr (kind == pkSet) {
      using E = typename V::element_type;
      static_assert(HasEnumInfo<E>, "declare the set's enumeration with KV_ENUM or KV_ENUM_INFO");
      info.EnumInfo = &KvEnumInfo(static_cast<E*>(nullptr));
    }
    if constexpr (kind == pkInteger) {
      using N = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>, std::type_identity<V>>::type;
      if constexpr (IsIntegerType<V>)
        if (Options.TypeName.empty()) info.TypeName = KvIntegerTypeName(static_cast<V*>(nullptr));
      info.MinValue = static_cast<std::int64_t>(std::numeric_limits<N>::min());
      if constexpr (std::is_unsigned_v<N> && sizeof(N) >= sizeof(std::int64_t))
        info.MaxValue = std::numeric_limits<std::int64_t>::max();
      else
        info.MaxValue = static_cast<std::int64_t>(std::numeric_limits<N>::max());
    }
    info.GetOrd = [](const TObject* o) -> std::int64_t { return ToOrd<V>(ReadMember<Self, G>(o)); };
    if constexpr (writable) info.SetOrd = [](TObject* o, std::int64_t v) { WriteMember<Self, S>(o, FromOrd<V>(v)); };
  } else if constexpr (kind == pkFloat) {
    info.GetFloat = [](const TObject* o) -> double { return static_cast<double>(ReadMember<Self, G>(o)); };
    if constexpr (writable) info.SetFloat = [](TObject* o, double v) { WriteMember<Self, S>(o, static_cast<V>(v)); };
  } else if constexpr (kind == pkString) {
    info.GetStr = [](const TObject* o) -> std::string { return ReadMember<Self, G>(o); };
    if constexpr (writable) info.SetStr = [](TObject* o, std::string v) { WriteMember<Self, S>(o, std::move(v)); };
  } else if constexpr (kind == pkBinary) {
    info.GetStr = [](const TObject* o) -> std::string {
      const auto& bytes = ReadMember<Self, G>(o);
      return std::string(bytes.begin(), bytes.end());
    };
    if constexpr (writable)
      info.SetStr = [](TObject* o, std::string v) { WriteMember<Self, S>(o, V(v.begin(), v.end())); };
  } else if constexpr (kind == pkEvent) {
    using Sig = typename IsFunction<V>::Signature;
    info.EventSignature = &typeid(Sig);
    info.GetMethod = [](const TObject* o) -> TMethodRef {
      const V& handler = ReadMember<Self, G>(o);
      if (const auto* bound = handler.template target<TBoundMethod<Sig>>())
        return TMethodRef{bound->Data, bound->Method, true};
      return TMethodRef{nullptr, nullptr, static_cast<bool>(handler)};
    };
    if constexpr (writable)
      info.SetMethod = [](TObject* o, const TMethodRef& m) {
        if (m.Method == nullptr)
          WriteMember<Self, S>(o, V());
        else
          WriteMember<Self, S>(o, V(TBoundMethod<Sig>{m.Data, m.Method}));
      };
  } else {
    using P = typename Pointee<V>::Type;
    info.ObjectClassOf = [] { return &P::StaticClass(); };
    info.GetObj = [](const TObject* o) -> TObject* { return AsObject(ReadMember<Self, G>(o)); };
    if constexpr (writable && std::is_pointer_v<V>)
      info.SetObj = [](TObject* o, TObject* v) { WriteMember<Self, S>(o, static_cast<P*>(v)); };
  }
  return info;
}

template <class Sig>
struct TMethodThunk;
template <class C, class R, class... A>
struct TMethodThunk<R (C::*)(A...)> {
  using Signature = R(A...);
  template <auto M>
  static R Invoke(TObject* Self, A... Args) {
    return (static_cast<C*>(Self)->*M)(std::forward<A>(Args)...);
  }
};

template <auto M>
TMethodInfo MakeMethodInfo(std::string_view Name) {
  using Thunk = TMethodThunk<decltype(M)>;
  return TMethodInfo{Name, &typeid(typename Thunk::Signature),
                     reinterpret_cast<void (*)()>(&Thunk::template Invoke<M>)};
}

template <class Self, auto F>
TFieldInfo MakeFieldInfo(std::string_view Name) {
  using Tr = TMemberTraits<decltype(F)>;
  using P = typename Pointee<typename Tr::Value>::Type;
  static_assert(std::is_pointer_v<typename Tr::Value> && Tr::IsData, "a published field is a pointer member");
  TFieldInfo info;
  info.Name = Name;
  info.FieldClassOf = [] { return &P::StaticClass(); };
  info.Get = [](const TObject* o) -> TObject* { return static_cast<const Self*>(o)->*F; };
  info.Set = [](TObject* o, TObject* v) { static_cast<Self*>(o)->*F = static_cast<P*>(v); };
  return info;
}

}  // namespace detail

// ---- publishing macros (one line each, inside the class body, below KV_CLASS) ----------------------------------

#define KV_CAT_IMPL_(A, B) A##B
#define KV_CAT_(A, B) KV_CAT_IMPL_(A, B)

// The slot of one published member: numbered by its line's distance from KV_CLASS (two on one line do not compile),
// with a check, run once the class is complete, that the class is the one KV_CLASS declared (a class without its
// own KV_CLASS line, such as a nested class, would otherwise publish into nothing).
#define KV_PUBLISH_SLOT_                                                                                        \
  static_assert(__LINE__ > kvFirstLine && __LINE__ - kvFirstLine < ::korvella::detail::kSlotWindow,              \
                "published members stand below their class's KV_CLASS line, within 512 lines of it");            \
  void KV_CAT_(kvCheckClass, __LINE__)() {                                                                      \
    static_assert(std::is_same_v<kvSelf, std::remove_cv_t<std::remove_pointer_t<decltype(this)>>>,             \
                  "a class that publishes members needs its own KV_CLASS line");                              \
  }                                                                                                             \
  static ::korvella::detail::TSlot<__LINE__ - kvFirstLine> kvSlotAt(::korvella::detail::TRank<__LINE__ - kvFirstLine>); \
  static void kvPublish(::korvella::detail::TSlot<__LINE__ - kvFirstLine>, ::korvella::TMetaClass& Meta)

#define KV_PUBLISH_PROP_(Name, Getter, Setter, Options, ...)                                                   \
  KV_PUBLISH_SLOT_ {                                                                                            \
    static const ::korvella::TPropInfo info = ::korvella::detail::MakePropInfo<kvSelf, Getter, Setter>(        \
        #Name, Options __VA_OPT__(, ) __VA_ARGS__);                                                             \
    Meta.Props.push_back(&info);                                                                                \
    if (info.Kind == ::korvella::pkComponent && info.SetObj != nullptr) Meta.HearsSiblings = true;              \
  }

// A property read through Getter and written through Setter: member functions or data members of the class (or of
// its bases), named without the class. The only option is kvAlwaysStored.
#define KV_PUBLISHED_PROP(Name, Getter, Setter, ...) \
  KV_PUBLISH_PROP_(Name, &kvSelf::Getter, &kvSelf::Setter, ::korvella::detail::TPropOptions{} __VA_OPT__(, ) __VA_ARGS__)

// A nested object, string list or collection read through Getter and filled in place by the reader.
#define KV_PUBLISHED_READONLY(Name, Getter) \
  KV_PUBLISH_PROP_(Name, &kvSelf::Getter, nullptr, ::korvella::detail::TPropOptions{})

// A property that is a public data member of the same name (events, simple settings).
#define KV_PUBLISHED_VAR(Name, ...) KV_PUBLISHED_PROP(Name, Name, Name __VA_OPT__(, ) __VA_ARGS__)

// A TDateTime (double) property, streamed as a date-time.
#define KV_PUBLISHED_DATETIME(Name, Getter, Setter) \
  KV_PUBLISH_PROP_(Name, &kvSelf::Getter, &kvSelf::Setter, (::korvella::detail::TPropOptions{true, "TDateTime"}))

// A property whose type is an alias with a name of its own for the designer (a folder name):
// KV_PUBLISHED_TYPED(CacheDir, "TKVDirectoryName", CacheDir, SetCacheDir).
#define KV_PUBLISHED_TYPED(Name, TypeName, Getter, Setter) \
  KV_PUBLISH_PROP_(Name, &kvSelf::Getter, &kvSelf::Setter, (::korvella::detail::TPropOptions{false, TypeName}))

// A component pointer member set by name when the form resource is read (and cleared when it goes).
#define KV_PUBLISHED_FIELD(Name)                                                                                 \
  KV_PUBLISH_SLOT_ {                                                                                            \
    static const ::korvella::TFieldInfo info = ::korvella::detail::MakeFieldInfo<kvSelf, &kvSelf::Name>(#Name); \
    Meta.Fields.push_back(&info);                                                                               \
  }

// A handler that events in the form resource can name.
#define KV_PUBLISHED_METHOD(Name)                                                                                \
  KV_PUBLISH_SLOT_ {                                                                                            \
    static const ::korvella::TMethodInfo info = ::korvella::detail::MakeMethodInfo<&kvSelf::Name>(#Name);      \
    Meta.Methods.push_back(&info);                                                                              \
  }

}  // namespace korvella
