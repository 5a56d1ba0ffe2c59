// The bases of URL responders: components that answer URLs outside the framework's own commands. A raw responder
// answers the request itself; an application-form responder starts a session on its form (or switches a live
// session to it). Responders are found through the process-wide URL map (KVURLMap.h); a responder that is freed
// leaves the map first, so the map never hands out a responder that is gone.
#pragma once

#include <string>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

namespace korvella {

class TKVApplication;
class TKVBaseForm;
class TWebRequest;
class TWebResponse;

class TKVURLResponderBase : public TComponent {
 public:
  KV_CLASS(TKVURLResponderBase, TComponent)

 protected:
  // Leaves the URL map before it goes.
  void Destroy() override;
};

// Answers the requests of its Path (and Document) itself. With SelfRegister it registers itself once its resource
// is loaded; DoRegister registers it at any time.
class TKVURLResponderRawBase : public TKVURLResponderBase {
 public:
  KV_CLASS(TKVURLResponderRawBase, TKVURLResponderBase)
  std::string Path;
  std::string Document;
  bool SelfRegister = true;
  KV_PUBLISHED_VAR(Path)
  KV_PUBLISHED_VAR(Document)
  KV_PUBLISHED_VAR(SelfRegister)

  // Answers the request; true when it did (the dispatcher stops there), false to let the dispatcher go on.
  // ASession: the browser's live session, or one made for this request only.
  virtual bool DoRequest(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) = 0;
  // Registers the responder in the URL map under Path and Document.
  virtual void DoRegister();

  void Loaded() override;
};

// Starts a session on its form, or switches a live session to it.
class TKVURLResponderAppFormBase : public TKVURLResponderBase {
 public:
  KV_CLASS(TKVURLResponderAppFormBase, TKVURLResponderBase)
  // A new form for the session, owned by it.
  virtual TKVBaseForm* CreateFormInstance(TKVApplication* ASession) = 0;
};

}  // namespace korvella
