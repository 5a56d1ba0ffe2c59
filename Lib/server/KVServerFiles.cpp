// File serving of the dispatcher (see KVServer.h): the registry of built-in files (the browser scripts, images and
// message pages embedded into the runtime) and the replies for every kind of file: built-in files under "/$/js",
// "/$/gfx" and "/$/css", files of the files folder, of the cache folder, static images and style sheets and pages
// of the content folder. It also decides the 304 answers.
//
// Every name that comes from a request is mapped into its folder by URLPathToFilePath, which refuses whatever would
// leave it. Within the cache folder only what the browser may see is served: not the render stream's temporary
// files, not uploads still being handled, and a session's own folder only to that session's browser. A file that
// cannot be read is answered like a missing one, so that no reply carries a file name of the server.
//
// The registry is filled at start-up and only read afterwards; every reply gets a stream of its own over the shared
// bytes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVUtils.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

// ---- names and texts ------------------------------------------------------------------------------------------

constexpr std::string_view kIfModifiedSince = "If-Modified-Since";
constexpr std::string_view kNotModified = "Not modified";
constexpr std::string_view kIndexFile = "index.html";
constexpr std::string_view kTmpExtension = ".tmp";
constexpr std::string_view kGfxPrefix = "KV_GFX_";
constexpr std::string_view kJsPrefix = "KV_JS_";
constexpr std::string_view kCssPrefix = "KV_CSS_";
constexpr std::string_view kJsExtension = ".js";
constexpr std::string_view kCssExtension = ".css";
// A built-in script or style named with the runtime's version never changes under that name: caches keep it a year.
constexpr std::string_view kCacheControlHeader = "Cache-Control";
constexpr std::string_view kExpiresHeader = "Expires";
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
constexpr TDateTime kImmutableDays = 365;
// Cache files the browser never gets: uploads waiting for their control carry this prefix.
constexpr std::string_view kUploadPrefix = "MIME";
// How far a request's date may lie ahead of the clock and still count.
constexpr TDateTime kClockLeeway = 60.0 / SecsPerDay;
constexpr std::string_view kUserCacheSegment = "user";
constexpr std::string_view kStaticExtensions[] = {".JPG", ".GIF", ".CSS", ".PNG"};

// A built-in file as the browser and the written-out folder see it.
struct TBuiltInFile {
  std::string_view Name;
  std::string_view URL;
};

// The dispatcher's own built-in files, in registration order.
constexpr TBuiltInFile kBuiltInFiles[] = {
    {"KV_FAVICON", "FAVICON.ICO"},
    {"KV_GFX_ERROR", "Error.html"},
    {"KV_GFX_SESSIONTIMEOUT", "SessionTimeout.html"},
    {"KV_JS_KVCOMMON", "/js/KVCommon.js"},
    {"KV_JS_KVEXPLORER", "/js/KVExplorer.js"},
    {"KV_JS_KVOPERA", "/js/KVOpera.js"},
    {"KV_JS_KVGECKO", "/js/KVGecko.js"},
    {"KV_JS_KVCL", "/js/KVCL.js"},
    {"KV_JS_KVPRESCRIPT", "/js/KVPreScript.js"},
    {"KV_JS_KVAJAX", "/js/KVAjax.js"},
    {"KV_JS_KVSPLITTER", "/js/KVSplitter.js"},
    {"KV_JS_TABCONTROL", "/js/tabcontrol.js"},
    {"KV_GFX_Tp", "/gfx/Tp.gif"},
    {"KV_GFX_LogoHolvex", "/gfx/HolvexLogo.gif"},
    {"KV_GFX_LogoKorvella", "/gfx/KorvellaLogo.gif"},
    {"KV_GFX_loading", "/gfx/loading.gif"},
};

// ---- the registry -----------------------------------------------------------------------------------------------

struct TInternalFile {
  std::string Name;  // upper case
  std::string URL;
  std::string_view Data;
};

// GInternalFiles: the registered built-in files in registration order. Made on the first registration; read-only
// while requests run.
std::unique_ptr<std::vector<TInternalFile>> GInternalFiles;

