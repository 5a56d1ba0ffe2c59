// The non-visual page component chain: joining and leaving the container, the free-notifier list, names, the
// extra tag parameters on the tag, the tag hook, and the order in which the parts go when it is freed.
#include "Lib/forms/KVBaseComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Lib/forms/KVBaseHTML40Component.h"
#include "Lib/forms/KVBaseHTMLComponent.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// An object that records the components it is told about, in a shared log.
class TNotifiedObject : public TObject, public IKVFreeNotification {
 public:
  KV_CLASS(TNotifiedObject, TObject)
  TNotifiedObject(std::string AName, std::vector<std::string>* ALog) : FName(std::move(AName)), FLog(ALog) {}
  // Optional hook run after the log entry is written, so a test can change the component's
  // notifier list while notification is still under way.
  std::function<void()> OnFreeing;
  void Freeing(TComponent* AComponent) override {
    // Each entry reads "notifier:component", for example "first:Timer1", so one shared log shows
    // who was told about what, and in which order.
    FLog->push_back(FName + ":" + AComponent->Name());
    if (OnFreeing) OnFreeing();
  }

 private:
  std::string FName;
  // Not owned: each test declares the log before the objects that write to it, so the log outlives
  // them.
  std::vector<std::string>* FLog;
};

// ---- joining the container --------------------------------------------------------------------------------------

// The owner of the component and the container expected to list it.
using TPlacement = std::pair<TComponent*, TTestContainer*>;

// One placement: a label for SCOPED_TRACE and a builder that returns the component's owner and the
// container expected to list it.
struct TPlacementCase {
  const char* Name;
  // Builds the owner of the component under ARoot.
  std::function<TPlacement(TComponent* ARoot)> Place;
};

// In the last two cases the owner chain reaches no TTestContainer, so the container is null and
// the test only checks that making and freeing the component goes through.
const std::vector<TPlacementCase> kPlacements = {
    {"owned by a container",
     [](TComponent* root) {
       auto* form = Make<TTestContainer>(root, "Form1");
       return TPlacement(form, form);
     }},
    {"owned by a frame owned by a container",
     [](TComponent* root) {
       auto* form = Make<TTestContainer>(root, "Form1");
       auto* frame = Make<TFrame>(form, "Frame1");
       return TPlacement(frame, form);
     }},
    {"owned by a frame owned by a plain component",
     [](TComponent* root) {
       // A frame with no container above it: nothing is expected to list the component.
       auto* frame = Make<TFrame>(root, "Frame1");
       return TPlacement(frame, nullptr);
     }},
    {"owned by a plain component",
     [](TComponent* root) { return TPlacement(root, nullptr); }},
};

TEST(KVBaseComponentTest, JoinsTheContainerOfItsOwnerAndLeavesItWhenFreed) {
  // Each case gets a fresh root kept by TFreeList, so everything built under it goes when the
  // iteration ends.
  for (const TPlacementCase& c : kPlacements) {
    SCOPED_TRACE(c.Name);
    TFreeList keep;
    TComponent* root = keep.Keep(Make<TComponent>(nullptr));
    auto [owner, container] = c.Place(root);
    auto* timer = Make<TKVBaseHTML40Component>(owner, "Timer1");
    if (container != nullptr) {
      ASSERT_EQ(container->Listed, std::vector<TComponent*>{timer});
      // The container is the component's single free notifier, besides being on its list.
      EXPECT_EQ(timer->Implementation()->FreeNotifiers(), std::vector<TObject*>{container})
          << "the delegate exists when the container registers itself";
    }
    // Freeing must take the component off the container's list; otherwise the container would keep
    // a pointer to a freed component.
    Free(timer);
    if (container != nullptr) {
      EXPECT_TRUE(container->Listed.empty());
    }
  }
}

// Has no expectation after Free: it passes when freeing the form, which owns the frame and so both
// components, touches no freed component. The count of 2 shows that Timer1 under the frame is
// listed on the form too.
TEST(KVBaseComponentTest, OwnerFreeingEverythingLeavesNothingDangling) {
  // A form owning a frame that owns the component; the form lists the component, and all go together.
  auto* form = Make<TTestContainer>(nullptr, "Form1");
  auto* frame = Make<TFrame>(form, "Frame1");
  Make<TKVBaseHTML40Component>(frame, "Timer1");
  Make<TKVBaseHTML40Component>(form, "Timer2");
  EXPECT_EQ(form->Listed.size(), 2u);
  Free(form);
}

