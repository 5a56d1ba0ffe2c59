// The root of the object model: TObject, run-time class descriptors (TMetaClass / TClass) and TPersistent.
//
// C++ constructors cannot dispatch virtual calls, so construction is two-phase: a class's factory makes the
// object with its default constructor, and the component layer (platform/classes) then runs the virtual init
// chain. The descriptors carry the published properties and methods that platform/classes declares; this
// header only knows them as opaque records so that the run-time layer does not depend on the streaming layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvella {

class TObject;
struct TPropInfo;    // platform/classes/TypInfo.h
struct TMethodInfo;  // platform/classes/TypInfo.h

// The run-time descriptor of a class. One static instance per class, built on first use.
struct TMetaClass {
  const char* Name = "";
  const TMetaClass* Parent = nullptr;
  // Creates an instance with its default constructor; null for abstract classes. Runs no init chain.
  TObject* (*Factory)() = nullptr;
  // Published properties and methods declared by this class itself, in declaration order.
  std::vector<const TPropInfo*> Props;
  std::vector<const TMethodInfo*> Methods;

  bool InheritsFrom(const TMetaClass* Ancestor) const noexcept {
    for (const TMetaClass* c = this; c != nullptr; c = c->Parent)
      if (c == Ancestor) return true;
    return false;
  }
  std::string_view ClassName() const noexcept { return Name; }
};

using TClass = const TMetaClass*;

namespace detail {
template <class T>
TObject* DefaultFactory() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
    return nullptr;
  else
    return new T();
}
template <class T>
constexpr TObject* (*FactoryFor())() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
    return nullptr;
  else
    return &DefaultFactory<T>;
}
}  // namespace detail

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TMetaClass& StaticClass() {
    static const TMetaClass meta{"TObject", nullptr, nullptr, {}, {}};
    return meta;
  }
  virtual TClass ClassType() const { return &StaticClass(); }
  std::string ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(TClass Ancestor) const { return ClassType()->InheritsFrom(Ancestor); }
  template <class T>
  bool Is() const { return InheritsFrom(&T::StaticClass()); }
};

// Declares the class descriptor inside a class body: KV_CLASS(TMyThing, TObject).
// `inherited` names the base, as handlers written against the platform expect.
#define KV_CLASS(Self, Base)                                                         \
 public:                                                                             \
  using inherited = Base;                                                            \
  static const ::korvella::TMetaClass& StaticClass() {                               \
    static const ::korvella::TMetaClass meta{#Self, &Base::StaticClass(),            \
                                             ::korvella::detail::FactoryFor<Self>(), \
                                             {}, {}};                                \
    return meta;                                                                     \
  }                                                                                  \
  ::korvella::TClass ClassType() const override { return &StaticClass(); }          \
                                                                                     \
 private:

// An object that can copy itself from another of a compatible class.
class TPersistent : public TObject {
  KV_CLASS(TPersistent, TObject)
 public:
  // Copies Source into this object; classes that know Source's class override it, and the fallback asks
  // Source to AssignTo this object. Raises EConvertError "Cannot assign a X to a Y." when neither knows.
  virtual void Assign(const TPersistent* Source);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

// The platform's plain event: a handler bound to some object, called with the sender. Empty = unassigned.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace korvella
