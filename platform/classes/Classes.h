// The component model: TComponent (ownership, names, state, notifications, two-phase construction), the class
// registry, the global name-space lock, global component look-up, and TDataModule with its add/remove hooks.
//
// Usage:
//   class TMyTimer : public TComponent {
//    public:
//     KV_CLASS(TMyTimer, TComponent)
//     int Interval = 1000;                  // the default: the writer leaves out 1000
//     KV_PUBLISHED_VAR(Interval)            // see TypInfo.h for the publishing macros
//    protected:
//     void Dispose(bool Freeing) override { ...; inherited::Dispose(Freeing); }   // runs first when freed
//   };
//   TMyTimer* t = TComponent::Create<TMyTimer>(Owner);   // owned: Owner frees it (or Free(t) earlier)
//   TOwned<TMyTimer> u = TComponent::Create<TMyTimer>(); // no owner: the handle frees it
//   RegisterClasses({&TMyTimer::StaticClass()});         // from the library's init function, so that form
//                                                        // resources can name the class
//
// Construction (TComponent::Create): the C++ default constructor (plain member defaults only), the owner's
// InsertComponent, then the virtual Construct: InitControl, the design flag is recorded, InitDesignTime; and
// last AfterConstruction. A class whose order differs (a data module streams its resource in between)
// overrides Construct. When any step raises, the half-built component is destroyed (Destroy, without
// BeforeDestruction) and the exception goes on.
// Destruction (Free): BeforeDestruction, then Destroy: the component and what it owns are marked destroying,
// Dispose(true) runs, components that asked for free notification are told, owned components are freed
// last-first, and the component leaves its owner (whose published field of that name is cleared). Only then
// the C++ destructors run.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/InlineList.h"
#include "platform/rtl/LazyList.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"

namespace korvella {

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem, 16>;

enum TOperation { opInsert, opRemove };

class TFormReader;

class TComponent : public TPersistent {
 public:
  KV_CLASS(TComponent, TPersistent)
  // Lets the property system tell component references from nested objects.
  static constexpr bool kvIsComponent = true;

  TComponent() = default;
  ~TComponent() override;

  // ---- construction ------------------------------------------------------------------------------------------
  // A component owned by AOwner, which frees it (unless it is freed earlier).
  template <class T>
  static T* Create(TComponent* AOwner) {
    static_assert(std::is_base_of_v<TComponent, T>, "Create makes components");
    static_assert(std::is_same_v<typename T::kvSelf, T>, "the class needs its own KV_CLASS line");
    T* instance = new T();
    ConstructInstance(instance, AOwner, {});
    return instance;
  }
  // A component without owner: the handle frees it.
  template <class T>
  static TOwned<T> Create() {
    return TOwned<T>(Create<T>(static_cast<TComponent*>(nullptr)));
  }
  template <class T>
  static TOwned<T> Create(std::nullptr_t) {
    return Create<T>();
  }
  // Creates an instance of a component class known only by its descriptor. Raises EComponentError when AClass
  // is not a component class that can be instantiated. Initial is included in the state before Construct
  // (the reader passes csLoading so that the init chain knows).
  static TComponent* CreateComponent(TClass AClass, TComponent* AOwner, TComponentState Initial = {});

  // ---- ownership and names -----------------------------------------------------------------------------------
  TComponent* Owner() const noexcept { return FOwner; }
  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  // EListError "List index out of bounds (%d)" outside 0..ComponentCount-1.
  TComponent* Components(int Index) const;
  // Position in the owner's list, -1 without owner.
  int ComponentIndex() const noexcept;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last first.
  void DestroyComponents();
  // The owned component of that name (ignoring case); nullptr when none or Name is empty.
  TComponent* FindComponent(std::string_view AName) const noexcept;

  const std::string& Name() const noexcept { return FName; }
  // Raises EComponentError "'%s' is not a valid component name" for a non-identifier, "A component named %s
  // already exists" for a name the owner already holds, and "Field %s.%s is not of class %s" when the owner
  // has a published field of that name for another class.
  virtual void SetName(const std::string& NewName);

  TComponentState ComponentState() const noexcept { return FComponentState; }
  // Marks the component (and, with SetChildren, what it owns) as being designed.
  void SetDesigning(bool Value, bool SetChildren = true);
  // Whether the component was being designed when its init chain ran (recorded between InitControl and
  // InitDesignTime).
  bool DesignFlag() const noexcept { return FDesignFlag; }