// ---- free notifiers -------------------------------------------------------------------------------------------------

TEST(KVBaseComponentTest, ListsOnlyObjectsThatTakeFreeNotifications) {
  TFreeList keep;
  auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "Timer1"));
  std::vector<std::string> log;
  TNotifiedObject first("first", &log);
  TComponent* plain = keep.Keep(Make<TComponent>(nullptr));

  // A plain TComponent and a null pointer take no free notifications, so both are refused without
  // error and the list stays empty.
  timer->AddFreeNotifier(plain);
  timer->AddFreeNotifier(nullptr);
  EXPECT_TRUE(timer->Implementation()->FreeNotifiers().empty());

  timer->AddFreeNotifier(&first);
  // Removing an object that was never listed changes nothing.
  timer->RemoveFreeNotifier(plain);
  EXPECT_EQ(timer->Implementation()->FreeNotifiers(), std::vector<TObject*>{&first});
  timer->RemoveFreeNotifier(&first);
  // A second removal of the same object is a no-op, not an error.
  timer->RemoveFreeNotifier(&first);
  EXPECT_TRUE(timer->Implementation()->FreeNotifiers().empty());
}

// Adds ("+a") and removals ("-a") of the notifiers a, b and c, and the list they leave, in order.
TEST(KVBaseComponentTest, KeepsTheListInOrderThroughAddsAndRemovals) {
  struct TCase {
    std::vector<std::string> Steps;
    std::string Left;
  };
  // Duplicates are kept: "+a +a -a" leaves "a", so each removal takes one entry. A notifier added
  // again goes to the end: "+a +b -a +a" leaves "ba".
  const std::vector<TCase> cases = {
      {{"+a", "+b", "+c"}, "abc"},
      {{"+a", "+b", "+c", "-a"}, "bc"},
      {{"+a", "+b", "+c", "-b"}, "ac"},
      {{"+a", "+b", "+c", "-c", "-a"}, "b"},
      {{"+a", "+b", "-a", "+a"}, "ba"},
      {{"+a", "+a", "-a"}, "a"},
      {{"+a", "-a", "+b", "+c", "-c"}, "b"},
      {{"+a", "+b", "-a", "-b", "+c"}, "c"},
  };
  for (const TCase& c : cases) {
    std::string trace;
    for (const std::string& step : c.Steps) trace += step + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> log;
    TNotifiedObject a("a", &log), b("b", &log), cc("c", &log);
    TFreeList keep;  // frees the component before the notifiers go
    auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "Timer1"));
    // Maps a step's letter to its notifier; any letter other than a or b gives c.
    const auto notifier = [&](char AName) { return AName == 'a' ? &a : AName == 'b' ? &b : &cc; };
    for (const std::string& step : c.Steps) {
      if (step[0] == '+')
        timer->AddFreeNotifier(notifier(step[1]));
      else
        timer->RemoveFreeNotifier(notifier(step[1]));
    }
    std::string left;
    // Spells the list back as letters; any object that is neither a nor b is written as c.
    for (TObject* o : timer->Implementation()->FreeNotifiers())
      left += o == &a ? 'a' : o == &b ? 'b' : 'c';
    EXPECT_EQ(left, c.Left);
    // Called directly, so the log can be checked while the component still lives; TFreeList frees
    // it only at the end of the iteration.
    timer->Implementation()->DoFreeNotification();
    EXPECT_EQ(log.size(), c.Left.size()) << "each listed notifier is told once";
  }
}

TEST(KVBaseComponentTest, TellsNotifiersInListOrderEvenWhenOneLeavesMeanwhile) {
  TFreeList keep;
  auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "Timer1"));
  std::vector<std::string> log;
  TNotifiedObject first("first", &log), second("second", &log), third("third", &log);
  for (TNotifiedObject* o : {&first, &second, &third}) timer->AddFreeNotifier(o);
  // The first one takes itself and the next off the list while it is told.
  first.OnFreeing = [&] {
    // Second is still told, although it left before its turn, so notification walks the list as it
    // stood when it began. The removals still take effect on the list itself, and telling the
    // notifiers does not empty it.
    timer->RemoveFreeNotifier(&first);
    timer->RemoveFreeNotifier(&second);
  };

  timer->Implementation()->DoFreeNotification();

  EXPECT_EQ(log, (std::vector<std::string>{"first:Timer1", "second:Timer1", "third:Timer1"}));
  EXPECT_EQ(timer->Implementation()->FreeNotifiers(), std::vector<TObject*>{&third});
}

