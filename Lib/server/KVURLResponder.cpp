// The ready-made URL responders and the unit that connects the URL map (see KVURLResponder.h).
#include "Lib/server/KVURLResponder.h"

#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVURLMap.h"
#include "platform/rtl/Escape.h"
#include "platform/web/WebDispatch.h"

namespace korvella {

namespace {

// A callback reply is an execute element whose literal text the browser runs; these four pieces
// build that reply around a location assignment.
constexpr std::string_view kRedirectHead = "<response><execute><literal>";
constexpr std::string_view kRedirectTail = "</literal></execute></response>";
constexpr std::string_view kLocationScriptHead = "window.location.href=\"";
constexpr std::string_view kLocationScriptTail = "\"";

// Tells the dispatcher which base the mapped responder derives from. Raw is tested before
// application-form, any other responder comes back as rkOther, and no match gives the empty match.
TKVURLMatch MatchOf(const std::string& APath) {
  TKVURLResponderBase* found = TKVURLMap::FindMatch(APath);
  if (found == nullptr) return {};
  if (dynamic_cast<TKVURLResponderRawBase*>(found) != nullptr) return {found, rkRaw};
  if (dynamic_cast<TKVURLResponderAppFormBase*>(found) != nullptr) return {found, rkAppForm};
  return {found, rkOther};
}

// Returns null for a responder that is not an application-form responder. A created form that is a
// TKVAppForm also receives the request through DoURLRequest before it is returned.
TKVBaseForm* CreateAppForm(TComponent* AResponder, TKVApplication* ASession, TWebRequest& ARequest) {
  auto* responder = dynamic_cast<TKVURLResponderAppFormBase*>(AResponder);
  if (responder == nullptr) return nullptr;
  TKVBaseForm* form = responder->CreateFormInstance(ASession);
  if (auto* appForm = dynamic_cast<TKVAppForm*>(form)) appForm->DoURLRequest(ARequest);
  return form;
}

// False both when the responder is not raw and when it declines, so the controller goes on in
// either case.
bool RawRequest(TComponent* AResponder, TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) {
  auto* responder = dynamic_cast<TKVURLResponderRawBase*>(AResponder);
  return responder != nullptr && responder->DoRequest(ASession, ARequest, AResponse);
}

}  // namespace

bool TKVURLResponderEvent::DoRequest(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) {
  return OnRequest ? OnRequest(ASession, ARequest, AResponse) : false;
}

bool TKVURLResponderRedirect::DoRequest(TKVApplication* ASession, TWebRequest& /*ARequest*/,
                                        TWebResponse& AResponse) {
  // With no session, or outside a callback, an ordinary HTTP redirect answers.
  if (ASession == nullptr || !ASession->IsCallBack) {
    AResponse.SendRedirect(URL);
    return true;
  }
  // The browser parses the reply as XML and runs the literal as script: the address can end neither.
  const std::string script =
      std::string(kLocationScriptHead) + EscapeJSString(URL) + std::string(kLocationScriptTail);
  // The escaping runs in the reverse of the order the browser unwraps the reply: the address is
  // escaped for the script string first, and then the whole script is escaped as XML text.
  AResponse.Content = std::string(kRedirectHead) + EscapeXMLCharacterData(script) + std::string(kRedirectTail);
  return true;
}

TOwned<TKVURLResponderAppForm> TKVURLResponderAppForm::Create(TClass AFormClass) {
  // The responder is created without an owner and the class is stored before it is handed back.
  TOwned<TKVURLResponderAppForm> responder = TComponent::Create<TKVURLResponderAppForm>();
  responder->FFormClass = AFormClass;
  return responder;
}

TKVBaseForm* TKVURLResponderAppForm::CreateFormInstance(TKVApplication* ASession) {
  return TKVBaseForm::CreateForm(FFormClass, ASession);
}

// The map is created before the dispatcher hooks that read it are set and before forms can
// register their URLs through the registrar.
void InitializeKVURLResponder() {
  InitializeKVURLMap();
  RegisterClasses({&TKVURLResponderEvent::StaticClass(), &TKVURLResponderRedirect::StaticClass()});
  KVServerServices().FindMatch = MatchOf;
  KVServerServices().CreateFormInstance = CreateAppForm;
  KVServerControllerServices().ResponderRequest = RawRequest;
  TKVAppForm::SetURLRegistrar([](const std::string& APath, const std::string& ADocument, TClass AFormClass) {
    TKVURLMap::Add(APath, ADocument, AFormClass);
  });
}

// This reverses the setup: the registrar and the hooks are cleared before the map is freed, so
// none of them reaches a freed map.
void FinalizeKVURLResponder() {
  TKVAppForm::SetURLRegistrar(nullptr);
  KVServerControllerServices().ResponderRequest = nullptr;
  KVServerServices().CreateFormInstance = nullptr;
  KVServerServices().FindMatch = nullptr;
  FinalizeKVURLMap();
}

}  // namespace korvella
