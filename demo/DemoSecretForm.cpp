// The demonstration application's protected area (see DemoSecretForm.h).
#include "demo/DemoSecretForm.h"

#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"

namespace korvella::demo {

// The session leaves with the protected form: what went before it gave way to this form when its address was
// opened, and a new session starts where the application starts (below a web-server extension's script name).
void TDemoSecretForm::LeaveButtonClick(TObject* /*Sender*/) {
  TKVApplication* session = GetWebApplication();
  if (session == nullptr) return;
  session->TerminateAndRedirect(KVStringReplace(session->AppURLBase, std::string(KVExecPath), "") + "/");
}

bool TDemoSecretForm::RequestAuth(TWebRequest& /*ARequest*/, std::string& /*AUser*/) const { return true; }

void TDemoSecretForm::GenerateForm(TKVRenderStream* AStream) {
  TKVApplication* session = GetWebApplication();
  if (session != nullptr && UserLabel != nullptr) UserLabel->SetCaption("Signed in as " + session->UserName());
  inherited::GenerateForm(AStream);
}

}  // namespace korvella::demo
