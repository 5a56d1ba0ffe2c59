// The controls in a form file: every class is named by the form file, its published settings read and written
// back unchanged, its events bound to the form's handlers.
#include <gtest/gtest.h>

#include "KVFormFiles.h"
#include "platform/classes/FormWriter.h"
#include "tests/controls/KVFormFileFixture.h"

namespace korvella::test {
namespace {

class TControlsForm : public TTestPageForm {
 public:
  KV_CLASS(TControlsForm, TTestPageForm)
  TKVButton* AddButton = nullptr;
  TKVLabel* CountLabel = nullptr;
  TKVText* Notes = nullptr;
  TKVEdit* TaskEdit = nullptr;
  TKVTimeEdit* Estimate = nullptr;
  TKVMemo* TaskMemo = nullptr;
  int Clicks = 0;
  KV_PUBLISHED_FIELD(AddButton)
  KV_PUBLISHED_FIELD(CountLabel)
  KV_PUBLISHED_FIELD(Notes)
  KV_PUBLISHED_FIELD(TaskEdit)
  KV_PUBLISHED_FIELD(Estimate)
  KV_PUBLISHED_FIELD(TaskMemo)
  void AddButtonClick(TObject* /*Sender*/) { ++Clicks; }
  KV_PUBLISHED_METHOD(AddButtonClick)
  void CountLabelAsyncClick(TObject* /*Sender*/, TStringList* /*Params*/) { ++Clicks; }
  KV_PUBLISHED_METHOD(CountLabelAsyncClick)
};

constexpr std::string_view kFormFile = R"(object ControlsForm: TControlsForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  object AddButton: TKVButton
    Left = 16
    Top = 48
    Width = 75
    Height = 25
    ButtonType = btSubmit
    Caption = 'R&D'
    Color = clWebRED
    FriendlyName = 'Add'
    HotKey = 'a'
    TabOrder = 0
    OnClick = AddButtonClick
  end
  object CountLabel: TKVLabel
    Left = 16
    Top = 80
    Width = 121
    Height = 21
    Alignment = taRightJustify
    ForControl = TaskEdit
    Caption = 'No tasks'
    OnAsyncClick = CountLabelAsyncClick
  end
  object Notes: TKVText
    Left = 16
    Top = 110
    Width = 121
    Height = 121
    BGColor = clWebYELLOW
    Lines.Strings = (
      'first'
      'second')
    WantReturns = False
  end
  object TaskEdit: TKVEdit
    Left = 16
    Top = 16
    Width = 121
    Height = 21
    MaxLength = 40
    Required = True
    TabOrder = 1
    Text = 'Buy milk'
  end
  object Estimate: TKVTimeEdit
    Left = 150
    Top = 16
    Width = 121
    Height = 21
    TabOrder = 2
    Minutes = 90
    HoursPerDay = 6
  end
  object TaskMemo: TKVMemo
    Left = 300
    Top = 16
    Width = 121
    Height = 121
    VertScrollBar = False
    TabOrder = 3
    Lines.Strings = (
      'one'
      'two')
  end
end
)";

TEST(KVControlsFormFileTest, AFormFileNamesTheControlsAndIsWrittenBackUnchanged) {
  TFormFileFixture<TControlsForm> form(kFormFile);

  ASSERT_NE(form->AddButton, nullptr);
  EXPECT_EQ(form->AddButton->GetCaption(), "R&D");
  EXPECT_EQ(form->AddButton->ButtonType, btSubmit);
  EXPECT_EQ(form->AddButton->get_WebColor(), clRed);
  SubmitInterface(form->AddButton)->getSubmitProc()("");
  EXPECT_EQ(form->Clicks, 1) << "OnClick bound to the form's handler";
  ASSERT_NE(form->CountLabel, nullptr);
  EXPECT_EQ(form->CountLabel->GetForControl(), form->TaskEdit);
  EXPECT_TRUE(form->CountLabel->AsyncEvent(aeClick));
  EXPECT_EQ(form->Notes->GetLines()->Count(), 2);
  EXPECT_FALSE(form->Notes->WantReturns);
  EXPECT_EQ(form->TaskEdit->getText(), "Buy milk");
  EXPECT_EQ(form->TaskEdit->GetMaxLength(), 40);
  EXPECT_EQ(form->Estimate->GetMinutes(), 90);
  EXPECT_EQ(form->Estimate->getText(), "1:30");
  EXPECT_EQ(form->TaskMemo->getText(), "one\r\ntwo\r\n");
  EXPECT_FALSE(form->TaskMemo->GetVertScrollBar());

  EXPECT_EQ(WriteComponentToText(form.Form.get()), kFormFile);
}

// A form whose class declares a member for one of its form file's components but forgot to publish it: reading the
// form would leave the member null, and the first use of it would end the process.
class TForgottenFieldForm : public TTestPageForm {
 public:
  KV_CLASS(TForgottenFieldForm, TTestPageForm)
  TKVEdit* NameEdit = nullptr;  // no KV_PUBLISHED_FIELD line
  TKVButton* SaveButton = nullptr;
  KV_PUBLISHED_FIELD(SaveButton)
};

TEST(KVControlsFormFileTest, AMemberTheClassDoesNotPublishFailsTheFormsCreationNamingIt) {
  RegisterFormClass<TForgottenFieldForm>(formfiles::ForgottenFieldForm);
  TPageFormFixture page;
  try {
    TOwned<TKVBaseForm> form(TKVBaseForm::CreateForm(&TForgottenFieldForm::StaticClass(), page.Session.get()));
    ADD_FAILURE() << "the form was made with a null member";
  } catch (const EReadError& E) {
    EXPECT_NE(E.Message.find("TForgottenFieldForm declares the member NameEdit for this component but does not publish "
                             "it, so it would stay null: add KV_PUBLISHED_FIELD(NameEdit) to the class at line 9"),
              std::string::npos)
        << E.Message;
  }
  // Once the member is published the same file reads; a component with no member at all (the label) is fine.
  RegisterUnpublishedMembers(&TForgottenFieldForm::StaticClass(), {});
  TOwned<TKVBaseForm> form(TKVBaseForm::CreateForm(&TForgottenFieldForm::StaticClass(), page.Session.get()));
  EXPECT_NE(static_cast<TForgottenFieldForm*>(form.get())->SaveButton, nullptr);
  form.reset();
  RegisterFormResource(&TForgottenFieldForm::StaticClass(), {});
  UnRegisterClass(&TForgottenFieldForm::StaticClass());
}

}  // namespace
}  // namespace korvella::test
