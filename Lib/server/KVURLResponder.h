// The ready-made URL responders: one that hands the request to an application event, one that sends the browser
// to another address, and one that starts (or switches) a session on an application-form class. The unit also
// connects the URL map to the dispatcher and to the forms' fixed URLs.
#pragma once

#include <functional>
#include <string>

#include "Lib/server/KVURLResponderBase.h"

namespace korvella {

// Answers the request when it returns true.
using TOnRequest = std::function<bool(TKVApplication* aApplication, TWebRequest& aRequest, TWebResponse& aResponse)>;

class TKVURLResponderEvent : public TKVURLResponderRawBase {
 public:
  KV_CLASS(TKVURLResponderEvent, TKVURLResponderRawBase)
  TOnRequest OnRequest;
  KV_PUBLISHED_VAR(OnRequest)

  // OnRequest's answer; false when it is not assigned.
  bool DoRequest(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) override;
};

class TKVURLResponderRedirect : public TKVURLResponderRawBase {
 public:
  KV_CLASS(TKVURLResponderRedirect, TKVURLResponderRawBase)
  std::string URL;
  KV_PUBLISHED_VAR(URL)

  // During a callback: the callback reply that sets the window's location to URL (written as a script literal
  // inside XML text); otherwise the reply's redirect to URL. True.
  bool DoRequest(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) override;
};

// Holds one application-form class; made by TKVURLMap::Add for a form class, without owner.
class TKVURLResponderAppForm : public TKVURLResponderAppFormBase {
 public:
  KV_CLASS(TKVURLResponderAppForm, TKVURLResponderAppFormBase)
  static TOwned<TKVURLResponderAppForm> Create(TClass AFormClass);

  TClass FormClass() const noexcept { return FFormClass; }
  // A new instance of the class, owned by the session.
  TKVBaseForm* CreateFormInstance(TKVApplication* ASession) override;

 private:
  TClass FFormClass = nullptr;
};

// Creates the URL map, registers the responder classes, fills the dispatcher's URL-map entries and the controller's
// responder call, and lets form classes register their fixed URLs in the map. Finalizing undoes it.
void InitializeKVURLResponder();
void FinalizeKVURLResponder();

}  // namespace korvella
