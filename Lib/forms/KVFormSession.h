// The session as the forms layer sees it. Forms, controls and render contexts need their session (its form
// stack, whether it answers a callback, its browser and URL bases) but sit below the server layer that defines it:
// they talk to it through this interface, which the session class implements in Lib/server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVTypes.h"

namespace korvella {

class TComponent;
class TKVApplication;
class TKVBaseForm;
class TAbstractWebRequestFile;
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
  // The session's proof token: every page writes it into the hidden field "KV_Token" of its form, so that the
  // requests the page sends prove they come from it (see KVProtocol.h).
  virtual std::string GetProofToken() const = 0;

  // ---- what page generation and submit processing ask of the session --------------------------------------------
  // The session id and the track id the page carries; the URL its form posts to.
  virtual std::string GetAppID() const = 0;
  virtual std::uint32_t GetTrackID() const = 0;
  virtual std::string GetFormAction() const = 0;
  // The browser window's size the session keeps.
  virtual void SetFormSize(int AWidth, int AHeight) = 0;
  // Runs the callback of that name (a name that is not registered runs nothing).
  virtual void PerformCallBack(const std::string& AName) = 0;
  // The uploaded file of a field of the request; null when none was posted.
  virtual TAbstractWebRequestFile* FindFile(std::string_view AFieldName) const = 0;
  // The reply of the callback being answered: an element to update (its text taken over, not copied), a script to
  // run.
  virtual void AddCallBackUpdate(std::string AMarkup) = 0;
  virtual void AddCallBackScript(const std::string& AScript) = 0;
  // What HTML templates ask: the request's Accept-Language header, and the master template the session's pages are
  // merged into ("" for none).
  virtual std::string GetAcceptLanguage() const { return {}; }
  virtual std::string GetActiveMasterTemplate() const { return {}; }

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