  // ---- notifications --------------------------------------------------------------------------------------------
  // Asks AComponent to call this->Notification(AComponent, opRemove) when it is freed (and the other way
  // round). Components of one owner are told through their owner already.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Told when AComponent is inserted into / removed from this component's owner tree or freed. The default
  // passes it on to the owned components that hear such news (see TMetaClass::HearsSiblings and HearSiblings)
  // and, on removal, clears published references and fields that point to AComponent. Overrides call the
  // inherited one.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // From now on this component hears of every component its owner gets or loses, whatever its class.
  void HearSiblings() noexcept;

  // Runs once after the component and its whole resource have been read; clears csLoading.
  virtual void Loaded();
  // The form reader has set the properties its resource gives this component (it says so before it reads the
  // components nested in it, and again at the end for any set after them). A component that only stores some of
  // them while it is read applies them here; nothing to do by default.
  virtual void PropertiesRead() {}

  // ---- streaming structure ---------------------------------------------------------------------------------------
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // The reader gives each component the component it was nested in (the root for top-level ones).
  virtual void SetParentComponent(TComponent* /*Value*/) {}
  // Lists the components that the writer nests directly inside this one. The default, for the root: the owned
  // components that have no parent.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
  // Left and Top of non-visual components on the design surface.
  void DefineProperties(TFiler& Filer) override;

  std::int32_t DesignInfo = 0;  // low 16 bits Left, high 16 bits Top
  int Tag = 0;
  KV_PUBLISHED_VAR(Tag)

  // True for a class's prototype (see ClassPrototype): an instance that only lends its values as defaults.
  bool IsPrototype() const noexcept { return FPrototype; }
  // Makes the prototype of a component class (ClassPrototype calls it).
  static TComponent* MakePrototype(TClass AClass);

  void BeforeDestruction() override;
  void Destroy() override;

 protected:
  static void ConstructInstance(TComponent* Instance, TComponent* AOwner, TComponentState Initial);
  // The construction sequence after the owner is set: InitControl, record the design flag, InitDesignTime.
  virtual void Construct();
  // Defaults of the component, set after the base's (call the inherited one first).
  virtual void InitControl() {}
  // What depends on being designed or not.
  virtual void InitDesignTime() {}
  // First step of destruction (Freeing is true when the component is being freed).
  virtual void Dispose(bool /*Freeing*/) {}
  // Marks this component and everything it owns as being destroyed.
  void Destroying();
  // Whether AComponent, owned by this component (null: this component itself), may change its name from CurName to
  // NewName (CurName is empty when it joins the owner): EComponentError when another component already bears
  // NewName. A descendant may learn of its components' renames here.
  virtual void ValidateRename(TComponent* AComponent, std::string_view CurName, std::string_view NewName) const;

