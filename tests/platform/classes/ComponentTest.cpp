// The component model: init chain, ownership, names, notifications, state, registry and data modules.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "TestComponents.h"
#include "platform/rtl/Exceptions.h"

namespace korvella::test {
namespace {

// ---- init chain ---------------------------------------------------------------------------------------------------

std::vector<std::string> gChain;

// Logs each step of the init chain and of disposal to the global gChain, so the tests can compare
// the order of the calls.
class TChainBase : public TComponent {
 public:
  KV_CLASS(TChainBase, TComponent)
  int Width = 0;

 protected:
  // The inherited step runs first and the default Width is set after it, so a derived InitControl
  // that calls inherited first already sees Width 100.
  void InitControl() override {
    inherited::InitControl();
    Width = 100;
    gChain.push_back("Base.InitControl");
  }
  void InitDesignTime() override {
    inherited::InitDesignTime();
    gChain.push_back(std::string("Base.InitDesignTime designing=") + (DesignFlag() ? "1" : "0"));
  }
  void Dispose(bool Freeing) override {
    // The line is logged before the inherited Dispose. The owner's own entry therefore comes
    // before those of the components it owns.
    gChain.push_back("Base.Dispose " + Name());
    inherited::Dispose(Freeing);
  }
};

class TChainDerived : public TChainBase {
 public:
  KV_CLASS(TChainDerived, TChainBase)
  int Height = 0;
  void AfterConstruction() override {
    inherited::AfterConstruction();
    gChain.push_back("AfterConstruction");
  }

 protected:
  // Calling inherited first gives Width = 100, so Height = 100 / 2 = 50.
  void InitControl() override {
    inherited::InitControl();
    gChain.push_back("Derived.InitControl sees Width=" + std::to_string(Width));
    Height = Width / 2;
  }
};

// gChain is global and shared by every test, so it is emptied before each test.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { gChain.clear(); }
};

TEST_F(ComponentTest, FactoryRunsInitChainInOrderAndOverrideSeesBaseDefaults) {
  auto c = TComponent::Create<TChainDerived>();
  EXPECT_EQ(c->Height, 50);
  // The expected order is both InitControl steps, base then derived, then InitDesignTime, and
  // AfterConstruction last of all.
  EXPECT_EQ(gChain, (std::vector<std::string>{"Base.InitControl", "Derived.InitControl sees Width=100",
                                               "Base.InitDesignTime designing=0", "AfterConstruction"}));
  c.reset();
}

TEST_F(ComponentTest, DesignFlagIsRecordedFromADesigningOwner) {
  auto owner = TComponent::Create<TComponent>();
  owner->SetDesigning(true);
  // The owner is designing before the component is made, so the flag is taken from the owner
  // during construction. gChain[2], the InitDesignTime entry, shows designing=1.
  auto* c = TComponent::Create<TChainDerived>(owner.get());
  EXPECT_TRUE(c->DesignFlag());
  EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
  EXPECT_EQ(gChain[2], "Base.InitDesignTime designing=1");
}

TEST_F(ComponentTest, CreateComponentByClassRunsTheSameChainAndRefusesNonComponents) {
  // Building by class metadata runs the same four init steps as Create<T>, which is why
  // gChain.size() is 4.
  TOwned<TComponent> c(TComponent::CreateComponent(&TChainDerived::StaticClass(), nullptr));
  EXPECT_EQ(c->ClassName(), "TChainDerived");
  EXPECT_EQ(gChain.size(), 4u);
  // A class that is not a component, or a null class, raises EComponentError.
  EXPECT_THROW(TComponent::CreateComponent(&TTestFont::StaticClass(), nullptr), EComponentError);
  EXPECT_THROW(TComponent::CreateComponent(nullptr, nullptr), EComponentError);
}

TEST_F(ComponentTest, FailedConstructionLeavesTheOwnerAndFreesTheInstance) {
  auto owner = TComponent::Create<TComponent>();
  // The live count is taken before the failing construction. It must be the same afterwards, and
  // the owner must hold nothing, so no half-built instance is left owned or alive.
  const int live = gLiveControls;
  EXPECT_THROW(TComponent::Create<TTestBroken>(owner.get()), EComponentError);
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(gLiveControls, live);
}

// ---- ownership ------------------------------------------------------------------------------------------------------

TEST_F(ComponentTest, OwnerFreesOwnedComponentsLastFirstAfterDisposingItself) {
  auto owner = TComponent::Create<TChainBase>();
  owner->SetName("Owner");
  for (const char* name : {"A", "B", "C"}) TComponent::Create<TChainBase>(owner.get())->SetName(name);
  // Cleared after the four components are built, so only the Dispose lines from the teardown are
  // compared.
  gChain.clear();
  owner.reset();
  // The owner disposes itself first, then frees what it owns from last to first: C, B, A, the
  // reverse of the order they were created in.
  EXPECT_EQ(gChain, (std::vector<std::string>{"Base.Dispose Owner", "Base.Dispose C", "Base.Dispose B",
                                               "Base.Dispose A"}));
}

TEST_F(ComponentTest, FreedComponentLeavesItsOwnerAndClearsThePublishedField) {
  auto form = TComponent::Create<TTestForm>();
  auto* button = TComponent::Create<TTestControl>(form.get());
  button->SetName("OkButton");
  // Naming the control "OkButton" fills the form's published field of that name. FindComponent
  // then finds it with the name in any case.
  ASSERT_EQ(form->OkButton, button);
  EXPECT_EQ(form->FindComponent("okbutton"), button);

  // Freeing the button removes it from the owner, clears the published field and drops the name
  // from lookup.
  Free(button);
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->OkButton, nullptr);
  EXPECT_EQ(form->FindComponent("OkButton"), nullptr);
}

