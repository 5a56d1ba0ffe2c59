// The root of the object model: TObject, run-time class descriptors (TMetaClass / TClass) and TPersistent.
//
// C++ constructors cannot dispatch virtual calls, so both ends of an object's life are two-phase:
//   - construction: a class's factory makes the object with its default constructor, then the component layer
//     (platform/classes) runs the virtual init chain and `AfterConstruction`;
//   - destruction: `Free` runs the virtual `BeforeDestruction` and `Destroy` while the object is still whole,
//     and only then deletes it. C++ destructors release plain members and call nothing virtual.
//
// Every class declares its descriptor with one line in a public section, `KV_CLASS(TMyThing, TBase)`. The
// descriptor carries the published properties, methods and fields that platform/classes/TypInfo.h declares with one
// line each; this header knows them only as opaque records so that the run-time layer does not depend on the
// streaming layer.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/LazyFunction.h"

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
  // No prototype is made of the class (KV_WITHOUT_PROTOTYPE): its construction reaches beyond the object.
  bool WithoutPrototype = false;
  // An owner tells its components of every component inserted or removed; only the components of classes that
  // hear such news are told (a class that handles the notification itself, or that holds published component
  // references or fields, which the notification clears). Components of other classes are told only while they
  // own components or asked for a free notice themselves.
  bool HearsSiblings = false;
  // Of those, the classes told of a component inserted too: a class whose Notification override acts only on
  // removals says so (KV_NOTIFIED_OF_REMOVALS), and its components are not walked for every insertion.
  bool HearsInserts = false;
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

// Published members are numbered by the distance of their line from the line of their class's KV_CLASS. A line
// number is the same in every translation unit that includes the class, so every unit sees one and the same class
// (numbers taken from a counter would differ from unit to unit). Each class numbers its own members, so a nested
// class may publish members between those of its enclosing class.
inline constexpr int kSlotWindow = 512;
template <int N>
struct TSlot {
  static constexpr int value = N;
};
// A rank converts to every lower rank, to the nearest one best: asking a class for the slot at rank N finds its
// highest slot not above N (slot 0, declared by KV_CLASS, when there is none).
template <int N>
struct TRank : TRank<N - 1> {};
template <>
struct TRank<0> {};

struct TPublisher {
  // T's highest slot below N; 0 when there is none.
  template <class T, int N>
  static constexpr int SlotBelow() {
    return decltype(T::kvSlotAt(TRank<N - 1>{}))::value;
  }
  // Publishes T's slots up to N (a slot of T), lowest first: in declaration order.
  template <class T, int N>
  static void Walk(TMetaClass& Meta) {
    constexpr int previous = SlotBelow<T, N>();
    if constexpr (previous > 0) Walk<T, previous>(Meta);
    T::kvPublish(TSlot<N>{}, Meta);
  }
  template <class T>
  static void Run(TMetaClass& Meta) {
    constexpr int last = SlotBelow<T, kSlotWindow>();
    if constexpr (last > 0) Walk<T, last>(Meta);
  }
  // True when Self declares its own override of Notification (the root's declaration is no override), unless
  // Self hears of its siblings only on request (KV_NOTIFIED_ON_REQUEST).
  template <class Self, class Base>
  static constexpr bool OverridesNotification() {
    if constexpr (requires { &Base::Notification; } && requires { &Self::Notification; }) {
      if constexpr (requires { typename Self::kvNotifiedOnRequest; })
        if constexpr (std::is_same_v<typename Self::kvNotifiedOnRequest, Self>) return false;
      return !std::is_same_v<decltype(&Self::Notification), decltype(&Base::Notification)>;
    } else {
      return false;
    }
  }
  // True when Self's own Notification override also acts on insertions (see KV_NOTIFIED_OF_REMOVALS).
  template <class Self, class Base>
  static constexpr bool HearsInserts() {
    if constexpr (requires { typename Self::kvNotifiedOfRemovals; })
      if constexpr (std::is_same_v<typename Self::kvNotifiedOfRemovals, Self>) return false;
    return OverridesNotification<Self, Base>();
  }
  // How many slots T has below N.
  template <class T, int N = kSlotWindow>
  static constexpr std::size_t CountBelow() {
    constexpr int previous = SlotBelow<T, N>();
    if constexpr (previous == 0)
      return 0;
    else
      return 1 + CountBelow<T, previous>();
  }
  // T's slot numbers in declaration order, worked out at compile time.
  template <class T>
  static constexpr std::array<int, CountBelow<T>()> Slots() {
    std::array<int, CountBelow<T>()> slots{};
    FillBelow<T, kSlotWindow>(slots, slots.size());
    return slots;
  }

 private:
  template <class T, int N, std::size_t K>
  static constexpr void FillBelow(std::array<int, K>& ASlots, std::size_t AEnd) {
    constexpr int previous = SlotBelow<T, N>();
    if constexpr (previous > 0) {
      ASlots[AEnd - 1] = previous;
      FillBelow<T, previous>(ASlots, AEnd - 1);
    }
  }
};

