// The session as the forms layer sees it. Forms, controls and render contexts need their session (its form
// stack, whether it answers a callback, its browser and URL bases) but sit below the server layer that defines it:
// they talk to it through this interface, which the session class implements in Lib/server.
#pragma once

#include <functional>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVTypes.h"

namespace korvella {

class TComponent;
class TKVApplication;
class TKVBaseForm;
class TStringList;

// The handler of a named callback: gets a copy of the values the active form was posted.
using TKVCallBackProc = std::function<void(TStringList& AParams)>;

class IKVFormSession {
 public:
  // The session object itself, for free notification.
  virtual TComponent* SessionComponent() = 0;
  // The form stack: push (unless on top already), remove every occurrence, queue to be freed after the execution.
  virtual void SetActiveForm(TKVBaseForm* AForm) = 0;
  virtual void RemoveForm(TKVBaseForm* AForm) = 0;
  virtual void ReleaseForm(TKVBaseForm* AForm) = 0;
  // The top of the form stack; null when it is empty.
  virtual TKVBaseForm* GetActiveForm() const = 0;
  // Whether the session has ended: its end page goes out instead of a form.
  virtual bool IsTerminated() const = 0;
  // Registers AHandler under AName, replacing an earlier one of that name. AControl, when given, is the control the
  // callback calls into: its callbacks go when it is freed, and run only while it is on the active form.
  virtual void RegisterCallBack(const std::string& AName, TKVCallBackProc AHandler, TComponent* AControl) = 0;
  // Whether the request being served is an asynchronous callback.
  virtual bool AnsweringCallBack() const = 0;
  virtual TKVBrowserType GetBrowserType() const = 0;
  // Where pages find the built-in files, and the session's application URL base.
  virtual std::string GetInternalURLBase() const = 0;
  virtual std::string GetAppURLBase() const = 0;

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