// ---- names, tags and the tag hook ---------------------------------------------------------------------------------

TEST(KVBaseComponentTest, ComponentAndHTMLNamesAreTheUpperCasedName) {
  TFreeList keep;
  // The name is given in lower case to show that both names are upper-cased: "timer1" becomes
  // "TIMER1".
  auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "timer1"));
  EXPECT_EQ(timer->get_ComponentName(), "TIMER1");
  EXPECT_EQ(timer->get_HTMLName(), "TIMER1");
}

TEST(KVBaseComponentTest, MakeHTMLTagAppendsExtraParametersAfterTheRenderersAttributes) {
  TFreeList keep;
  auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "Timer1"));
  TStringList extra;
  // Stored as given: the empty line still counts toward the three entries. In the output it is
  // dropped, the spaces are trimmed, the key is lower-cased, and an entry without "=" is written
  // bare.
  extra.Add("  Data-Role=clock ");
  extra.Add("");
  extra.Add("HIDDEN");
  timer->set_ExtraTagParams(&extra);
  // Clearing the caller's list afterwards shows that set_ExtraTagParams copies the entries rather
  // than keeping the pointer.
  extra.Clear();
  EXPECT_EQ(timer->get_ExtraTagParams()->Count(), 3) << "the component keeps its own copy";

  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
  tag->AddStringParam("ID", "TIMER1");
  EXPECT_EQ(timer->MakeHTMLTag(tag.get()), "<span id=\"TIMER1\" data-role=\"clock\" HIDDEN></span>");

  TKVRenderStream stream;
  // The stream overload appends the tag after what the stream already holds instead of replacing
  // it.
  stream.WriteString("<!-- -->");
  TOwned<TKVHTMLTag> second = TKVHTMLTag::Create("b");
  timer->MakeHTMLTag(second.get(), stream);
  EXPECT_EQ(stream.Extract(), "<!-- --><b data-role=\"clock\" HIDDEN></b>");

  // Null empties the list, but the getter still returns a list, so Count can be read without a
  // null check.
  timer->set_ExtraTagParams(nullptr);
  EXPECT_EQ(timer->get_ExtraTagParams()->Count(), 0);
}

TEST(KVBaseComponentTest, TagHookGetsTheComponentAndItsTag) {
  TFreeList keep;
  auto* timer = keep.Keep(Make<TKVBaseHTML40Component>(nullptr, "Timer1"));
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
  timer->DoHTMLTag(tag.get());  // nothing assigned: nothing happens

  TObject* sender = nullptr;
  // The hook receives the component as sender and may change the tag before it is rendered.
  timer->set_OnHTMLTag([&](TObject* ASender, TKVHTMLTag* ATag) {
    sender = ASender;
    ATag->AddStringParam("class", "hooked");
  });
  timer->DoHTMLTag(tag.get());
  EXPECT_EQ(sender, timer);
  EXPECT_EQ(tag->Render(), "<span class=\"hooked\"></span>");
  EXPECT_TRUE(static_cast<bool>(timer->get_OnHTMLTag()));
}

TEST(KVBaseComponentTest, ExtraTagParamsAndTheHookArePublished) {
  // Looked up in the class's published property table: ExtraTagParams must appear as a string-list
  // property and OnHTMLTag as an event.
  const TPropInfo* params = FindPropInfo(&TKVBaseHTML40Component::StaticClass(), "ExtraTagParams");
  const TPropInfo* hook = FindPropInfo(&TKVBaseHTML40Component::StaticClass(), "OnHTMLTag");
  ASSERT_NE(params, nullptr);
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(params->Kind, pkStrings);
  EXPECT_EQ(hook->Kind, pkEvent);
}

}  // namespace
}  // namespace korvella::test