TEST_F(ComponentTest, RenamingMovesThePublishedField) {
  auto form = TComponent::Create<TTestForm>();
  auto* c = TComponent::Create<TTestControl>(form.get());
  c->SetName("OkButton");
  // A rename empties the field for the old name and fills the field for the new one.
  c->SetName("NameEdit");
  EXPECT_EQ(form->OkButton, nullptr);
  EXPECT_EQ(form->NameEdit, c);
}

TEST_F(ComponentTest, AFieldOfAnotherClassRefusesTheName) {
  auto form = TComponent::Create<TTestForm>();
  auto* label = TComponent::Create<TTestLabel>(form.get());
  // OkButton is a field of another class than TTestLabel, so the name is refused. The label keeps
  // its empty name and the field stays null.
  EXPECT_THROW(label->SetName("OkButton"), EComponentError);
  EXPECT_EQ(label->Name(), "");
  EXPECT_EQ(form->OkButton, nullptr);
}

TEST_F(ComponentTest, InsertAndRemoveMoveBetweenOwners) {
  auto first = TComponent::Create<TComponent>();
  auto second = TComponent::Create<TComponent>();
  auto* c = TComponent::Create<TComponent>(first.get());
  // InsertComponent takes the component from its first owner; it does not share it with both.
  second->InsertComponent(c);
  EXPECT_EQ(c->Owner(), second.get());
  EXPECT_EQ(first->ComponentCount(), 0);
  EXPECT_EQ(c->ComponentIndex(), 0);
  second->RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  // After RemoveComponent no owner will free c, so the test frees it itself.
  Free(c);
}

TEST_F(ComponentTest, ComponentsOutsideTheListRaiseListErrors) {
  auto owner = TComponent::Create<TComponent>();
  TComponent::Create<TComponent>(owner.get());
  // With one owned component, only index 0 is valid. Both 1 and -1 raise EListError.
  EXPECT_NO_THROW(owner->Components(0));
  EXPECT_THROW(owner->Components(1), EListError);
  EXPECT_THROW(owner->Components(-1), EListError);
}

// ---- names ------------------------------------------------------------------------------------------------------------

