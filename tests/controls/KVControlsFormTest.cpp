// The controls on a page form, through the form's own submit processing: Enter in an edit, posts that a control
// refuses or cannot read, a button's click; and the message form built from the library's text and button.
#include <gtest/gtest.h>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVRegion.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {
namespace {

// Builds a form with an edit, a duration edit, a memo and a button, counting the button's clicks
// and keeping each sender of the default action. The handlers capture this, so the object must
// stay where it was made.
struct TTaskForm {
  explicit TTaskForm(TFormFixture& AFixture) : Form(AFixture.NewForm()) {
    Task = AFixture.NewControl<TKVEdit>(Form, "Task", 10, 10);
    Estimate = AFixture.NewControl<TKVTimeEdit>(Form, "Estimate", 10, 40);
    Notes = AFixture.NewControl<TKVMemo>(Form, "Notes", 10, 70);
    Add = AFixture.NewControl<TKVButton>(Form, "Add", 150, 10);
    Add->OnClick = [this](TObject*) { ++Clicks; };
    Form->OnDefaultAction = [this](TObject* ASender) { DefaultSenders.push_back(ASender); };
    AFixture.Page();
  }
  // Each post replaces the one before. Its lines are NAME=value with the control's name in
  // capitals, and KV_Action names the control that acted.
  void Post(const std::vector<std::string>& ALines) {
    Form->PostedValues().Clear();
    for (const std::string& line : ALines) Form->PostedValues().Add(line);
    Form->ExecuteForm();
  }

