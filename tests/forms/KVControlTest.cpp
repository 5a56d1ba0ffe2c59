// The control-library base: which changes mark a control for the next asynchronous update, the friendly name,
// submit parameter, posted values, focus requests, input and submit answers, style options, the free
// notifications when it goes, and the published defaults.
#include "Lib/forms/KVControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {
namespace {

// ---- refresh flag ---------------------------------------------------------------------------------------------------

struct TRefreshCase {
  // Label passed to SCOPED_TRACE, so a failing row names the change that was made.
  const char* Change;
  // Applied to a fresh control named Edit1 whose refresh flag was cleared first; it acts only
  // through the control it is handed.
  std::function<void(TTestEdit*)> Do;
  // Whether the change must set the refresh flag; false rows check that setting a value the
  // control already had, or a property that does not change what is shown, leaves it clear.
  bool Marks;
};

// The "as it was" rows rely on the control's starting values: bounds (0, 0, 24, 24), visible,
// editable, UseFrame off and SubmitOnAsyncEvent on, so setting them again must not mark it.
const std::vector<TRefreshCase> kRefreshCases = {
    {"Invalidate", [](TTestEdit* c) { c->Invalidate(); }, true},
    {"RepaintControl", [](TTestEdit* c) { c->RepaintControl(); }, true},
    {"new text", [](TTestEdit* c) { c->SetText("changed"); }, true},
    {"same text", [](TTestEdit* c) { c->SetText(c->Text()); }, false},
    {"colour", [](TTestEdit* c) { c->set_WebColor(clRed); }, true},
    {"font size", [](TTestEdit* c) { c->get_WebFont()->SetSize(30); }, true},
    {"font read for rendering", [](TTestEdit* c) { (void)c->ReadWebFont().FontToStringStyle(brGecko); }, false},
    {"extra tag parameter", [](TTestEdit* c) { c->get_ExtraTagParams()->Add("data-x=1"); }, true},
    {"Editable off", [](TTestEdit* c) { c->set_Editable(false); }, true},
    {"Editable as it was", [](TTestEdit* c) { c->set_Editable(true); }, false},
    {"hidden", [](TTestEdit* c) { c->set_Visible(false); }, true},
    {"Visible as it was", [](TTestEdit* c) { c->set_Visible(true); }, false},
    {"moved", [](TTestEdit* c) { c->SetBounds(1, 0, 24, 24); }, true},
    {"resized", [](TTestEdit* c) { c->SetBounds(0, 0, 24, 25); }, true},
    {"bounds as they were", [](TTestEdit* c) { c->SetBounds(0, 0, 24, 24); }, false},
    {"UseFrame on", [](TTestEdit* c) { c->set_UseFrame(true); }, true},
    {"UseFrame as it was", [](TTestEdit* c) { c->set_UseFrame(false); }, false},
    {"SubmitOnAsyncEvent off", [](TTestEdit* c) { c->set_SubmitOnAsyncEvent(false); }, true},
    {"SubmitOnAsyncEvent as it was", [](TTestEdit* c) { c->set_SubmitOnAsyncEvent(true); }, false},
    // The last RenderSize given starts false although the style options start with it on.
    {"RenderSize first given", [](TTestEdit* c) { c->set_RenderSize(true); }, true},
    {"RenderSize off", [](TTestEdit* c) { c->set_RenderSize(false); }, true},
    {"RenderSize on twice",
     [](TTestEdit* c) {
       // This first call marks the control, because the last RenderSize given starts false;
       // clearing the flag in between isolates the second call, which must leave it clear.
       c->set_RenderSize(true);
       c->set_DoRefreshControl(false);
       c->set_RenderSize(true);
     },
     false},
    {"style options",
     [](TTestEdit* c) {
       // RenderFont is turned off so these options differ from the control's own and the set
       // counts as a change.
       TKVStyleRenderOptions options;
       options.RenderFont = false;
       c->set_StyleRenderOptions(&options);
     },
     true},
    {"its own style options", [](TTestEdit* c) { c->set_StyleRenderOptions(c->get_StyleRenderOptions()); }, false},
    {"ZIndex", [](TTestEdit* c) { c->set_ZIndex(5); }, false},
    {"Css", [](TTestEdit* c) { c->set_Css("big"); }, false},
    {"SkinId", [](TTestEdit* c) { c->set_SkinId("dark"); }, false},
    {"Clip", [](TTestEdit* c) { c->set_Clip(true); }, false},
    {"cursor", [](TTestEdit* c) { c->set_WebCursor(crText); }, false},
    {"script events",
     [](TTestEdit* c) {
       // The row expects a control with a script event set to stay unmarked.
       const TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(c);
       events->SetItemByEvent("onClick", "x();");
       c->set_ScriptEvents(events.get());
     },
     false},
};

// Each row builds its own control under its own TFreeList, so one row's change cannot leak into
// the next; the control is freed at the end of each loop pass.
TEST(KVRefreshFlagTest, ChangesOfWhatTheControlShowsMarkItAndNothingElseDoes) {
  for (const TRefreshCase& c : kRefreshCases) {
    SCOPED_TRACE(c.Change);
    TFreeList keep;
    auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
    // Whatever construction set is discarded, so the row sees only what its own change does.
    edit->set_DoRefreshControl(false);
    c.Do(edit);
    // Both the stored flag and RequiresRefresh are checked, so the query must agree with the flag
    // in every row.
    EXPECT_EQ(edit->get_DoRefreshControl(), c.Marks);
    EXPECT_EQ(edit->RequiresRefresh(), c.Marks);
  }
}

TEST(KVRefreshFlagTest, RenderSizeFollowsTheStyleOptions) {
  TFreeList keep;
  auto* fresh = keep.Keep(Make<TTestEdit>(nullptr, "Edit0"));
  // On a fresh control a first RenderSize of false is taken and written into the style options
  // too, as the next line checks.
  fresh->set_RenderSize(false);
  EXPECT_FALSE(fresh->get_RenderSize()) << "a first RenderSize = False is taken (as the form resource gives it)";
  EXPECT_FALSE(fresh->get_StyleRenderOptions()->RenderSize);

  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  // A second control, not given RenderSize, reads it from the style options, which start with it
  // on.
  EXPECT_TRUE(edit->get_RenderSize());
  TKVStyleRenderOptions options;
  options.RenderSize = false;
  options.RenderZIndex = false;
  // The options given replace the control's: RenderSize off comes back through get_RenderSize, so
  // the property and the options hold one value.
  edit->set_StyleRenderOptions(&options);
  EXPECT_FALSE(edit->get_RenderSize());
  EXPECT_FALSE(edit->get_StyleRenderOptions()->RenderZIndex);
  // The control keeps its own copy, so the caller's options object may go out of scope after the
  // call.
  EXPECT_NE(edit->get_StyleRenderOptions(), &options) << "the control keeps a copy";
}

// ---- creation, names, submit ----------------------------------------------------------------------------------------

TEST(KVCustomControlTest, StartsAsASmallVisibleControlThatSubmitsChangesWhenItTakesInput) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  auto* label = keep.Keep(Make<TTestLabel>(nullptr, "Label1"));
  // This 24 by 24 size is the bounds the refresh rows restore as "as they were".
  EXPECT_EQ(edit->Width(), 24);
  EXPECT_EQ(edit->Height(), 24);
  EXPECT_TRUE(edit->get_Visible());
  // DoSubmitValidation is a public field that WantsSubmitValidation reports, as the assignment
  // below shows.
  EXPECT_TRUE(edit->DoSubmitValidation);
  EXPECT_TRUE(edit->WantsSubmitValidation());
  EXPECT_TRUE(edit->get_SubmitOnAsyncEvent());
  // The label derives from TKVCustomControl without TKVControl's input and submit declarations, so
  // SubmitOnAsyncEvent starts off.
  EXPECT_FALSE(label->get_SubmitOnAsyncEvent()) << "declares no input";
  edit->DoSubmitValidation = false;
  EXPECT_FALSE(edit->WantsSubmitValidation());
  // The KVCL name is the upper-cased control name with KVCL appended: Edit1 gives EDIT1KVCL.
  EXPECT_EQ(edit->HTMLControlImplementation()->GetKVCLName(), "EDIT1KVCL");
}