TEST_F(ComponentTest, NamesMustBeIdentifiers) {
  struct TCase {
    const char* Name;
    bool Valid;
  };
  // The empty name is valid. A leading digit, a space, a dot, a dash and a non-ASCII letter are
  // all refused.
  const TCase cases[] = {{"Button1", true}, {"_x", true},   {"a_b_9", true}, {"", true},
                         {"1abc", false},   {"a b", false}, {"a.b", false},  {"a-b", false},
                         {"é", false}};
  for (const TCase& c : cases) {
    auto component = TComponent::Create<TComponent>();
    if (c.Valid) {
      EXPECT_NO_THROW(component->SetName(c.Name)) << c.Name;
    } else {
      try {
        component->SetName(c.Name);
        ADD_FAILURE() << c.Name;
      } catch (const EComponentError& e) {
        // The refusal quotes the name exactly as given.
        EXPECT_EQ(e.Message, std::string("'") + c.Name + "' is not a valid component name");
      }
    }
  }
}

TEST_F(ComponentTest, DuplicateNamesAreRefusedIgnoringCaseButARenameOfTheSameNameIsFine) {
  auto owner = TComponent::Create<TComponent>();
  auto* a = TComponent::Create<TComponent>(owner.get());
  a->SetName("Edit1");
  auto* b = TComponent::Create<TComponent>(owner.get());
  try {
    // Names are compared ignoring case, so "EDIT1" clashes with "Edit1" held by a sibling.
    b->SetName("EDIT1");
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message, "A component named EDIT1 already exists");
  }
  // A component that takes its own name in another case is not treated as a duplicate.
  EXPECT_NO_THROW(a->SetName("EDIT1"));
  EXPECT_EQ(owner->FindComponent("edit1"), a);
}

// An owner of many components finds them by name another way than an owner of a few (and one of a dozen in a third
// way): all must answer alike through renames, a rename that changes only the case, frees and reused names.
TEST_F(ComponentTest, OwnersOfFewAndOfManyComponentsFindThemByNameAlike) {
  // 3, 12 and 300 components, so each of the three lookup schemes named in the comment above is
  // exercised.
  for (const int count : {3, 12, 300}) {
    SCOPED_TRACE(count);
    auto owner = TComponent::Create<TComponent>();
    std::vector<TComponent*> owned;
    for (int i = 0; i < count; ++i) {
      owned.push_back(TComponent::Create<TComponent>(owner.get()));
      owned.back()->SetName("Item" + std::to_string(i));
    }
    TComponent* second = owned[1];
    TComponent* last = owned.back();
    EXPECT_EQ(owner->FindComponent("ITEM1"), second);
    // The names run from Item0 to Item{count-1}, so "Item" + count is one past the last and must
    // not be found.
    EXPECT_EQ(owner->FindComponent("Item" + std::to_string(count)), nullptr);

    second->SetName("Moved");
    EXPECT_EQ(owner->FindComponent("item1"), nullptr) << "the old name is gone";
    EXPECT_EQ(owner->FindComponent("MOVED"), second);
    second->SetName("MOVED");
    EXPECT_EQ(owner->FindComponent("moved"), second) << "a rename of the case only";
    // "moved" is now held by second, case aside, so owned[0] cannot take it.
    EXPECT_THROW(owned[0]->SetName("moved"), EComponentError);

    // The name is copied first because last dangles once it is freed.
    const std::string lastName = last->Name();
    Free(last);
    EXPECT_EQ(owner->FindComponent(lastName), nullptr);
    auto* reused = TComponent::Create<TComponent>(owner.get());
    reused->SetName(lastName);
    EXPECT_EQ(owner->FindComponent(lastName), reused);
    second->SetName("");
    EXPECT_EQ(owner->FindComponent("Moved"), nullptr);
    // second now has the empty name, yet looking up "" still finds nothing.
    EXPECT_EQ(owner->FindComponent(""), nullptr);

    // Taken over by another owner: found there under its name in any case, and no longer here.
    auto other = TComponent::Create<TComponent>();
    // owned[0] moves to other with its name "Item0". other then finds it and refuses that name to
    // its own new component.
    other->InsertComponent(owned[0]);
    EXPECT_EQ(other->FindComponent("ITEM0"), owned[0]);
    EXPECT_EQ(owner->FindComponent("Item0"), nullptr);
    EXPECT_THROW(TComponent::Create<TComponent>(other.get())->SetName("item0"), EComponentError);
  }
}

