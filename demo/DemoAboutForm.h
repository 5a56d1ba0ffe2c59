// The demonstration application's second form, laid out in forms/DemoAboutForm.dfm: a text about the demonstration
// a button that closes the form, which brings back the form that showed it, and one that opens the attachment form.
#pragma once

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TDemoAboutForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoAboutForm, TKVAppForm)
  TKVText* AboutText = nullptr;
  TKVButton* CloseButton = nullptr;
  KV_PUBLISHED_FIELD(AboutText)
  KV_PUBLISHED_FIELD(CloseButton)

  // Releases the form: the form under it on the session's stack is shown again.
  void CloseButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(CloseButtonClick)
  // Shows the attachment form over this one.
  void AttachButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(AttachButtonClick)
};

}  // namespace korvella::demo