TEST(KVCustomControlTest, InputAndSubmitAnswersFollowTheDeclarationsAndEditable) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  auto* label = keep.Keep(Make<TTestLabel>(nullptr, "Label1"));
  EXPECT_TRUE(edit->SupportsInput());
  EXPECT_TRUE(edit->SupportsSubmit());
  // Being editable is not enough: SupportsInput also needs the input declaration the label lacks.
  EXPECT_FALSE(label->SupportsInput()) << "editable, but no input control";
  EXPECT_FALSE(label->SupportsSubmit());
  edit->set_Editable(false);
  // SupportsInput needs both the declaration and Editable on; turning Editable off drops it.
  EXPECT_FALSE(edit->SupportsInput()) << "a read-only input control";
}

TEST(KVCustomControlTest, FriendlyNameFollowsTheNameUntilItIsGivenItsOwn) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  EXPECT_EQ(edit->GetFriendlyName(), "Edit1");
  edit->SetName("Edit2");
  EXPECT_EQ(edit->GetFriendlyName(), "Edit2");
  // A friendly name equal to the name ignoring case is not treated as the control's own, so the
  // next rename still carries it along.
  edit->SetFriendlyName("EDIT2");
  edit->SetName("Edit3");
  EXPECT_EQ(edit->GetFriendlyName(), "Edit3") << "equal ignoring case still follows";
  // SetName throws for this name, and the friendly name follows only renames that succeed.
  EXPECT_THROW(edit->SetName("MY_EDIT"), Exception);
  EXPECT_EQ(edit->GetFriendlyName(), "Edit3") << "a refused name is not followed";
  // A friendly name that differs from the name is kept across later renames.
  edit->SetFriendlyName("Customer name");
  edit->SetName("Edit4");
  EXPECT_EQ(edit->GetFriendlyName(), "Customer name");
}

