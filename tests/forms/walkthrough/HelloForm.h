#pragma once

#include "Lib/forms/KVBaseHTMLForm.h"
#include "tests/forms/walkthrough/Greeting.h"

namespace korvella::walkthrough {

class THelloForm : public TKVBaseHTMLForm {
 public:
  KV_CLASS(THelloForm, TKVBaseHTMLForm)
  TGreeting* Greeting = nullptr;  // set by name when the form file is read
  KV_PUBLISHED_FIELD(Greeting)
  void GreetingClick(TObject* /*Sender*/) { Greeting->Repeat += 1; }
  KV_PUBLISHED_METHOD(GreetingClick)
};

}  // namespace korvella::walkthrough
