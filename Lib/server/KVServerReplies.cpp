// The dispatcher's failure and refusal replies (see KVServerReplies.h).
#include "Lib/server/KVServerReplies.h"

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVServerPages.h"
#include "platform/rtl/Streams.h"

namespace korvella::road {

namespace {

constexpr std::string_view kServerErrorReason = "Server error";
constexpr std::string_view kBasicScheme = "Basic";
constexpr std::string_view kErrorTemplate = "Error";
constexpr std::string_view kTimeoutTemplate = "SESSIONTIMEOUT";

std::string WithoutBlanks(std::string_view AText) { return KVStringReplace(AText, " ", ""); }

}  // namespace

std::string MessagePage(TWebRequest& ARequest, std::string_view AName, const Exception* AException,
                        const std::string& AMessage) {
  const auto& serve = KVServerServices().ServeMessage;
  if (serve) return serve(ARequest, std::string(AName), AException, {}, AMessage);
  if (AName == kTimeoutTemplate) return PlainTimeoutPage();
  return PlainErrorPage(AMessage);
}

std::string ServeError(TWebRequest& ARequest, const Exception& AException) {
  return MessagePage(ARequest, kErrorTemplate, &AException, AException.Message);
}

// The server-error page shows the framework's own texts only: the message of a framework exception (which
// applications raise to be shown); for any other exception (a run-time layer's conversion, range or file error,
// whose text may hold request data or the server's paths) a general text, the original going to the log.
std::string ServeServerError(TWebRequest& ARequest, const Exception& AException) {
  if (dynamic_cast<const EKVException*>(&AException) != nullptr) return ServeError(ARequest, AException);
  Warning(std::string("A request failed: ") + AException.ClassName() + ": " + AException.Message);
  return MessagePage(ARequest, kErrorTemplate, &AException, RSUnexpectedError);
}

void ClearContentStream(TWebResponse& AResponse) { AResponse.SetContentStream(nullptr); }

void WriteServerError(TWebRequest& ARequest, TWebResponse& AResponse, const Exception& AException) {
  AResponse.Expires = -1;
  AResponse.StatusCode = 500;
  AResponse.ReasonString = std::string(kServerErrorReason);
  AResponse.Content = ServeServerError(ARequest, AException);
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteSessionTimeout(TWebRequest& ARequest, TWebResponse& AResponse, bool ACallBack) {
  AResponse.Expires = -1;
  AResponse.StatusCode = 500;
  AResponse.ReasonString = std::string(kServerErrorReason);
  const std::string page = MessagePage(ARequest, kTimeoutTemplate, nullptr, {});
  // A callback's script parses the reply as XML: the page travels as character data of the "html" element.
  AResponse.Content = ACallBack ? CallbackPageReply(page) : page;
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteNotAvailable(TWebResponse& AResponse, const std::string& AWhat) {
  AResponse.StatusCode = NotAvailableStatus;
  AResponse.ReasonString.clear();
  AResponse.ContentType = "text/html";
  AResponse.Content = NotAvailablePage(AWhat);
  ClearContentStream(AResponse);
  AResponse.SetCustomHeader(kPragma, kNoCache);
}

void WriteAuthFailed(TWebResponse& AResponse, const TKVServerControllerBase& AController) {
  AResponse.ContentType = std::string(AuthFailedContentType);
  AResponse.Content = AuthFailedPage();
  AResponse.SetContentLength(static_cast<std::int64_t>(AResponse.Content.size()));
  AResponse.WWWAuthenticate = std::string(kBasicScheme);
  AResponse.Realm = WithoutBlanks(AController.AppName());
  AResponse.StatusCode = 401;
}

}  // namespace korvella::road