// Steps on a control named Edit1: "name X" renames it, "friendly X" gives it a friendly name.
struct TFriendlyNameCase {
  const char* What;
  // Pairs of step and value, applied in order to a control named Edit1.
  std::vector<std::pair<std::string, std::string>> Steps;
  // The GetFriendlyName result expected after all steps.
  const char* Friendly;
  const char* Stored;  // as a form file keeps it
};

// Stored is empty whenever the friendly name would follow the name; e.g. "its own, renamed to it":
// friendly Customer, then name Customer, so they match, nothing is stored and a later rename to
// Edit5 makes the friendly name Edit5.
const std::vector<TFriendlyNameCase> kFriendlyNameCases = {
    {"never given", {{"name", "Edit2"}}, "Edit2", ""},
    {"given the name itself", {{"friendly", "Edit1"}, {"name", "Edit2"}}, "Edit2", ""},
    {"given an empty one", {{"friendly", ""}}, "", ""},
    {"empty, then renamed", {{"friendly", ""}, {"name", "Edit2"}}, "Edit2", ""},
    {"its own", {{"friendly", "Customer"}}, "Customer", "Customer"},
    {"its own, renamed to it", {{"friendly", "Customer"}, {"name", "Customer"}}, "Customer", ""},
    {"its own, renamed to it and on", {{"friendly", "Customer"}, {"name", "Customer"}, {"name", "Edit5"}}, "Edit5", ""},
    {"its own, then the name again", {{"friendly", "Customer"}, {"friendly", "Edit1"}, {"name", "Edit2"}}, "Edit2", ""},
};

TEST(KVCustomControlTest, FriendlyNameKeptOnlyWhileItDiffersFromTheName) {
  for (const TFriendlyNameCase& c : kFriendlyNameCases) {
    SCOPED_TRACE(c.What);
    TFreeList keep;
    auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
    for (const auto& [step, value] : c.Steps) {
      // Any step other than "name" sets the friendly name.
      if (step == "name")
        edit->SetName(value);
      else
        edit->SetFriendlyName(value);
    }
    EXPECT_EQ(edit->GetFriendlyName(), c.Friendly);
    EXPECT_EQ(edit->GetStoredFriendlyName(), c.Stored);
  }
}

TEST(KVCustomControlTest, SubmitKeepsTheParameterForTheSubmitProcedure) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  // ASSERT stops the test here if the control yields no submit interface, before the pointer is
  // used.
  IKVSubmitControl* submit = SubmitInterface(edit);
  ASSERT_NE(submit, nullptr);
  // The procedure returned by getSubmitProc stores its argument as the submit parameter; the later
  // Submit("") overwrites it with the empty string.
  submit->getSubmitProc()("row=3");
  EXPECT_EQ(submit->GetSubmitParam(), "row=3");
  submit->Submit("");
  EXPECT_EQ(submit->GetSubmitParam(), "");
}

