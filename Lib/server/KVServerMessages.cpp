// The message pages of the dispatcher (see KVServer.h): the error page, the server-error page and the session
// time-out page, built from a template of the controller's template folder or from the built-in page, with their
// placeholders filled.
//
// The message is text, never markup: it is escaped for HTML where it lands in the page, and the whole page is then
// escaped once more as the script string literal that writes it, so that neither quotes, backslashes nor
// "</script>" in a message can end the literal or the script. Values of the caller's placeholders are text too.
#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVServerPages.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

// ---- exact texts --------------------------------------------------------------------------------------------------

constexpr std::string_view kTemplateFilePrefix = "KV";
constexpr std::string_view kTemplateFileExtension = ".html";
constexpr std::string_view kBuiltInPrefix = "KV_GFX_";
constexpr std::string_view kErrorName = "Error";
constexpr std::string_view kFilesReference = "../files/";
constexpr std::string_view kFilesFolder = "/files/";

constexpr std::string_view kContent = "{%CONTENT%}";
constexpr std::string_view kHolvexLogo = "{%HOLVEXLOGO%}";
constexpr std::string_view kKorvellaLogo = "{%KORVELLALOGO%}";
constexpr std::string_view kAppAddress = "{%APPADDRESS%}";
constexpr std::string_view kExceptionSpecific = "{%EXCEPTIONSPECIFIC%}";
constexpr std::string_view kAppName = "APPNAME";
constexpr std::string_view kHolvexLogoPath = "/$/gfx/LogoHolvex";
constexpr std::string_view kKorvellaLogoPath = "/$/gfx/LogoKorvella";

constexpr std::string_view kScriptHead = "<html><head><script>\r\n";
constexpr std::string_view kWriteOpen = "KVTop().document.writeln('";
constexpr std::string_view kWriteClose = "');\r\n</script></head></html>";

// The message as the page shows it: HTML text, its quotes as character references, and "{" as one too, so that a
// message cannot name a placeholder that is filled after it.
std::string MessageAsHTML(std::string_view AMessage) {
  std::string result;
  result.reserve(AMessage.size());
  for (char c : AMessage) {
    switch (c) {
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&#34;"; break;
      case '\'': result += "&#39;"; break;
      case '{': result += "&#123;"; break;
      default: result += c;
    }
  }
  return result;
}

std::string Placeholder(std::string_view AName) { return "{%" + std::string(AName) + "%}"; }

// The template file of the controller's template folder, its references to "../files/" pointing at the files URL;
// "" when there is none.
std::string TemplateFile(const TKVServerControllerBase* AController, const std::string& AName) {
  if (AController == nullptr || AController->TemplateDir().empty()) return {};
  const std::string file = IncludeTrailingPathDelimiter(AController->TemplateDir()) +
                           std::string(kTemplateFilePrefix) + AName + std::string(kTemplateFileExtension);
  if (!FileExists(file)) return {};
  TKVApplication* session = CurrentWebApplication();
  const std::string filesURL =
      session != nullptr ? session->AppURLBase + std::string(kFilesFolder) : AController->GetFilesURL();
  return KVTextReplace(FileContents(file), kFilesReference, filesURL);
}

std::string BuiltInTemplate(const std::string& AName) {
  const std::unique_ptr<TStream> stream = TKVServer::ResourceAsStream(std::string(kBuiltInPrefix) + AName);
  return stream->ReadBytesAsString(stream->Size());
}

std::string ExceptionSpecific(const Exception* AException, const TKVServerControllerBase* AController) {
  if (dynamic_cast<const EInvalidSession*>(AException) == nullptr) return RSExceptionOther;
  const int timeout = AController != nullptr ? AController->SessionTimeout() : 0;
  return Format(RSExceptionSessionExpired, timeout, std::string(timeout == 1 ? "" : "s"));
}

// The page written into the topmost framework window by a script.
std::string PageInScript(std::string APage) {
  APage = KVStringReplace(KVStringReplace(APage, "\r", ""), "\n", "");
  return std::string(kScriptHead) + std::string(KVTopFunction) + std::string(kWriteOpen) + EscapeJSString(APage) +
         std::string(kWriteClose);
}

}  // namespace

void TKVServer::ServeMessage(TWebRequest& ARequest, const std::string& AName, std::string& VPage,
                             const Exception* AException, const std::string& AParams, const std::string& AMessage) {
  const TKVServerControllerBase* controller = gServerController;
  std::string page = TemplateFile(controller, AName);
  if (page.empty()) page = BuiltInTemplate(AName);

  const std::string base =
      EscapeHTMLAttribute((controller != nullptr ? controller->URLBase : std::string()) + ARequest.ScriptName());
  page = KVTextReplace(page, kContent, MessageAsHTML(AMessage));
  page = KVTextReplace(page, kHolvexLogo, base + std::string(kHolvexLogoPath));
  page = KVTextReplace(page, kKorvellaLogo, base + std::string(kKorvellaLogoPath));
  page = KVTextReplace(page, kAppAddress, base + "/");
  page = KVTextReplace(page, kExceptionSpecific, MessageAsHTML(ExceptionSpecific(AException, controller)));
  TStringList params;
  ParseCommaString(params, AParams);
  params.Add(std::string(kAppName) + "=" + (controller != nullptr ? controller->AppName() : std::string()));
  for (int i = 0; i < params.Count(); ++i)
    page = KVTextReplace(page, Placeholder(params.Names(i)), MessageAsHTML(params.ValueFromIndex(i)));

  // A device the application cannot serve may run no script at all: it gets the page as it is.
  VPage = dynamic_cast<const EDeviceNotSupported*>(AException) != nullptr ? page : PageInScript(page);
}

void TKVServer::ServeError(TWebRequest& ARequest, const Exception& AException, std::string& VPage) {
  ServeMessage(ARequest, std::string(kErrorName), VPage, &AException, {}, AException.Message);
}

void TKVServer::ServeError(TWebRequest& ARequest, const std::string& AMessage, std::string& VPage) {
  ServeMessage(ARequest, std::string(kErrorName), VPage, nullptr, {}, AMessage);
}

}  // namespace korvella