// A name also reaches an owner with the component that holds it: taken over, or named before its owner had many, it
// is found and refused as a duplicate like one set while owned, whatever the owner kept while it grew.
TEST_F(ComponentTest, NamesArrivingWithTheirComponentAreFoundAndRefusedAsDuplicates) {
  struct TCase {
    int Before;  // components the owner has when the newcomer arrives
    int After;   // components it gets after the newcomer
  };
  // Before and After cover a newcomer that arrives while its owner is small, one that arrives and
  // then sees the owner grow past 20, and one that arrives at an owner that is already large.
  for (const TCase c : {TCase{2, 0}, TCase{2, 20}, TCase{20, 0}, TCase{200, 0}}) {
    SCOPED_TRACE(std::to_string(c.Before) + "+" + std::to_string(c.After));
    auto owner = TComponent::Create<TComponent>();
    for (int i = 0; i < c.Before; ++i) TComponent::Create<TComponent>(owner.get())->SetName("Field" + std::to_string(i));
    auto elsewhere = TComponent::Create<TComponent>();
    auto* newcomer = TComponent::Create<TComponent>(elsewhere.get());
    newcomer->SetName("Newcomer");
    owner->InsertComponent(newcomer);
    for (int i = 0; i < c.After; ++i) TComponent::Create<TComponent>(owner.get())->SetName("Later" + std::to_string(i));

    EXPECT_EQ(owner->FindComponent("NEWCOMER"), newcomer);
    // field0 is the first component the owner made, so it must be Components(0).
    EXPECT_EQ(owner->FindComponent("field0"), c.Before > 0 ? owner->Components(0) : nullptr);
    auto* rival = TComponent::Create<TComponent>(owner.get());
    EXPECT_THROW(rival->SetName("newComer"), EComponentError);
    EXPECT_THROW(rival->SetName("FIELD1"), EComponentError);
    // The Field names run only up to Before - 1, so "Field" + Before is still free.
    EXPECT_NO_THROW(rival->SetName("Field" + std::to_string(c.Before)));
    // An unnamed newcomer named while owned is found too.
    auto* unnamed = TComponent::Create<TComponent>(elsewhere.get());
    owner->InsertComponent(unnamed);
    unnamed->SetName("Renamed");
    EXPECT_EQ(owner->FindComponent("renamed"), unnamed);
    EXPECT_THROW(newcomer->SetName("RENAMED"), EComponentError);
  }
}

// ---- notifications -------------------------------------------------------------------------------------------------

class TWatcher : public TComponent {
 public:
  // Records every notification it gets, then passes it on to the inherited handler.
  KV_CLASS(TWatcher, TComponent)
  std::vector<std::pair<TComponent*, TOperation>> Seen;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    Seen.emplace_back(AComponent, Operation);
    inherited::Notification(AComponent, Operation);
  }
};

TEST_F(ComponentTest, OwnerAndSiblingsAreToldOfInsertAndRemove) {
  auto owner = TComponent::Create<TWatcher>();
  auto* sibling = TComponent::Create<TWatcher>(owner.get());
  auto* c = TComponent::Create<TComponent>(owner.get());
  Free(c);
  using TSeen = std::vector<std::pair<TComponent*, TOperation>>;
  // The sibling was created before c, so it hears of c's insertion and removal as well as of its
  // own insertion.
  EXPECT_EQ(owner->Seen, (TSeen{{sibling, opInsert}, {c, opInsert}, {c, opRemove}}));
  // A component inserted into an owner hears of its own insertion too.
  EXPECT_EQ(sibling->Seen, (TSeen{{sibling, opInsert}, {c, opInsert}, {c, opRemove}}));
}

