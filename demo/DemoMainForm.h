// The demonstration application's main form, laid out in forms/DemoMainForm.dfm: a heading, the session it belongs
// to, the window size its browser reported, how many times it was submitted, an edit for a name and a button that
// submits it. The answer greets the name; pressing Enter in the edit submits the form too (its default action).
#pragma once

#include <string>

#include "Lib/forms/KVAppForm.h"
#include "demo/DemoControls.h"

namespace korvella::demo {

class TDemoMainForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoMainForm, TKVAppForm)
  TDemoLabel* SessionLabel = nullptr;
  TDemoLabel* WindowLabel = nullptr;
  TDemoLabel* SubmitsLabel = nullptr;
  TDemoLabel* GreetingLabel = nullptr;
  TDemoEdit* NameEdit = nullptr;
  TDemoButton* SubmitButton = nullptr;
  KV_PUBLISHED_FIELD(SessionLabel)
  KV_PUBLISHED_FIELD(WindowLabel)
  KV_PUBLISHED_FIELD(SubmitsLabel)
  KV_PUBLISHED_FIELD(GreetingLabel)
  KV_PUBLISHED_FIELD(NameEdit)
  KV_PUBLISHED_FIELD(SubmitButton)

  // The button and the default action count the submit and greet the name in the edit.
  void SubmitButtonClick(TObject* Sender);
  void FormDefaultAction(TObject* Sender);
  // Before every page: the session, the window size and the count as they stand.
  void FormRender(TObject* Sender);
  KV_PUBLISHED_METHOD(SubmitButtonClick)
  KV_PUBLISHED_METHOD(FormDefaultAction)
  KV_PUBLISHED_METHOD(FormRender)

 private:
  void Greet();
  int FSubmits = 0;
};

}  // namespace korvella::demo
