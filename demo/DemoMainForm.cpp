// The demonstration application's main form (see DemoMainForm.h).
#include "demo/DemoMainForm.h"

#include "Lib/server/KVApplication.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

void TDemoMainForm::SubmitButtonClick(TObject* /*Sender*/) { Greet(); }

void TDemoMainForm::FormDefaultAction(TObject* /*Sender*/) { Greet(); }

void TDemoMainForm::Greet() {
  ++FSubmits;
  const std::string& name = NameEdit->Text();
  GreetingLabel->SetCaption(name.empty() ? std::string() : "Hello, " + name + "!");
}

void TDemoMainForm::FormRender(TObject* /*Sender*/) {
  TKVApplication* session = GetWebApplication();
  if (session == nullptr) return;
  SessionLabel->SetCaption("Session: " + session->AppID());
  WindowLabel->SetCaption("Window: " + IntToStr(session->FormWidth) + " x " + IntToStr(session->FormHeight));
  SubmitsLabel->SetCaption("Submits: " + IntToStr(FSubmits));
}

}  // namespace korvella::demo