// An owner tells only the components that hear of siblings; those must all still be told: a class that handles the
// news, a class holding a published reference (cleared) and one that passes the news on to what it owns.
TEST_F(ComponentTest, EveryComponentThatHearsOfSiblingsIsToldOfAFreedOne) {
  auto owner = TComponent::Create<TComponent>();
  // holder points at target through its Buddy field. middle has no handler of its own but owns
  // nested. Freeing target must clear Buddy and also reach nested through middle.
  auto* holder = TComponent::Create<TTestControl>(owner.get());
  auto* middle = TComponent::Create<TComponent>(owner.get());
  auto* nested = TComponent::Create<TWatcher>(middle);
  auto* target = TComponent::Create<TTestControl>(owner.get());
  holder->Buddy = target;
  Free(target);
  EXPECT_EQ(holder->Buddy, nullptr);
  EXPECT_EQ(nested->Seen.back(), std::make_pair(static_cast<TComponent*>(target), opRemove));
  EXPECT_TRUE(TWatcher::StaticClass().HearsSiblings);
  // The class flag is set for TWatcher, which overrides Notification, and not for TComponent
  // itself.
  EXPECT_FALSE(TComponent::StaticClass().HearsSiblings);
}

// A class whose handler acts on removals alone, and one below it that handles every news again.
class TRemovalsOnly : public TComponent {
 public:
  KV_CLASS(TRemovalsOnly, TComponent)
  KV_NOTIFIED_OF_REMOVALS
  std::vector<std::pair<TComponent*, TOperation>> Seen;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    Seen.emplace_back(AComponent, Operation);
    inherited::Notification(AComponent, Operation);
  }
};
class TBelowRemovalsOnly : public TRemovalsOnly {
 public:
  // It overrides Notification again, so the test expects it to hear of insertions even though its
  // base opted out.
  KV_CLASS(TBelowRemovalsOnly, TRemovalsOnly)
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
  }
};

