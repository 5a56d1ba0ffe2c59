// The demonstration application's protected area, laid out in forms/DemoSecretForm.dfm: a form that every request
// must authenticate for, whatever the authenticator's policy lets through elsewhere. It answers the URL
// "/protected/"; the browser asks for a user name and password before anything of it is shown. Leave ends the
// session there and goes to the start of the application, whose to-do list needs no password.
#pragma once

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TDemoSecretForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoSecretForm, TKVAppForm)
  static constexpr const char* URLPath = "/protected/";

  TKVLabel* UserLabel = nullptr;
  TKVButton* LeaveButton = nullptr;
  KV_PUBLISHED_FIELD(UserLabel)
  KV_PUBLISHED_FIELD(LeaveButton)

  // Ends the session and sends the browser to the application's start.
  void LeaveButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(LeaveButtonClick)

  // Always: this form is the protected area.
  bool RequestAuth(TWebRequest& ARequest, std::string& AUser) const override;
  // Greets the user the session authenticated, then renders the page.
  void GenerateForm(TKVRenderStream* AStream) override;
};

}  // namespace korvella::demo
