// The root of the object model: TObject, run-time class descriptors (TMetaClass / TClass) and TPersistent.
//
// C++ constructors cannot dispatch virtual calls, so both ends of an object's life are two-phase:
//   - construction: a class's factory makes the object with its default constructor, then the component layer
//     (platform/classes) runs the virtual init chain and `AfterConstruction`;
//   - destruction: `Free` runs the virtual `BeforeDestruction` and `Destroy` while the object is still whole,
//     and only then deletes it. C++ destructors release plain members and call nothing virtual.
//
// Every class declares its descriptor with one line, `KV_CLASS(TMyThing, TBase)`. The descriptor carries the
// published properties, methods and fields that platform/classes/TypInfo.h declares with one line each; this
// header knows them only as opaque records so that the run-time layer does not depend on the streaming layer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvella {

class TObject;
class TFiler;        // platform/classes/TypInfo.h
struct TPropInfo;    // platform/classes/TypInfo.h
struct TMethodInfo;  // platform/classes/TypInfo.h
struct TFieldInfo;   // platform/classes/TypInfo.h

// The run-time descriptor of a class. One static instance per class, built on first use.
struct TMetaClass {
  const char* Name = "";
  const TMetaClass* Parent = nullptr;
  // Creates an instance with its default constructor; null for abstract classes. Runs no init chain.
  TObject* (*Factory)() = nullptr;
  // Published members declared by this class itself, in declaration order.
  std::vector<const TPropInfo*> Props;
  std::vector<const TMethodInfo*> Methods;
  std::vector<const TFieldInfo*> Fields;
  // The same with the inherited ones first (the ancestors' in their order, then this class's).
  std::vector<const TPropInfo*> AllProps;
  std::vector<const TMethodInfo*> AllMethods;
  std::vector<const TFieldInfo*> AllFields;

  bool InheritsFrom(const TMetaClass* Ancestor) const noexcept {
    for (const TMetaClass* c = this; c != nullptr; c = c->Parent)
      if (c == Ancestor) return true;
    return false;
  }
  std::string_view ClassName() const noexcept { return Name; }
  // Fills the All* lists from Parent's and this class's own lists.
  void InheritPublished();
};

using TClass = const TMetaClass*;

namespace detail {
template <class T>
TObject* DefaultFactory() {
  return new T();
}
template <class T>
constexpr TObject* (*FactoryFor())() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
    return nullptr;
  else
    return &DefaultFactory<T>;
}

// Published members are numbered with __COUNTER__ inside their class body; TPublisher walks the numbers from
// the class's first slot and stops at the first gap. A nested class that itself uses KV_CLASS or a publishing
// macro must therefore not sit between two published members of its enclosing class.
template <int N>
struct TSlot {};

struct TPublisher {
  template <class T, int N>
  static void Run(TMetaClass& Meta) {
    if constexpr (requires { T::kvPublish(TSlot<N>{}, Meta); }) {
      T::kvPublish(TSlot<N>{}, Meta);
      Run<T, N + 1>(Meta);
    }
  }
};

template <class Self, class Base, int FirstSlot>
TMetaClass MakeMetaClass(const char* Name) {
  TMetaClass meta;
  meta.Name = Name;
  meta.Parent = &Base::StaticClass();
  meta.Factory = FactoryFor<Self>();
  TPublisher::Run<Self, FirstSlot>(meta);
  meta.InheritPublished();
  return meta;
}
}  // namespace detail

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TMetaClass& StaticClass();
  virtual TClass ClassType() const { return &StaticClass(); }
  virtual std::string ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(TClass Ancestor) const { return ClassType()->InheritsFrom(Ancestor); }
  template <class T>
  bool Is() const { return InheritsFrom(&T::StaticClass()); }

  // Runs once after the whole construction sequence (the component factory calls it last).
  virtual void AfterConstruction() {}
  // Runs first when the object is freed, not when its construction failed.
  virtual void BeforeDestruction() {}
  // The virtual part of destruction, run by Free while the object is still whole (also after a failed
  // construction). Overrides do their own work and then call the inherited one.
  virtual void Destroy() {}
};

// Frees an object: BeforeDestruction, Destroy, then the C++ delete. Does nothing for nullptr. Only for objects
// made on the heap by a factory.
void Free(TObject* Obj) noexcept;

template <class T>
void FreeAndNil(T*& Obj) noexcept {
  T* object = Obj;
  Obj = nullptr;
  Free(object);
}

// Deleter that frees through Free, for std::unique_ptr holders of heap objects.
struct TFreeDeleter {
  void operator()(TObject* Obj) const noexcept { Free(Obj); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeDeleter>;

// Declares the class descriptor inside a class body: KV_CLASS(TMyThing, TObject).
// `inherited` names the base, as handlers written against the platform expect.
#define KV_CLASS(Self, Base)                                                                      \
 public:                                                                                          \
  using inherited = Base;                                                                         \
  using kvSelf = Self;                                                                            \
  static constexpr int kvFirstSlot() { return __COUNTER__ + 1; }                                  \
  friend struct ::korvella::detail::TPublisher;                                                   \
  static const ::korvella::TMetaClass& StaticClass() {                                            \
    static const ::korvella::TMetaClass meta =                                                    \
        ::korvella::detail::MakeMetaClass<Self, Base, Self::kvFirstSlot()>(#Self);                \
    return meta;                                                                                  \
  }                                                                                               \
  ::korvella::TClass ClassType() const override { return &StaticClass(); }                       \
                                                                                                  \
 private:

// An object that can copy itself from another of a compatible class.
class TPersistent : public TObject {
  KV_CLASS(TPersistent, TObject)
 public:
  // Copies Source into this object; classes that know Source's class override it, and the fallback asks
  // Source to AssignTo this object. Raises EConvertError "Cannot assign a X to a Y." when neither knows.
  virtual void Assign(const TPersistent* Source);
  // Declares data streamed beside the published properties (see TFiler in platform/classes/TypInfo.h).
  virtual void DefineProperties(TFiler& Filer);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

// The platform's plain event: a handler bound to some object, called with the sender. Empty = unassigned.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace korvella