// News of an insertion skip the components that act on removals alone, and still reach every other that may act on
// them: a class that handles them again below such a class, a component that asked to hear everything, and a
// watcher owned by a sibling. Removals reach them all.
TEST_F(ComponentTest, InsertNewsReachOnlyTheComponentsThatMayActOnThem) {
  using TSeen = std::vector<std::pair<TComponent*, TOperation>>;
  struct TCase {
    const char* Name;
    std::function<TSeen*(TComponent*)> Listener;  // made in the owner given
    bool ToldOfInserts;
  };
  const TCase cases[] = {
      {"acts on removals alone", [](TComponent* o) { return &TComponent::Create<TRemovalsOnly>(o)->Seen; }, false},
      {"handles them again", [](TComponent* o) { return &TComponent::Create<TBelowRemovalsOnly>(o)->Seen; }, true},
      {"asked to hear everything",
       [](TComponent* o) {
         auto* listener = TComponent::Create<TRemovalsOnly>(o);
         // A TRemovalsOnly instance that asks to hear siblings; the test expects it to be told of
         // insertions too.
         listener->HearSiblings();
         return &listener->Seen;
       },
       true},
      {"owned by a sibling",
       [](TComponent* o) { return &TComponent::Create<TWatcher>(TComponent::Create<TComponent>(o))->Seen; }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto owner = TComponent::Create<TComponent>();
    // Making the listener may already have recorded news, such as its own insertion. Clearing
    // leaves only the news about added.
    TSeen* seen = c.Listener(owner.get());
    seen->clear();
    auto* added = TComponent::Create<TComponent>(owner.get());
    Free(added);
    // Every listener hears of the removal. Only the ones marked ToldOfInserts also hear of the
    // insertion first.
    const TSeen told = c.ToldOfInserts ? TSeen{{added, opInsert}, {added, opRemove}} : TSeen{{added, opRemove}};
    EXPECT_EQ(*seen, told);
  }
  EXPECT_FALSE(TRemovalsOnly::StaticClass().HearsInserts);
  EXPECT_TRUE(TRemovalsOnly::StaticClass().HearsSiblings);
}

TEST_F(ComponentTest, FreeNotificationClearsAReferenceToAComponentOfAnotherOwner) {
  auto left = TComponent::Create<TComponent>();
  auto right = TComponent::Create<TComponent>();
  auto* holder = TComponent::Create<TTestControl>(left.get());
  auto* target = TComponent::Create<TTestControl>(right.get());
  holder->Buddy = target;
  // The two components have different owners, so they are not siblings. Only this explicit link
  // gets holder told, and its Buddy cleared, when target is freed.
  holder->FreeNotification(target);
  Free(target);
  EXPECT_EQ(holder->Buddy, nullptr);
}

TEST_F(ComponentTest, RemoveFreeNotificationStopsTheNotice) {
  auto watcher = TComponent::Create<TWatcher>();
  auto target = TComponent::Create<TComponent>();
  watcher->FreeNotification(target.get());
  // Unlinking before the target is freed means the watcher is told nothing.
  watcher->RemoveFreeNotification(target.get());
  target.reset();
  EXPECT_TRUE(watcher->Seen.empty());
}

// A component with many notification partners keeps them another way than one with a few: in both, a partner whose
// link was removed is not told, the others are told once each, and a partner freed first is not touched.
TEST_F(ComponentTest, ComponentsWithFewAndManyPartnersTellThemAlike) {
  for (const int count : {3, 300}) {
    SCOPED_TRACE(count);
    auto target = TComponent::Create<TComponent>();
    std::vector<TOwned<TWatcher>> watchers;
    for (int i = 0; i < count; ++i) {
      watchers.push_back(TComponent::Create<TWatcher>());
      watchers.back()->FreeNotification(target.get());
      // Linking to the same target twice must still give a single notice.
      watchers.back()->FreeNotification(target.get());  // asked twice: still told once
    }
    watchers[1]->RemoveFreeNotification(target.get());
    // Watcher 0 is freed while still linked. Freeing the target afterwards must not touch it.
    watchers[0].reset();
    target.reset();
    for (int i = 1; i < count; ++i) {
      // Watcher 1 unlinked itself and is told nothing. Every watcher from 2 up is told exactly
      // once.
      const std::size_t told = i == 1 ? 0 : 1;
      EXPECT_EQ(watchers[static_cast<std::size_t>(i)]->Seen.size(), told) << "watcher " << i;
    }
  }
}

TEST_F(ComponentTest, AWatcherFreedFirstIsNotToldLater) {
  auto watcher = TComponent::Create<TWatcher>();
  auto target = TComponent::Create<TComponent>();
  watcher->FreeNotification(target.get());
  watcher.reset();
  target.reset();  // would touch the freed watcher if the link had survived
  // There is no assertion. The check is that freeing the target does not reach the already freed
  // watcher.
  SUCCEED();
}

TEST_F(ComponentTest, DeleteWithoutFreeStillDetachesFromOwnerAndWatchers) {
  auto owner = TComponent::Create<TWatcher>();
  std::unique_ptr<TComponent> plain(TComponent::Create<TComponent>(owner.get()));
  TComponent* raw = plain.get();
  // The component is destroyed with plain delete rather than Free. It must still leave its owner,
  // and the owner must be told opRemove.
  plain.reset();
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(owner->Seen.back(), std::make_pair(raw, opRemove));
}

// ---- state ---------------------------------------------------------------------------------------------------------------

class TStateProbe : public TComponent {
 public:
  KV_CLASS(TStateProbe, TComponent)
  TComponentState* Out = nullptr;

 protected:
  // Copies the state as it stands when Dispose starts into the caller's variable.
  void Dispose(bool Freeing) override {
    if (Out != nullptr) *Out = ComponentState();
    inherited::Dispose(Freeing);
  }
};

TEST_F(ComponentTest, DestroyingIsSetOnTheComponentAndWhatItOwnsBeforeDispose) {
  TComponentState ownerState;
  TComponentState childState;
  auto owner = TComponent::Create<TStateProbe>();
  auto* child = TComponent::Create<TStateProbe>(owner.get());
  owner->Out = &ownerState;
  child->Out = &childState;
  // Freeing the owner must have set csDestroying on the child as well, before either Dispose runs.
  owner.reset();
  EXPECT_TRUE(ownerState.Contains(csDestroying));
  EXPECT_TRUE(childState.Contains(csDestroying));
}

TEST_F(ComponentTest, LoadedClearsLoading) {
  // The third argument gives the initial state. Loaded is what removes csLoading.
  TOwned<TComponent> c(TComponent::CreateComponent(&TComponent::StaticClass(), nullptr, {csLoading}));
  EXPECT_TRUE(c->ComponentState().Contains(csLoading));
  c->Loaded();
  EXPECT_FALSE(c->ComponentState().Contains(csLoading));
}

// ---- registry and name space -------------------------------------------------------------------------------------

TEST_F(ComponentTest, ClassesAreFoundByNameIgnoringCaseOnlyWhileRegistered) {
  RegisterClasses({&TChainBase::StaticClass(), &TChainDerived::StaticClass()});
  // Registering the same class a second time changes nothing and raises nothing.
  RegisterClass(&TChainBase::StaticClass());  // again: nothing changes
  // Lookups by name ignore case.
  EXPECT_EQ(FindClass("tchainderived"), &TChainDerived::StaticClass());
  EXPECT_TRUE(GetClass("TCHAINBASE")->InheritsFrom(&TComponent::StaticClass()));
  EXPECT_TRUE(TChainDerived::StaticClass().InheritsFrom(&TChainBase::StaticClass()));
  EXPECT_FALSE(TChainBase::StaticClass().InheritsFrom(&TChainDerived::StaticClass()));
  UnRegisterClass(&TChainBase::StaticClass());
  UnRegisterClass(&TChainDerived::StaticClass());
  // Once unregistered, GetClass answers null, while FindClass raises EClassNotFound with the
  // message checked below.
  EXPECT_EQ(GetClass("TChainBase"), nullptr);
  try {
    FindClass("TChainBase");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message, "Class TChainBase not found");
  }
}