template <class Self, class Base>
TMetaClass MakeMetaClass(const char* Name) {
  static_assert(requires { Self::StaticClass(); }, "KV_CLASS belongs in a public section of its class");
  static_assert(std::is_base_of_v<Base, Self>, "KV_CLASS names the class and its base");
  TMetaClass meta;
  meta.Name = Name;
  meta.Parent = &Base::StaticClass();
  meta.Factory = FactoryFor<Self>();
  meta.WithoutPrototype = requires { Self::kvWithoutPrototype; };
  meta.HearsSiblings = TPublisher::OverridesNotification<Self, Base>();
  meta.HearsInserts = TPublisher::HearsInserts<Self, Base>();
  TPublisher::Run<Self>(meta);
  meta.InheritPublished();
  return meta;
}
}  // namespace detail

// The slot numbers of T's own published members, in declaration order (the same in every translation unit).
template <class T>
constexpr auto PublishedSlots() {
  return detail::TPublisher::Slots<T>();
}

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
  // This object as a T (a class with its own descriptor that derives from TObject without virtual inheritance), or
  // null when it is none: the descriptor answers, so no run-time type search is needed.
  template <class T>
  T* As() noexcept {
    static_assert(std::is_same_v<typename T::kvSelf, T>, "the class needs its own KV_CLASS line");
    return Is<T>() ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* As() const noexcept {
    static_assert(std::is_same_v<typename T::kvSelf, T>, "the class needs its own KV_CLASS line");
    return Is<T>() ? static_cast<const T*>(this) : nullptr;
  }

  // Runs once after the whole construction sequence (the component factory calls it last).
  virtual void AfterConstruction() {}
  // Runs first when the object is freed, not when its construction failed.
  virtual void BeforeDestruction() {}
  // The virtual part of destruction, run by Free while the object is still whole (also after a failed
  // construction). Overrides do their own work and then call the inherited one.
  virtual void Destroy() {}
};

// AObject as a T (see TObject::As); null for null.
template <class T>
T* ObjectAs(TObject* AObject) noexcept {
  return AObject != nullptr ? AObject->As<T>() : nullptr;
}
template <class T>
const T* ObjectAs(const TObject* AObject) noexcept {
  return AObject != nullptr ? AObject->As<T>() : nullptr;
}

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

// Declares the class descriptor inside a class body, in a public section: KV_CLASS(TMyThing, TObject). It leaves
// the access as it found it. `inherited` names the base, as handlers written against the platform expect.
#define KV_CLASS(Self, Base)                                                                      \
  using inherited = Base;                                                                         \
  using kvSelf = Self;                                                                            \
  static constexpr int kvFirstLine = __LINE__;                                                    \
  static ::korvella::detail::TSlot<0> kvSlotAt(::korvella::detail::TRank<0>);                     \
  friend struct ::korvella::detail::TPublisher;                                                   \
  static const ::korvella::TMetaClass& StaticClass() {                                            \
    static const ::korvella::TMetaClass meta = ::korvella::detail::MakeMetaClass<Self, Base>(#Self); \
    return meta;                                                                                  \
  }                                                                                               \
  ::korvella::TClass ClassType() const override { return &StaticClass(); }

// Marks a class whose construction reaches beyond the object (it publishes itself in a global, starts threads):
// no prototype instance is made of it, so the form-resource writer writes all its published properties.
#define KV_WITHOUT_PROTOTYPE static constexpr bool kvWithoutPrototype = true;

// Marks a class whose Notification override only matters for components it asked to hear of (it sets
// TComponent::HearSiblings on the instances that need it): its override alone does not make every instance hear
// of every sibling inserted or removed.
#define KV_NOTIFIED_ON_REQUEST using kvNotifiedOnRequest = kvSelf;

// Marks a class whose Notification override acts only when a component is removed or freed: its components are not
// told of every sibling inserted (their owner skips them, and skips the walk when none of its components is told).
#define KV_NOTIFIED_OF_REMOVALS using kvNotifiedOfRemovals = kvSelf;

// An object that can copy itself from another of a compatible class.
class TPersistent : public TObject {
 public:
  KV_CLASS(TPersistent, TObject)
  // Copies Source into this object; classes that know Source's class override it, and the fallback asks
  // Source to AssignTo this object. Raises EConvertError "Cannot assign a X to a Y." when neither knows.
  virtual void Assign(const TPersistent* Source);
  // Declares data streamed beside the published properties (see TFiler in platform/classes/TypInfo.h).
  virtual void DefineProperties(TFiler& Filer);

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

// The platform's plain event: a handler bound to some object, called with the sender. Empty = unassigned.
using TNotifyEvent = TLazyFunction<void(TObject* Sender)>;

}  // namespace korvella
