// The demonstration application's protected area (see DemoSecretForm.h).
#include "demo/DemoSecretForm.h"

#include "Lib/server/KVApplication.h"

namespace korvella::demo {

bool TDemoSecretForm::RequestAuth(TWebRequest& /*ARequest*/, std::string& /*AUser*/) const { return true; }

void TDemoSecretForm::GenerateForm(TKVRenderStream* AStream) {
  TKVApplication* session = GetWebApplication();
  if (session != nullptr && UserLabel != nullptr) UserLabel->SetCaption("Signed in as " + session->UserName());
  inherited::GenerateForm(AStream);
}

}  // namespace korvella::demo