const TInternalFile* FindInternalFile(std::string_view AName) {
  if (!GInternalFiles) return nullptr;
  const std::string name = UpperCase(AName);
  for (const TInternalFile& file : *GInternalFiles)
    if (file.Name == name) return &file;
  return nullptr;
}

// ---- request dates ----------------------------------------------------------------------------------------------

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool ReadNumber(std::string_view& AText, int AMinDigits, int AMaxDigits, int& VValue) {
  int digits = 0;
  VValue = 0;
  while (digits < AMaxDigits && !AText.empty() && AText.front() >= '0' && AText.front() <= '9') {
    VValue = VValue * 10 + (AText.front() - '0');
    AText.remove_prefix(1);
    ++digits;
  }
  return digits >= AMinDigits;
}

bool ReadLiteral(std::string_view& AText, std::string_view ALiteral) {
  if (!AText.starts_with(ALiteral)) return false;
  AText.remove_prefix(ALiteral.size());
  return true;
}

// An HTTP date as browsers send it back ("Sun, 06 Nov 1994 08:49:37 GMT", the day also without its leading zero),
// in universal time. Anything else is no date.
bool TryParseHTTPDate(std::string_view AText, TDateTime& VUniversal) {
  std::string_view text = AText;
  const std::size_t comma = text.find(", ");
  if (comma != std::string_view::npos && comma <= 3) text.remove_prefix(comma + 2);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, 1, 2, day) || !ReadLiteral(text, " ") || text.size() < 4) return false;
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), text.substr(0, 3));
  if (month == std::end(kMonths)) return false;
  text.remove_prefix(3);
  if (!ReadLiteral(text, " ") || !ReadNumber(text, 4, 4, year) || !ReadLiteral(text, " ") ||
      !ReadNumber(text, 2, 2, hour) || !ReadLiteral(text, ":") || !ReadNumber(text, 2, 2, minute) ||
      !ReadLiteral(text, ":") || !ReadNumber(text, 2, 2, second) || text != " GMT")
    return false;
  return TryEncodeDateTime(year, static_cast<int>(month - std::begin(kMonths)) + 1, day, hour, minute, second, 0,
                           VUniversal);
}

// The request's If-Modified-Since in local time; -1 when it carries none, none that is a date, one later than now
// (give or take the difference between the clock and file times), or when the request reads nothing (a method
// other than GET and HEAD).
TDateTime IfModifiedSince(TWebRequest& ARequest) {
  if (ARequest.MethodType() != mtGet && ARequest.MethodType() != mtHead) return -1;
  TDateTime universal = 0;
  if (!TryParseHTTPDate(Trim(ARequest.GetFieldByName(kIfModifiedSince)), universal)) return -1;
  const TDateTime local = UTCToLocalTime(universal);
  if (local > Now() + kClockLeeway) return -1;
  return local;
}

// HTTP dates carry whole seconds: times are compared as the second they fall in. A date read from a header is a
// whole second already, up to the rounding of its arithmetic, so it is rounded to the nearest; a file's own time
// has any fraction, so it is cut to its second (rounding it up would make a file changed in the last instant of a
// second newer than the date the browser got for it).
std::int64_t HeaderSecond(TDateTime AValue) { return std::llround(AValue * SecsPerDay); }
std::int64_t SecondOf(TDateTime AValue) { return static_cast<std::int64_t>(std::floor(AValue * SecsPerDay)); }

void AnswerNotModified(TWebResponse& AResponse) {
  AResponse.StatusCode = 304;
  AResponse.ReasonString = std::string(kNotModified);
}

// ---- folders --------------------------------------------------------------------------------------------------

TKVServerControllerBase& Controller() {
  if (gServerController == nullptr) throw EKVException(RSNoServerController);
  return *gServerController;
}