 private:
  friend class TFormReader;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  // Sets (or clears) the owner's published field named like this component.
  void SetReference(bool Enable);
  // The owner's published field named NewName (nullptr when none); raises when it is for another class.
  const TFieldInfo* CheckFieldClass(std::string_view NewName) const;
  void ClearReferencesTo(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  // True when the owner's news of a component inserted or removed reaches this component.
  bool HearsSiblings() const noexcept;
  // True when the owner's news of a component inserted reaches this component (see TMetaClass::HearsInserts).
  bool HearsInserts() const noexcept;
  // Counts this component among its owner's components that hear, once it does.
  void CountHearing() noexcept;
  // Tells everyone who asked that this component goes, frees what it owns and leaves its owner.
  void ReleaseLinks();
  // The look-ups of a component that owns many components or has many notification partners (see Classes.cpp).
  struct TLookups;
  struct TLookupsDeleter {
    void operator()(TLookups* ALookups) const noexcept;
  };
  TLookups& Lookups();
  void NameIndexed(TComponent* AComponent);
  void NameUnindexed(const TComponent* AComponent) noexcept;
  bool HasPartner(const TComponent* AComponent) const noexcept;
  // Lists AComponent, which is not listed yet, as a partner.
  void AddPartner(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  // Most components own none: the list takes no room until the first.
  TLazyList<TComponent*> FComponents;
  // A control has two partners (its parent and its container's watch): they fit in the list itself.
  TInlineList<TComponent*, 2> FFreeNotifies;
  TComponentState FComponentState;
  bool FDesignFlag = false;
  bool FDestroyed = false;
  bool FPrototype = false;
  bool FHearsSiblings = false;
  // Counted in the owner's FHearing: an owner none of whose components hear tells none.
  bool FCountedHearing = false;
  // Counted in the owner's FHearingInserts (the same for news of insertions); both fit the gaps of the fields above.
  bool FCountedInserts = false;
  int FHearing = 0;
  int FHearingInserts = 0;
  std::unique_ptr<TLookups, TLookupsDeleter> FLookups;
};

// True for a valid component name: a letter or "_", then letters, digits and "_".
bool IsValidIdent(std::string_view Ident) noexcept;

// ---- class registry ---------------------------------------------------------------------------------------------
// Classes that form resources may name. Registering a second, different class under a name already taken raises
// EFilerError "A class named %s already exists"; registering the same class again does nothing.
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> Classes);
void UnRegisterClass(TClass AClass);
// By name, ignoring case: GetClass answers nullptr, FindClass raises EClassNotFound "Class %s not found".
TClass GetClass(std::string_view ClassName);
TClass FindClass(std::string_view ClassName);

// While registrations are refused, RegisterClass and UnRegisterClass, the form-file bindings (RegisterFormResource,
// RegisterUnpublishedMembers), the server controller's class, the main form and the forms' fixed URLs stay as they
// are: the calls change nothing. The web-server extension refuses them while an application module that the server
// does not start is being loaded, so that what its units register at load time cannot replace what the running
// application registered.
void SetRegistrationsRefused(bool ARefused);
bool RegistrationsRefused();

// ---- the global name space ------------------------------------------------------------------------------------
// One process-wide reader/writer lock: readers are class look-ups and the reads of registered class resources
// (which register nothing), writers are registrations and the reads of any other text. Both guards are re-entrant on one thread, and a thread that writes may also read; asking to write
// while only reading raises EInvalidOperation (that would wait for itself).
class TNameSpaceReadLock {
 public:
  TNameSpaceReadLock();
  ~TNameSpaceReadLock();
  TNameSpaceReadLock(const TNameSpaceReadLock&) = delete;
  TNameSpaceReadLock& operator=(const TNameSpaceReadLock&) = delete;
};
class TNameSpaceWriteLock {
 public:
  TNameSpaceWriteLock();
  ~TNameSpaceWriteLock();
  TNameSpaceWriteLock(const TNameSpaceWriteLock&) = delete;
  TNameSpaceWriteLock& operator=(const TNameSpaceWriteLock&) = delete;
};

// ---- global components --------------------------------------------------------------------------------------------
// Finders of root components by name ("Form.Comp" references to another root, unique root names). The
// framework registers one that looks in the current session.
using TFindGlobalComponent = TComponent* (*)(std::string_view Name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc);
TComponent* FindGlobalComponent(std::string_view Name);

// ---- data modules ------------------------------------------------------------------------------------------------

class TDataModule;
// Called for every data module created (at the end of CreateNew) and freed; empty by default. Set before
// requests run (the framework's form-list manager replaces them), read from any thread afterwards.
extern std::function<void(TDataModule*)> AddDataModule;
extern std::function<void(TDataModule*)> RemoveDataModule;

class TDataModule : public TComponent {
 public:
  KV_CLASS(TDataModule, TComponent)
  // A data module built without reading any form resource (the platform's CreateNew); OnCreate still fires.
  template <class T>
  static T* CreateNew(TComponent* AOwner) {
    static_assert(std::is_base_of_v<TDataModule, T>, "CreateNew makes data modules");
    static_assert(std::is_same_v<typename T::kvSelf, T>, "the class needs its own KV_CLASS line");
    T* instance = new T();
    instance->FWithoutResource = true;
    ConstructInstance(instance, AOwner, {});
    return instance;
  }
  // Without owner: the handle frees it.
  template <class T>
  static TOwned<T> CreateNew(std::nullptr_t) {
    return TOwned<T>(CreateNew<T>(static_cast<TComponent*>(nullptr)));
  }

  bool OldCreateOrder = false;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  KV_PUBLISHED_VAR(OldCreateOrder)
  KV_PUBLISHED_VAR(OnCreate)
  KV_PUBLISHED_VAR(OnDestroy)

  // Size and offset of the design surface.
  int DesignWidth = 0;
  int DesignHeight = 0;
  int DesignHorizontalOffset = 0;
  int DesignVerticalOffset = 0;

  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Destroy() override;
  void DefineProperties(TFiler& Filer) override;

 protected:
  // CreateNew, then (unless designing, a prototype, made by CreateNew<T> or of class TDataModule itself) the form
  // resources of every class from
  // below TDataModule down to this one, under the name-space write lock; with OldCreateOrder, DoCreate.
  // Raises EResNotFound "Resource %s not found" when a derived class has no resource.
  void Construct() override;
  // The bare module: announces it through AddDataModule (a prototype is not announced).
  virtual void CreateNew();
  // Fire OnCreate / OnDestroy. An exception of OnDestroy is swallowed: freeing must finish.
  virtual void DoCreate();
  virtual void DoDestroy();

 private:
  bool FAnnounced = false;
  bool FWithoutResource = false;
};

}  // namespace korvella