namespace other {
// Same class name as the TChainBase above, but a different class.
class TChainBase : public TComponent {
 public:
  KV_CLASS(TChainBase, TComponent)
};
}  // namespace other

TEST_F(ComponentTest, AnotherClassUnderATakenNameIsRefused) {
  RegisterClass(&TChainBase::StaticClass());
  // The second registration raises EFilerError, and the class first registered under the name
  // keeps it.
  EXPECT_THROW(RegisterClass(&other::TChainBase::StaticClass()), EFilerError);
  EXPECT_EQ(GetClass("TChainBase"), &TChainBase::StaticClass());
  // The registry is global and outlives the test, so the class is unregistered to leave it as it
  // was.
  UnRegisterClass(&TChainBase::StaticClass());
}

TEST_F(ComponentTest, NameSpaceLocksNestOnOneThreadAndAReaderCannotBecomeAWriter) {
  {
    TNameSpaceWriteLock write;
    // Write locks nest on one thread, and a read lock may be taken inside them without blocking.
    TNameSpaceWriteLock again;
    TNameSpaceReadLock read;
    EXPECT_EQ(GetClass("TComponent"), nullptr);  // a look-up inside a load does not wait for itself
  }
  TNameSpaceReadLock read;
  // Outside any write lock, a thread holding a read lock that asks for a write lock gets
  // EInvalidOperation.
  EXPECT_THROW(TNameSpaceWriteLock(), EInvalidOperation);
}

TEST_F(ComponentTest, AWriterExcludesReadersOfOtherThreads) {
  std::atomic<bool> read{false};
  std::thread reader;
  {
    TNameSpaceWriteLock write;
    // The reader's GetClass must block while this thread holds the write lock. It finishes only
    // after the scope ends, and join then waits for it.
    reader = std::thread([&] {
      GetClass("TComponent");
      read = true;
    });
    // The pause gives the reader time to reach GetClass; read must still be false afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(read.load());
  }
  reader.join();
  EXPECT_TRUE(read.load());
}

// ---- data modules ---------------------------------------------------------------------------------------------------

class TResourcelessModule : public TDataModule {
 public:
  KV_CLASS(TResourcelessModule, TDataModule)
};

