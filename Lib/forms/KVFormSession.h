// The session as the forms layer sees it. Forms, controls and render contexts need their session (its form
// stack, whether it answers a callback, its browser and URL bases) but sit below the server layer that defines it:
// they talk to it through this interface, which the session class implements in Lib/server.
#pragma once

#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVTypes.h"

namespace korvella {

class TComponent;
class TKVApplication;
class TKVBaseForm;

class IKVFormSession {
 public:
  // The session object itself, for free notification.
  virtual TComponent* SessionComponent() = 0;
  // The form stack: push (unless on top already), remove every occurrence, queue to be freed after the execution.
  virtual void SetActiveForm(TKVBaseForm* AForm) = 0;
  virtual void RemoveForm(TKVBaseForm* AForm) = 0;
  virtual void ReleaseForm(TKVBaseForm* AForm) = 0;
  // Whether the request being served is an asynchronous callback.
  virtual bool AnsweringCallBack() const = 0;
  virtual TKVBrowserType GetBrowserType() const = 0;
  // Where pages find the built-in files, and the session's application URL base.
  virtual std::string GetInternalURLBase() const = 0;
  virtual std::string GetAppURLBase() const = 0;
  // The session's proof token: every page writes it into the hidden field "KV_Token" of its form, so that the
  // requests the page sends prove they come from it (see KVProtocol.h).
  virtual std::string GetProofToken() const = 0;

 protected:
  ~IKVFormSession() = default;
};

// The forms-layer view of a session; null for null. Defined with the session class (Lib/server/KVApplication.cpp).
IKVFormSession* FormSession(TKVApplication* ASession) noexcept;

// The session the calling thread serves; null outside a request.
inline TKVApplication* CurrentWebApplication() {
  return GGetWebApplicationThreadVar ? GGetWebApplicationThreadVar() : nullptr;
}

}  // namespace korvella