TEST(KVCustomControlTest, OwnsTheOneFieldNamedExactlyByItsHTMLName) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  TStringList names;
  // Pre-filled so the single result shows GetInputControlNames clears the list before adding.
  names.Add("stale");
  edit->GetInputControlNames(&names);
  EXPECT_EQ(names.Count(), 1);
  // The one field name is the upper-cased component name.
  EXPECT_EQ(names[0], "EDIT1");
  EXPECT_TRUE(edit->IsForThisControl("EDIT1"));
  // Matching is exact: a lower-case name or a trailing space is not this control's field.
  EXPECT_FALSE(edit->IsForThisControl("edit1"));
  EXPECT_FALSE(edit->IsForThisControl("EDIT1 "));
}

// ---- posted values --------------------------------------------------------------------------------------------------

// A parent told of every value posted to a control inside it; it notes whether the control was marked already.
class TNotifiedParent : public TTestContainer, public IKVUpdateNotified {
 public:
  KV_CLASS(TNotifiedParent, TTestContainer)
  std::vector<std::string> Updates;
  // Called from SetValue; the flag is read at that moment, so a missing "(marked)" suffix shows
  // the parent heard before the control marked itself.
  void NotifyUpdate(TComponent* AControl, const std::string& AValue) override {
    const bool marked = HTML40ComponentInterface(AControl)->get_DoRefreshControl();
    Updates.push_back(AControl->Name() + "=" + AValue + (marked ? " (marked)" : ""));
  }
};

TEST(KVControlTest, APostedValueTellsANotifiedParentFirstThenMarksTheControl) {
  TFreeList keep;
  auto* parent = keep.Keep(Make<TNotifiedParent>(nullptr, "Form1"));
  auto* edit = Make<TTestEdit>(parent, "Edit1");
  edit->SetParent(parent);
  // Cleared so any mark seen afterwards comes from SetValue.
  edit->set_DoRefreshControl(false);
  InputInterface(edit)->SetValue("42");
  // One entry without "(marked)": the parent was told first.
  EXPECT_EQ(parent->Updates, std::vector<std::string>{"Edit1=42"});
  EXPECT_TRUE(edit->get_DoRefreshControl());

  auto* plainParent = keep.Keep(Make<TTestContainer>(nullptr, "Form2"));
  auto* other = Make<TTestEdit>(plainParent, "Edit2");
  other->SetParent(plainParent);
  other->set_DoRefreshControl(false);
  // A parent that does not implement IKVUpdateNotified is told nothing, but the control is still
  // marked.
  other->SetValue("x");
  EXPECT_TRUE(other->get_DoRefreshControl());
}

// ---- focus ----------------------------------------------------------------------------------------------------------

TEST(KVControlTest, FocusGoesToTheContainerThatHoldsAFocusableControl) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  auto* frame = Make<TFrame>(form, "Frame1");
  frame->SetParent(form);
  auto* onForm = Make<TTestEdit>(form, "Edit1");
  onForm->SetParent(form);
  // Edit2 is owned by the form but parented to the frame.
  auto* onFrame = Make<TTestEdit>(form, "Edit2");
  onFrame->SetParent(frame);

  // A control not made focusable throws on SetFocus.
  EXPECT_THROW(onForm->SetFocus(), Exception) << "not focusable";
  onForm->MakeFocusable();
  onFrame->MakeFocusable();
  onForm->SetFocus();
  onFrame->SetFocus();
  // Both requests reach the form in call order, including Edit2's, whose parent is the frame, so
  // the request travels up past the frame to the form.
  EXPECT_EQ(form->ActiveControls,
            (std::vector<IKVHTML40Control*>{static_cast<IKVHTML40Control*>(onForm), onFrame}));

  // No owner and no parent, so no container takes the focus request.
  auto* loose = keep.Keep(Make<TTestEdit>(nullptr, "Edit3"));
  loose->MakeFocusable();
  try {
    loose->SetFocus();
    // Reached only if SetFocus returned without throwing.
    ADD_FAILURE() << "no container took the request";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Control cannot receive focus");
  }
}

// ---- going away -----------------------------------------------------------------------------------------------------

