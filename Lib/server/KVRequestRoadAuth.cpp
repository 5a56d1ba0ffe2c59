// Authentication on the request road: the credentials of a request, the web-server extension's own check, the
// authenticator's check with the 401 reply, and the plain-to-TLS redirect.
#include "Lib/server/KVRequestRoad.h"

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr std::string_view kHTTPSField = "HTTPS";
constexpr std::string_view kAuthorizationField = "Authorization";
constexpr std::string_view kAuthUserField = "Auth_User";
constexpr std::string_view kAuthPassField = "Auth_Pass";
constexpr std::string_view kBasicScheme = "Basic";
constexpr std::string_view kRetryAfterHeader = "Retry-After";

}  // namespace

namespace road {

TGo TRequestRoad::AuthenticateExtension() {
  if (GAppType != atISAPI || !FController.AuthActive()) return TGo::On;
  if (!FRequest.Authorization().empty() || !FRequest.GetFieldByName(kAuthorizationField).empty() ||
      !FRequest.GetFieldByName(kAuthUserField).empty())
    return TGo::On;
  WriteAuthFailed(FResponse, FController);
  return TGo::Finish;
}

TGo TRequestRoad::RedirectToTLS() {
  const TKVSSLOptions& ssl = *FController.SSLOptions();
  if (GAppType != atStandAlone || ssl.NonSSLRequest != nsRedirect || FRequest.ServerPort() == ssl.Port)
    return TGo::On;
  FResponse.Content = TLSRedirectPage(FRequest.Host(), ssl.Port);
  FResponse.SendResponse();
  return TGo::Finish;
}

bool TRequestRoad::IsSecureRequest() {
  if (GAppType == atISAPI) return SameText(FRequest.GetFieldByName(kHTTPSField), "ON");
  return FRequest.ServerPort() == FController.SSLOptions()->Port;
}

bool TRequestRoad::ActiveFormRequiresAuth(TKVApplication& ASession) {
  if (FServices.RequestAuth) return FServices.RequestAuth(ASession.GetActiveForm(), FRequest);
  return FController.AuthActive();
}

bool TRequestRoad::CheckAuthentication(TKVApplication* ASession, bool ARemove) {
  if (!FController.AuthActive()) return true;
  if (!FUser.empty()) {
    if (ASession != nullptr) SetCurrentSession(ASession);
    // One verdict per request: a salted hash costs its time on purpose.
    if (!FUserChecked) FUserPassed = CheckUserThrottled();
    FUserChecked = true;
    if (ASession != nullptr && FUserPassed) RecordAuthenticated(*ASession);
  }
  if (FUserPassed || !FFormRequiresAuth) return true;
  if (FThrottledFor > 0) {
    WriteTooManyFailedChecks();
  } else {
    WriteAuthFailed(FResponse, FController);
  }
  if (ASession != nullptr && ARemove && ASession == FSession.Get()) {
    GSessions->Remove(ASession);
    ASession->UnInitialize();
    FSession.Unlock();
    TOwnedSession gone(ASession);
  }
  return false;
}

// The authenticator's verdict on the request's credentials, unless the client's address or the user name is locked
// out after too many failed checks: then the authenticator is not asked and the check fails at once (nothing waits,
// so a guesser holds no thread).
bool TRequestRoad::CheckUserThrottled() {
  const TKVAuthThrottle::TSettings settings{FController.MaxFailedSignIns, FController.SignInLockoutSeconds};
  TKVAuthThrottle& throttle = FServer.AuthThrottle();
  const TKVAuthThrottle::TVerdict verdict = throttle.Admit(FClientAddress, FUser, settings);
  if (!verdict.Admitted) {
    FThrottledFor = verdict.RetryAfterSeconds;
    return false;
  }
  bool passed = false;
  try {
    passed = FServices.CheckUser && FServices.CheckUser(FController.Auther, FUser, FPass);
  } catch (...) {
    throttle.Finish(FClientAddress, FUser, false, settings);
    throw;
  }
  throttle.Finish(FClientAddress, FUser, passed, settings);
  return passed;
}

void TRequestRoad::WriteTooManyFailedChecks() {
  FCacheable = false;
  FResponse.StatusCode = TooManyFailedChecksStatus;
  FResponse.ContentType = "text/html";
  FResponse.Content = TooManyFailedChecksPage();
  ClearContentStream(FResponse);
  FResponse.SetCustomHeader(kRetryAfterHeader, IntToStr(FThrottledFor));
}

bool TRequestRoad::AdmitUnauthenticated() {
  TKVApplication* session = FSession.Get();
  // The return of an authenticated user checks on its own road; so do stops and uploads, after their proof and
  // with the session's removal on failure.
  const bool checksItself = FCommand == cmdAuthentication || FCommand == cmdStop || FCommand == cmdUpload;
  if (session == nullptr || checksItself || !SessionAwaitsAuthentication(*session, FRequest)) return true;
  FFormRequiresAuth = true;
  FCacheable = false;
  return CheckAuthentication(session, false);
}

void TRequestRoad::RecordAuthenticated(TKVApplication& ASession) {
  ASession.Authenticated = true;
  ASession.SetUserNameAndPassword(FUser, AutherKeepsPassword(FController.Auther) ? FPass : std::string());
}

void TRequestRoad::RecordCredentials(TKVApplication& ASession) {
  if (!FController.AuthActive())
    ASession.SetUserNameAndPassword(FUser, FPass);
  else if (FUserPassed)
    RecordAuthenticated(ASession);
}

}  // namespace road

void TKVServer::GetUserPass(TWebRequest& ARequest, std::string& VUser, std::string& VPass) {
  std::string authorization = ARequest.Authorization();
  if (authorization.empty()) authorization = ARequest.GetFieldByName(kAuthorizationField);
  if (authorization.empty() && !ARequest.GetFieldByName(kAuthUserField).empty()) {
    VUser = ARequest.GetFieldByName(kAuthUserField);
    VPass = ARequest.GetFieldByName(kAuthPassField);
  }
  if (authorization.empty()) return;
  std::string credentials = authorization;
  if (!SameText(Fetch(credentials, " "), kBasicScheme) || !GMimeDecoder) return;
  std::string decoded = GMimeDecoder(Trim(credentials));
  VUser = Fetch(decoded, ":");
  VPass = decoded;
}

}  // namespace korvella