  TPageForm* Form;
  TKVEdit* Task = nullptr;
  TKVTimeEdit* Estimate = nullptr;
  TKVMemo* Notes = nullptr;
  TKVButton* Add = nullptr;
  int Clicks = 0;
  std::vector<TObject*> DefaultSenders;
};

TEST(KVControlsFormTest, EnterInAnEditRunsItsOnSubmitOrElseTheDefaultActionWithTheEditAsSender) {
  TFormFixture fixture;
  TTaskForm form(fixture);
  // KV_Action naming the edit stands for Enter in it; with no OnSubmit, the form's default action
  // runs with the edit as sender.
  form.Post({"TASK=milk", "KV_Action=TASK", "KV_ActionParam="});
  EXPECT_EQ(form.Task->getText(), "milk");
  EXPECT_EQ(form.DefaultSenders, std::vector<TObject*>{form.Task});
  EXPECT_EQ(form.Clicks, 0);
  EXPECT_NE(fixture.Page().find("var res = CheckReturnKey(event.which, 'TASK', true)"), std::string::npos)
      << "the page sends Enter because the form has a default action";

  int submits = 0;
  form.Task->OnSubmit = [&submits](TObject*) { ++submits; };
  // Once OnSubmit is set it runs instead, so the default action's sender list stays at one.
  form.Post({"TASK=bread", "KV_Action=TASK", "KV_ActionParam="});
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(form.DefaultSenders.size(), 1u);
}

TEST(KVControlsFormTest, AClickPostsTheValuesAndRunsTheButton) {
  TFormFixture fixture;
  TTaskForm form(fixture);
  EXPECT_EQ(form.Form->get_ContainerContext(), nullptr) << "the page is written: nothing of its render is kept";
  // The memo splits "a\nb" into two lines, and the duration edit reads 1:30 as 90 minutes.
  form.Post({"TASK=eggs", "ESTIMATE=1:30", "NOTES=a\nb", "KV_Action=ADD", "KV_ActionParam="});
  EXPECT_EQ(form.Clicks, 1);
  EXPECT_EQ(form.Task->getText(), "eggs");
  EXPECT_EQ(form.Estimate->GetMinutes(), 90);
  EXPECT_EQ(form.Notes->GetLines()->Count(), 2);
}

TEST(KVControlsFormTest, AReadOnlyEditKeepsItsTextAndABadDurationIsReportedWithoutLosingTheOthers) {
  TFormFixture fixture;
  TTaskForm form(fixture);
  form.Task->SetText("kept");
  form.Task->SetReadOnly(true);
  form.Estimate->SetMinutes(45);
  try {
    // The bad duration is reported while the other fields are still read. The read-only edit
    // ignores its forged value, the memo takes its own, and the message is prefixed with the
    // control's friendly name.
    form.Post({"TASK=forged", "ESTIMATE=later", "NOTES=still", "KV_Action=ADD"});
    ADD_FAILURE() << "the bad duration is not reported";
  } catch (const EKVException& E) {
    EXPECT_EQ(E.Message,
              "The following exception occured\r\n  Estimate: The value of Estimate is in an incorrect format.\r\n"
              "Please correct the value.");
  }
  EXPECT_EQ(form.Task->getText(), "kept");
  EXPECT_EQ(form.Estimate->GetMinutes(), 45);
  // The memo's text ends in CRLF after its single line.
  EXPECT_EQ(form.Notes->getText(), "still\r\n");
}

// One post whose fields name controls on the form, inside a region, the region's own splitter field, a hidden control
// and nothing at all: each value reaches the control that answers to it, and only that one.
TEST(KVControlsFormTest, APostReachesTheControlsOnTheFormAndInsideARegion) {
  TFormFixture fixture;
  TPageForm* form = fixture.NewForm();
  TKVEdit* top = fixture.NewControl<TKVEdit>(form, "Top", 300, 10);
  TKVEdit* hidden = fixture.NewControl<TKVEdit>(form, "Hidden", 300, 40);
  hidden->set_Visible(false);
  auto* region = fixture.NewControl<TKVRegion>(form, "Side", 0, 0);
  region->SetBounds(0, 0, 200, 100);
  // With Splitter set, the region answers to its own SIDE_DATA field; the posted 0,60 sets its
  // height to 60.
  region->Splitter = true;
  region->SetAlign(alTop);
  auto* inner = TComponent::Create<TKVEdit>(form);
  inner->SetName("Inner");
  inner->SetParent(region);
  inner->SetBounds(10, 10, 100, 20);
  hidden->SetText("kept");
  fixture.Page();
  form->PostedValues().Clear();
  // NOBODY matches no control and is passed over without an error, and an empty KV_Action names no
  // control to act.
  for (const char* line : {"TOP=a", "INNER=b", "SIDE_DATA=0,60", "HIDDEN=forged", "NOBODY=c", "KV_Action=", "KV_ActionParam=x"})
    form->PostedValues().Add(line);
  form->ExecuteForm();
  EXPECT_EQ(top->getText(), "a");
  EXPECT_EQ(inner->getText(), "b");
  EXPECT_EQ(region->Height(), 60);
  EXPECT_EQ(hidden->getText(), "kept") << "a control the page does not show takes no posted value";
}

TEST(KVControlsFormTest, TheMessageFormShowsItsTextAndOkButtonAndOkGoesBack) {
  TFormFixture fixture;
  TPageForm* before = fixture.NewForm();
  // The message form is made bare and shown in the same window, which makes it the session's
  // active form.
  auto* message = static_cast<TKVShowMessage*>(TKVBaseForm::CreateBare(&TKVShowMessage::StaticClass(), fixture.Session.get()));
  message->SetName("Message");
  message->InitializeAndShow("Saved <all> & \"more\"", "KVShowMessage.html", smSameWindow);
  ASSERT_EQ(fixture.Session->GetActiveForm(), message);
  const std::string page = fixture.Page();
  // The text is HTML-escaped once and ended with a line break element.
  EXPECT_NE(page.find("<div class=\"TEXTMESSAGECSS\" id=\"TEXTMESSAGE\">Saved &lt;all&gt; &amp; &quot;more&quot;<br></div>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<input value=\"Ok\" name=\"BUTNOK\" type=\"button\""), std::string::npos);
  EXPECT_NE(page.find("function BUTNOK_onclick(event) {\r\nreturn SubmitClickConfirm('BUTNOK','', true, '');"),
            std::string::npos);

  message->PostedValues().Add("KV_Action=BUTNOK");
  message->ExecuteForm();
  EXPECT_EQ(fixture.Session->GetActiveForm(), before) << "Ok goes back to the form before the message";
}

}  // namespace
}  // namespace korvella::test