TEST(KVControlTest, FreeingTellsTheFreeNotifiersAndLeavesTheContainer) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  // Never the edit's parent; it hears of the free only through the notifier added below.
  auto* grid = keep.Keep(Make<TTestContainer>(nullptr, "Grid1"));
  // Unlists controls that leave its children too, as the container base does: the control is unlisted once.
  form->ListsOnControlChange = true;
  auto* edit = Make<TTestEdit>(form, "Edit1");
  edit->SetParent(form);
  edit->AddFreeNotifier(grid);
  // SetParent listed the edit through CMControlChange, and KVAddComponent also registered the form
  // as its free notifier.
  ASSERT_EQ(form->Listed, std::vector<TComponent*>{edit});

  // Both notifiers must record the edit exactly once, and leaving the parent must unlist it,
  // leaving no child behind.
  Free(edit);
  EXPECT_EQ(form->Freed, std::vector<TComponent*>{edit});
  EXPECT_EQ(grid->Freed, std::vector<TComponent*>{edit});
  EXPECT_TRUE(form->Listed.empty());
  EXPECT_EQ(form->ControlCount(), 0);
}

// A control that runs out of memory while it is built, before its parts are made: the half-built control is torn
// down without touching the parts it never had, the failure reaches its creator, and its owner goes on without it.
class TControlWithoutMemory : public TKVCustomControl {
 public:
  KV_CLASS(TControlWithoutMemory, TKVCustomControl)

 protected:
  // Throws while TComponent::Create builds the control, before any parts exist.
  void InitControl() override { throw std::bad_alloc(); }
};

TEST(KVControlTest, AControlThatRunsOutOfMemoryWhileItIsBuiltIsTornDownCleanly) {
  TFreeList keep;
  auto* form = keep.Keep(Make<TTestContainer>(nullptr, "Form1"));
  // The bad_alloc reaches the caller of Create unchanged.
  EXPECT_THROW(TComponent::Create<TControlWithoutMemory>(form), std::bad_alloc);
  // The half-built control no longer counts among the form's components.
  EXPECT_EQ(form->ComponentCount(), 0);
  // The form still takes new components afterwards.
  auto* edit = Make<TTestEdit>(form, "Edit1");
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(form->Components(0), edit);
}

TEST(KVControlTest, AFormFreesItsControlsWithoutTouchingWhatIsGone) {
  // The form owns a frame with a region and controls everywhere; everything goes with the form.
  auto* form = Make<TTestContainer>(nullptr, "Form1");
  auto* frame = Make<TFrame>(form, "Frame1");
  frame->SetParent(form);
  auto* region = Make<TTestContainer>(frame, "KVFrameRegion");
  region->SetParent(frame);
  for (TWinControl* parent : std::vector<TWinControl*>{form, frame, region}) {
    // Edits on the form are owned by it; those on the frame or region are owned by the frame, so
    // ownership and parent differ for the region's edit.
    auto* edit = Make<TTestEdit>(parent == form ? static_cast<TComponent*>(form) : frame);
    edit->SetParent(parent);
  }
  // Nothing is asserted: the test fails only if freeing the form touches a component already
  // freed.
  Free(form);
}

// ---- published defaults ---------------------------------------------------------------------------------------------

TEST(KVControlTest, PublishedPropertiesHoldTheirDefaultsAfterCreation) {
  TFreeList keep;
  auto* edit = keep.Keep(Make<TTestEdit>(nullptr, "Edit1"));
  for (const char* name : {"Visible", "OnHTMLTag", "Align", "Anchors", "Css", "SkinId", "Cursor", "KV50Hint",
                           "ParentShowHint", "ShowHint", "StatusText", "ZIndex", "RenderSize"}) {
    // A null result means the class does not publish the property; ASSERT then ends the test.
    const TPropInfo* prop = FindPropInfo(edit->ClassType(), name);
    ASSERT_NE(prop, nullptr) << name;
    // IsDefault true means the value still equals its declared default, so a form file would not
    // write it.
    EXPECT_TRUE(prop->IsDefault(edit)) << name << " is written although nobody changed it";
  }
  // Cursor is published with the type name TKVCursor.
  EXPECT_EQ(FindPropInfo(edit->ClassType(), "Cursor")->TypeName, "TKVCursor");
}

}  // namespace
}  // namespace korvella::test