// The "/"-separated segments of a path, empty ones left out.
std::vector<std::string> Segments(std::string_view APath) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= APath.size()) {
    const std::size_t end = std::min(APath.find('/', start), APath.size());
    if (end > start) result.emplace_back(APath.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// The content type of a file: of its extension, or for a file ending in ".tmp" or a file of the cache folder made
// without an extension of the three letters its name begins with ("JPG1A2B3C" is a JPEG image, "HTMLx1Y2z3" a page).
std::string FileContentType(const std::string& AFile) {
  const std::string extension = ExtractFileExt(AFile);
  const bool cacheFile = gServerController != nullptr && !gServerController->GetCacheDir().empty() &&
                         StartsStr(IncludeTrailingPathDelimiter(gServerController->GetCacheDir()), AFile);
  if ((extension.empty() && cacheFile) || SameText(extension, kTmpExtension))
    return GetContentType("." + ExtractFileName(AFile).substr(0, 3));
  return GetContentType(extension);
}

// ---- the cache folder -----------------------------------------------------------------------------------------

// Whether the browser may have the cache file the argument names: never the render stream's temporary files or
// uploads waiting for their control; a session's own folder is looked at apart (SessionOfFolder).
bool MayServeCacheFile(const std::vector<std::string>& ASegments) {
  if (ASegments.empty()) return false;
  if (ASegments.front() == KVRenderTempFolder) return false;
  if (StartsText(kUploadPrefix, ASegments.back())) return false;
  return !SameText(ASegments.front(), kUserCacheSegment) || ASegments.size() > 1;
}

// The session whose cache folder AFolder names, held, when the browser's cookies name that session: the folder's
// name is a secret of the session's own that leads to no session, so only the session's own browser gets its files.
// Null when the cookies name no session with that folder; the time-out reply when they name none that is live.
TKVSessionLock SessionOfFolder(TWebRequest& ARequest, const std::string& AFolder) {
  const TStrings& cookies = ARequest.CookieFields();
  const std::string name = SessionCookieName(CustomTrackIDCookie, ARequest.IsSecure());
  bool named = false;
  bool live = false;
  for (int i = 0; i < cookies.Count(); ++i) {
    if (cookies.Names(i) != name) continue;
    named = true;
    TKVSessionLock session(GSessions->LookupAndLock(cookies.ValueFromIndex(i), 0));
    if (!session) continue;
    live = true;
    if (session->HasUserCacheName(AFolder)) return session;
  }
  // An expired session's files are gone with it: the browser gets the time-out reply.
  if (named && !live) throw EInvalidSession(RSSessionNotFound);
  return {};
}

void AnswerNotFound(TWebResponse& AResponse, bool& VCacheable) {
  AResponse.StatusCode = 404;
  AResponse.SendResponse();
  VCacheable = false;
}

void ServeCacheFile(const std::string& AArgument, TWebRequest& ARequest, TWebResponse& AResponse, bool& VCacheable) {
  TKVServer::Log(RSLogCacheFile + AArgument);
  const std::vector<std::string> segments = Segments(AArgument);
  if (!MayServeCacheFile(segments)) return AnswerNotFound(AResponse, VCacheable);
  if (SameText(segments.front(), kUserCacheSegment)) {
    const TKVSessionLock session = SessionOfFolder(ARequest, segments[1]);
    // The files of a session that has not authenticated are as closed as its pages.
    if (!session || SessionAwaitsAuthentication(*session.Get(), ARequest)) return AnswerNotFound(AResponse, VCacheable);
  }
  VCacheable = AArgument.find('/') != std::string::npos;
  std::string file;
  if (!TryURLPathToFilePath(Controller().GetCacheDir(), AArgument, file)) file.clear();
  TKVServer::QueueFile(file, true, ARequest, AResponse);
  if (AResponse.StatusCode == 200) VCacheable = AResponse.LastModified > 0;
  // A session's files (an upload frame's page holds its proof token, a picture what its user uploaded) are its
  // user's alone: no cache, shared or the browser's, keeps them ("no-store", as for its pages).
  if (SameText(segments.front(), kUserCacheSegment)) VCacheable = false;
}

// ---- built-in files ---------------------------------------------------------------------------------------------

std::string StatusText(const TWebResponse& AResponse) { return "(" + IntToStr(AResponse.StatusCode) + ")"; }

// A built-in file the browser holds already, by the controller's start time (a second of leeway for the date's
// whole seconds).
bool BrowserHoldsBuiltIn(TWebRequest& ARequest) {
  const TDateTime since = IfModifiedSince(ARequest);
  return since > 0 && SecondOf(Controller().StartTime()) - HeaderSecond(since) <= 1;
}

// The registered built-in file's stream as the reply, with the start time as its modification time. A name that
// is registered for none is answered 404 with nothing of the name: it came from the request.
void SendBuiltIn(const std::string& AName, const std::string& AContentType, TWebResponse& AResponse) {
  if (FindInternalFile(AName) == nullptr) {
    AResponse.StatusCode = 404;
    AResponse.SendResponse();
    return;
  }
  AResponse.SetContentStream(TKVServer::ResourceAsStream(AName));
  AResponse.ContentType = AContentType;
  AResponse.LastModified = Controller().StartTime();
}

void MarkImmutable(TWebResponse& AResponse) {
  if (AResponse.StatusCode != 200 || AResponse.ContentStream() == nullptr) return;
  AResponse.SetCustomHeader(kCacheControlHeader, kImmutable);
  AResponse.SetCustomHeader(kExpiresHeader, TKVServer::DateTimeToInternetStr(Now() + kImmutableDays, true));
}

// The content type of an image: of the requested path's extension; a path without one ("/$/gfx/LogoKorvella")
// takes the extension the image is registered with.
std::string ImageContentType(TWebRequest& ARequest, const std::string& AName) {
  std::string extension = ExtractFileExt(ARequest.PathInfo());
  if (extension.empty())
    if (const TInternalFile* file = FindInternalFile(AName)) extension = ExtractFileExt(file->URL);
  return GetContentType(extension);
}

void ServeBuiltInFile(TCmdCondition ACommand, const std::string& AArgument, TWebRequest& ARequest,
                      TWebResponse& AResponse, bool& VCacheable) {
  const bool notModified = BrowserHoldsBuiltIn(ARequest);
  if (notModified) {
    AnswerNotModified(AResponse);
    VCacheable = false;
  }
  switch (ACommand) {
    case cmdGfx: {
      std::string base = AArgument.substr(0, AArgument.find('.'));
      std::replace(base.begin(), base.end(), '/', '_');
      const std::string name = std::string(kGfxPrefix) + base;
      if (!notModified) SendBuiltIn(name, ImageContentType(ARequest, name), AResponse);
      TKVServer::Log(RSLogInternalGraphic + StatusText(AResponse) + AArgument);
      return;
    }
    case cmdJs: {
      // "KVCommon.js_11.0.64": the script's name before the version; without the version nothing is named.
      const std::size_t version = AArgument.find(KVRuntimeVersion);
      const std::string script = version == std::string::npos ? std::string() : AArgument.substr(0, version);
      const std::string name = std::string(kJsPrefix) + script.substr(0, script.find('.'));
      if (!notModified) {
        SendBuiltIn(name, GetContentType(kJsExtension), AResponse);
        MarkImmutable(AResponse);
      }
      TKVServer::Log(RSLogJavaScript + StatusText(AResponse) + AArgument);
      return;
    }
    case cmdCSS: {
      const std::string name = std::string(kCssPrefix) + AArgument.substr(0, AArgument.find('.'));
      if (!notModified) {
        SendBuiltIn(name, GetContentType(kCssExtension), AResponse);
        if (AArgument.find(KVRuntimeVersion) != std::string::npos) MarkImmutable(AResponse);
      }
      TKVServer::Log(RSLogCSSRequest + StatusText(AResponse) + AArgument);
      return;
    }
    default:
      return;
  }
}

// ---- content files ------------------------------------------------------------------------------------------------

// The address of a folder's index page: the path's segments, each URL-encoded and joined by single "/" (so that
// neither "//host" nor "?" or "#" in a folder name can turn the address into another site or query), ending in
// "/index.html".
std::string IndexAddress(const std::string& APath) {
  std::string address;
  for (const std::string& segment : Segments(APath)) address += "/" + EscapeURLComponent(segment);
  return address + "/" + std::string(kIndexFile);
}

// The path as the index redirect names it: a web-server extension's below its application's URL base (its script
// name when no session serves the request), and without the session id a session of its own carries in its URLs.
std::string RedirectPath(TKVApplication* ASession, const TWebRequest& ARequest, std::string APath) {
  if (ASession == nullptr) return GAppType == atISAPI ? ARequest.ScriptName() + APath : APath;
  if (GAppType == atISAPI) APath = KVStringReplace(ASession->AppURLBase + APath, KVExecPath, "");
  if (gServerController != nullptr && gServerController->AllowMultipleSessionsPerUser)
    APath = KVStringReplace(APath, "/" + ASession->AppID(), "");
  return APath;
}

}  // namespace

// ---- TKVServer: the registry ------------------------------------------------------------------------------------

void TKVServer::AddInternalFile(const std::string& AName, const std::string& AURL, std::string_view AModule) {
  if (FindInternalFile(AName) != nullptr) return;
  const TResourceBlob* blob = FindResource(AModule, AName);
  if (blob == nullptr) throw EKVException(Format(RSCantFindInternalFile, AName));
  if (!GInternalFiles) GInternalFiles = std::make_unique<std::vector<TInternalFile>>();
  GInternalFiles->push_back({UpperCase(AName), AURL, blob->Data});
}

void TKVServer::AddInternalFiles() {
  for (const TBuiltInFile& file : kBuiltInFiles) AddInternalFile(std::string(file.Name), std::string(file.URL));
}

void TKVServer::FreeInternalFiles() { GInternalFiles.reset(); }

std::unique_ptr<TStream> TKVServer::ResourceAsStream(const std::string& AName) {
  const TInternalFile* file = FindInternalFile(AName);
  if (file == nullptr) throw EKVException(Format(RSResourceNotFound, AName));
  return std::make_unique<TCloneMemoryStream>(file->Data);
}

// ---- TKVServer: files ---------------------------------------------------------------------------------------------

bool TKVServer::QueueFile(const std::string& AFile, bool ANotFound404, TWebRequest& ARequest,
                          TWebResponse& AResponse) {
  std::unique_ptr<TStream> stream;
  if (FileExists(AFile)) {
    try {
      stream = std::make_unique<TFileStream>(AFile, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception&) {
      // Unreadable counts as missing: the reason names the file, which is no client's business.
      stream.reset();
    }
  }
  if (!stream) {
    if (ANotFound404) {
      AResponse.StatusCode = 404;
      AResponse.SendResponse();
    }
    return false;
  }
  QueueFileStream(AFile, std::move(stream), true, ARequest, AResponse);
  return true;
}

void TKVServer::QueueFileStream(const std::string& AFile, std::unique_ptr<TStream> AStream, bool ACheckModified,
                                TWebRequest& ARequest, TWebResponse& AResponse) {
  TDateTime modified = 0;
  const bool known = FileAge(AFile, modified) && modified > 0;
  if (ACheckModified && known) {
    const TDateTime since = IfModifiedSince(ARequest);
    if (since > 0 && HeaderSecond(since) >= SecondOf(modified)) {
      AnswerNotModified(AResponse);
      return;
    }
  }
  AResponse.ContentType = FileContentType(AFile);
  AResponse.SetContentStream(std::move(AStream));
  // A time that cannot be read is not sent: a browser would take it for the file's.
  if (known) AResponse.LastModified = modified;
}

bool TKVServer::IsStaticFile(const std::string& APath) {
  return std::any_of(std::begin(kStaticExtensions), std::end(kStaticExtensions),
                     [&APath](std::string_view AExtension) { return EndsText(AExtension, APath); });
}

bool TKVServer::ServeStaticFile(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse) {
  std::string file;
  if (HasHiddenSegment(APath) || !TryURLPathToFilePath(Controller().ContentPath(), APath, file)) return false;
  return FileExists(file) && QueueFile(file, false, ARequest, AResponse);
}

bool TKVServer::ServeFileByPath(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse) {
  const std::string& folder = Controller().FilesDir();
  if (folder.empty() || HasHiddenSegment(APath)) return false;
  std::string file;
  if (!TryURLPathToFilePath(folder, APath, file) || !FileExists(file)) {
    // A page that names a file of the files folder relative to its own folder still finds it there.
    const std::vector<std::string> segments = Segments(APath);
    if (segments.size() < 2 || !TryURLPathToFilePath(folder, segments.back(), file) || !FileExists(file))
      return false;
  }
  return QueueFile(file, false, ARequest, AResponse);
}

bool TKVServer::ServeContentFile(TKVApplication* ASession, TWebRequest& ARequest, const std::string& /*APassword*/,
                                 const std::string& /*AUserName*/, const std::string& /*AClientAddress*/,
                                 const std::string& APath, TWebResponse& AResponse) {
  std::string path = APath;
  if (ASession != nullptr && !ASession->AppFormURL.empty()) path = KVStringReplace(path, ASession->AppFormURL, "");
  // A path that would leave the folder, or that names a hidden file or folder, names no page.
  std::string file;
  if (HasHiddenSegment(path) || !TryURLPathToFilePath(Controller().ContentPath(), path, file)) return false;
  // Names holding "#" are the folder's own (templates, fragments, settings): never served, never redirected to.
  if (file.find('#') != std::string::npos) return false;
  const bool folderPath = path.ends_with('/') && path != "/";
  if (folderPath || DirectoryExists(file)) {
    const std::string index = IncludeTrailingPathDelimiter(file) + std::string(kIndexFile);
    if (folderPath || FileExists(index)) {
      // The browser is sent on to the index page's own address and asks for it there.
      TKVServer::SendRedirect(IndexAddress(RedirectPath(ASession, ARequest, path)), AResponse);
      return true;
    }
  }
  const auto& process = KVServerServices().ProcessContentFile;
  std::unique_ptr<TStream> stream;
  if (process && process(ARequest, file, ASession, stream)) {
    if (!stream) return false;
    QueueFileStream(file, std::move(stream), false, ARequest, AResponse);
    return true;
  }
  return FileExists(file) && QueueFile(file, false, ARequest, AResponse);
}

void TKVServer::ServeInternalFile(TCmdCondition ACommand, const std::string& AArgument, TWebRequest& ARequest,
                                  TWebResponse& AResponse, bool& VCacheable) {
  if (ACommand == cmdCache)
    ServeCacheFile(AArgument, ARequest, AResponse, VCacheable);
  else
    ServeBuiltInFile(ACommand, AArgument, ARequest, AResponse, VCacheable);
}

// ---- the unit -----------------------------------------------------------------------------------------------------

namespace {

void VisitBuiltInFiles(const TKVServerControllerServices::TBuiltInFileVisitor& AVisit) {
  if (!GInternalFiles) return;
  for (const TInternalFile& file : *GInternalFiles) {
    TCloneMemoryStream stream(file.Data);
    AVisit(file.URL, stream);
  }
}

std::string MessagePageOf(TWebRequest& ARequest, const std::string& AName, const Exception* AException,
                          const std::string& AParams, const std::string& AMessage) {
  std::string page;
  TKVServer::ServeMessage(ARequest, AName, page, AException, AParams, AMessage);
  return page;
}

}  // namespace

void InitializeKVServer() {
  TKVServer::AddInternalFiles();
  TKVServerServices& services = KVServerServices();
  services.ServeFileByPath = &TKVServer::ServeFileByPath;
  services.QueueFile = &TKVServer::QueueFile;
  services.ResourceAsStream = &TKVServer::ResourceAsStream;
  services.ServeStaticFile = &TKVServer::ServeStaticFile;
  services.ServeContentFile = &TKVServer::ServeContentFile;
  services.ServeInternalFile = &TKVServer::ServeInternalFile;
  services.ServeMessage = &MessagePageOf;
  KVServerControllerServices().ForEachBuiltInFile = &VisitBuiltInFiles;
}

void FinalizeKVServer() {
  TKVServerServices& services = KVServerServices();
  services.ServeFileByPath = nullptr;
  services.QueueFile = nullptr;
  services.ResourceAsStream = nullptr;
  services.ServeStaticFile = nullptr;
  services.ServeContentFile = nullptr;
  services.ServeInternalFile = nullptr;
  services.ServeMessage = nullptr;
  KVServerControllerServices().ForEachBuiltInFile = nullptr;
  TKVServer::FreeInternalFiles();
}

}  // namespace korvella