class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are global, so each test installs ones that log to its own fixture.
    AddDataModule = [this](TDataModule* m) { Log.push_back("add " + m->ClassName()); };
    RemoveDataModule = [this](TDataModule* m) { Log.push_back("remove " + m->ClassName()); };
  }
  void TearDown() override {
    // Reset so that no later test calls into the Log of a fixture that has been destroyed.
    AddDataModule = nullptr;
    RemoveDataModule = nullptr;
  }
  std::vector<std::string> Log;
};

TEST_F(DataModuleTest, HooksSeeCreationAndDestruction) {
  auto module = TComponent::Create<TDataModule>();
  module->OnDestroy = [this](TObject*) { Log.push_back("OnDestroy"); };
  module.reset();
  // The add hook runs at creation, and on free OnDestroy runs before the remove hook.
  EXPECT_EQ(Log, (std::vector<std::string>{"add TDataModule", "OnDestroy", "remove TDataModule"}));
}

TEST_F(DataModuleTest, ADerivedModuleWithoutResourceIsRefusedAndLeavesTheHooksBalanced) {
  try {
    TComponent::Create<TResourcelessModule>(nullptr);
    ADD_FAILURE();
  } catch (const EResNotFound& e) {
    // A derived module without its resource raises EResNotFound during construction.
    EXPECT_EQ(e.Message, "Resource TResourcelessModule not found");
  }
  // The remove hook still runs after the failed construction, so each add is matched by a remove.
  EXPECT_EQ(Log, (std::vector<std::string>{"add TResourcelessModule", "remove TResourcelessModule"}));
}

TEST_F(DataModuleTest, CreateNewBuildsADerivedModuleWithoutItsResource) {
  // CreateNew builds the derived module without looking for its resource, so it does not throw.
  auto module = TDataModule::CreateNew<TResourcelessModule>(nullptr);
  module.reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"add TResourcelessModule", "remove TResourcelessModule"}));
}

TEST_F(DataModuleTest, AModuleBeingDesignedReadsNoResource) {
  auto designer = TComponent::Create<TComponent>();
  designer->SetDesigning(true);
  // Made under a designing owner, the same resourceless module is built without error.
  auto* module = TComponent::Create<TResourcelessModule>(designer.get());
  EXPECT_TRUE(module->ComponentState().Contains(csDesigning));
}

// Collects the messages of failures reported during teardown; RecordSwallowed appends each one.
std::vector<std::string> gSwallowed;
void RecordSwallowed(const std::string& AText) { gSwallowed.push_back(AText); }

// A component whose teardown fails at every step it can.
class TFailingTeardown : public TComponent {
 public:
  // Every teardown step it overrides throws: BeforeDestruction after its inherited step, and
  // Dispose at once.
  KV_CLASS(TFailingTeardown, TComponent)
  void BeforeDestruction() override {
    inherited::BeforeDestruction();
    throw std::runtime_error("before");
  }

 protected:
  void Dispose(bool) override { throw Exception("dispose"); }
};

TEST_F(DataModuleTest, AnOnDestroyFailureDoesNotStopTheFreeAndIsReported) {
  gSwallowed.clear();
  // Routes the reports into gSwallowed. It is reset to null after use so that later tests do not
  // record into it.
  SetSwallowedFailureProc(&RecordSwallowed);
  auto module = TComponent::Create<TDataModule>();
  module->OnDestroy = [](TObject*) { throw Exception("late failure"); };
  module.reset();
  // OnDestroy threw, yet the free went on to call the remove hook.
  EXPECT_EQ(Log.back(), "remove TDataModule");
  auto failing = TComponent::Create<TFailingTeardown>();
  failing.reset();
  SetSwallowedFailureProc(nullptr);
  // An Exception is reported with an "Exception: " prefix, while a std::runtime_error is reported
  // with its text alone. The step that failed is named in parentheses.
  EXPECT_EQ(gSwallowed, (std::vector<std::string>{"OnDestroy of TDataModule: Exception: late failure",
                                                  "Freeing TFailingTeardown (BeforeDestruction): before",
                                                  "Freeing TFailingTeardown (Destroy): Exception: dispose"}));
}

}  // namespace
}  // namespace korvella::test
