// The request dispatcher: TKVServer, the single entry point of every HTTP request. The hosting program hands it
// each request as a TWebRequest/TWebResponse pair on one of its connection threads; the dispatcher normalises the
// path, decides which URL command the request carries, finds or creates the session, runs the command, maps
// failures to replies and finally sets the caching headers of the reply. It also offers the small helpers that
// generated pages and replies share: the internet date text, the time-zone bias, redirects, the KVTop script
// function, and the log notifications that the host delivers on its main thread.
//
// Threads: KVServerDefaultAction runs on many connection threads at once. It holds at most one session lock, always
// through TKVSessionLock, so that no road leaves a session locked; the thread's current session is cleared at the
// end of every road. Log and LogBytes only post notifications; the host runs them on its main thread in posting
// order (LogQueue).
//
// Request execution on a session (starting a session, submits, updates, uploads, callbacks, size reports and the
// small replies they write) is the dispatcher's own, in KVServerExecution.cpp; so are file serving (built-in files
// and their registry, the files, cache and content folders, static images and style sheets) in KVServerFiles.cpp
// and the message pages (error, server error, session time-out) in KVServerMessages.cpp. The pages and scripts the
// dispatcher answers with itself are KVServerPages; the URL and field names it shares with pages and browser
// scripts are in Lib/core/KVProtocol.h. The request road reaches file serving, message pages and the units built
// on it (URL responders, the authenticator, content handlers) through KVServerServices(): InitializeKVServer fills
// the file and message entries, the other units their own. A road that needs an entry nobody has filled answers
// "501 Not Implemented" with a short page naming what is missing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Lib/core/KVException.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVAuthThrottle.h"
#include "Lib/server/KVStartLimiter.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Threads.h"
#include "platform/web/WebDispatch.h"

namespace korvella {

class TKVApplication;
class TKVBaseForm;
class TKVSessionLock;
class TStream;
class TStrings;

// No start form exists for the device that asked (raised when a session starts without a main form class).
KV_DECLARE_KV_EXCEPTION(EDeviceNotSupported, EKVException);

// The URL command of a request, in this order. cmdNewType marks a request that path routing has already
// answered; no command word maps to cmdReentry.
enum TCmdCondition {
  cmdUnknown,
  cmdReentry,
  cmdStart,
  cmdStop,
  cmdExec,
  cmdFiles,
  cmdFilesNC,
  cmdUpdate,
  cmdCache,
  cmdGfx,
  cmdJs,
  cmdResize,
  cmdCall,
  cmdUpload,
  cmdCSS,
  cmdPing,
  cmdCallback,
  cmdNewType,
  cmdForcedStart,
  cmdAuthentication
};

// The command of a command word (the first path segment after "/$/"), upper-cased first; cmdUnknown when the
// table has no such word.
TCmdCondition CommandOfWord(std::string_view AWord);

// What a URL responder found by the URL map is to the dispatcher.
enum TKVResponderKind {
  rkNone,     // no responder
  rkRaw,      // answers requests itself (DoRequest)
  rkAppForm,  // starts or switches a session to its application form
  rkOther     // any other responder: the request goes on as a framework command
};

struct TKVURLMatch {
  TComponent* Responder = nullptr;
  TKVResponderKind Kind = rkNone;
};

// What the start road hands to Start.
struct TKVStartRequest {
  std::string UserAgent;
  std::string ClientAddress;
  std::string AppFormPath;
  TComponent* AppFormResponder = nullptr;
  std::string Password;
  std::string UserName;
};

// The entries through which the dispatcher reaches the units built on it. Each unit fills its entries from its
// init function before requests run and empties them at its finalisation; the entries are read, never written,
// while requests run.
struct TKVServerServices {
  // ---- URL map and URL responders -----------------------------------------------------------------------------------
  // The responder registered for a path. Empty: no path has one.
  std::function<TKVURLMatch(const std::string& APath)> FindMatch;
  // The application-form responder's form for the session: created owned by the session, its URL request fired
  // with the request (not shown yet).
  std::function<TKVBaseForm*(TComponent* AResponder, TKVApplication* ASession, TWebRequest& ARequest)>
      CreateFormInstance;

  // ---- built-in, static, cached and content files ---------------------------------------------------------------------
  // A file of the files folder named by the request path; false when the path names none. Empty: none is.
  std::function<bool(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse)> ServeFileByPath;
  // Sends the file (with the If-Modified-Since rule); when it does not exist: false, and with ANotFound404 a sent
  // 404 reply.
  std::function<bool(const std::string& AFileName, bool ANotFound404, TWebRequest& ARequest, TWebResponse& AResponse)>
      QueueFile;
  // A new stream over a built-in resource; raises for an unregistered name.
  std::function<std::unique_ptr<TStream>(const std::string& AName)> ResourceAsStream;
  // An image or style sheet of the content folder; false when there is no such file. Empty: there is none.
  std::function<bool(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse)> ServeStaticFile;
  // A page of the content folder (processed by its content handler); false when there is none. Empty: none is.
  std::function<bool(TKVApplication* ASession, TWebRequest& ARequest, const std::string& APassword,
                     const std::string& AUserName, const std::string& AClientAddress, const std::string& APath,
                     TWebResponse& AResponse)>
      ServeContentFile;
  // The CACHE, GFX, JS and CSS commands with their argument.
  std::function<void(TCmdCondition ACommand, const std::string& AArgument, TWebRequest& ARequest,
                     TWebResponse& AResponse, bool& VCacheable)>
      ServeInternalFile;

  // The content handler's answer for a file of the content folder: true when a handler is registered for the
  // file's extension, with its reply in VStream (none when it produced nothing). Empty: no content handlers.
  std::function<bool(TWebRequest& ARequest, const std::string& AFileName, TKVApplication* ASession,
                     std::unique_ptr<TStream>& VStream)>
      ProcessContentFile;

  // ---- message pages ------------------------------------------------------------------------------------------------
  // The page of the message template AName ("Error", "SESSIONTIMEOUT") for the request. Empty: a short built-in page
  // with the message escaped.
  std::function<std::string(TWebRequest& ARequest, const std::string& AName, const Exception* AException,
                            const std::string& AParams, const std::string& AMessage)>
      ServeMessage;

  // ---- authentication and forms ---------------------------------------------------------------------------------------
  // The authenticator's verdict on a user name and password. Empty while an authenticator is assigned: refused.
  std::function<bool(TComponent* AAuther, const std::string& AUserName, const std::string& APassword)> CheckUser;
  // Whether the form's class requires authentication for this request. Empty: whenever an authenticator is
  // assigned.
  std::function<bool(TKVBaseForm* AForm, TWebRequest& ARequest)> RequestAuth;
};
TKVServerServices& KVServerServices();

class TKVServer : public TCustomWebDispatcher {
 public:
  KV_CLASS(TKVServer, TCustomWebDispatcher)
  // Making one publishes it in GKVServer.
  KV_WITHOUT_PROTOTYPE
  // The script function written into the small script pages: it returns the topmost framework window.
  static constexpr std::string_view KVTop = KVTopFunction;

  // ---- the dispatch events (bound when the server is created) ------------------------------------------------------
  void KVServerBeforeDispatch(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled);
  void KVServerDefaultAction(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled);
  void KVServerAfterDispatch(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled);

  // The notifications of Log and LogBytes; the host drains it on its main thread (TMainThreadQueue::Drain runs
  // them in posting order).
  TMainThreadQueue& LogQueue() noexcept { return FLogQueue; }
  // The count of session starts per client address behind the controller's MaxSessionStartsPerSecond.
  TKVStartLimiter& StartLimiter() noexcept { return FStartLimiter; }
  // The status a request that has a body is refused with before its body is read, by its method, decoded path and
  // content type; 0 when its road takes it. A road that takes no post (ping, built-in files, the cache and files
  // folders, the favicon) refuses any body: 413. A form post that carries files ("multipart/form-data") is taken
  // only by the roads that take uploads, the submits (of "/$" and the application's own paths) and "/$/upload/":
  // 415 on any other command. A host calls it once a request's head is read; the dispatcher asks it too.
  static int BodyRefusal(std::string_view AMethod, std::string_view APath, std::string_view AContentType);
  // The count of failed credential checks per client address and user name behind the controller's
  // MaxFailedSignIns and SignInLockoutSeconds.
  TKVAuthThrottle& AuthThrottle() noexcept { return FAuthThrottle; }
  // Whether the content folder holds "index.html", which answers the path "/". Looked at once a second at most: a
  // start of a session is that path, and must not cost a file-system call each.
  bool HasIndexPage(const std::string& AContentPath);

  // ---- class operations ---------------------------------------------------------------------------------------------
  // Post a log notification to GKVServer's queue, where the controller's RequestLog sends the dispatcher's lines:
  // to the host's log view (rlConsole, while the controller's GUI flag is set), to the log file (rlFile: the line is
  // appended when the queue is drained; counts are not posted), or nowhere (rlNone). Delivered to the log view, the
  // notification calls GLogProcedure (text, true) and then GLogBytesProcedure (count) when assigned; nothing at all
  // when GLogProcedure is not assigned. A text notification carries count 0, a count notification an empty text; a
  // count is posted only while GLogBytesProcedure is assigned (every reply has one, and nothing else would see it).
  static void Log(const std::string& AText);
  // Log, with the local time ("dd mmm yyyy hh:nn:ss ") in front of the line on the log view; a line for the log file
  // is not given it, since the file dates every line itself.
  static void LogDated(const std::string& AText);
  static void LogBytes(int ACount);
  // Whether a Log call now would post anything: a caller whose line costs something to make asks first.
  static bool LogWanted();
  // The log file (LogFileName "log") as the lines for it find it. CheckLogFile tries it now and answers whether it
  // can be written; AppendToLogFile appends a line (a line that cannot be written is lost and counted). A failure is
  // told once through the warning hook, and once more when lines reach the file again, with the number lost
  // meanwhile: a log that cannot be written never floods the console with a line per request. Both run on the
  // thread that drains LogQueue (the host's main thread).
  bool CheckLogFile();
  void AppendToLogFile(const std::string& AText);
  // What the log says for a session: "#" + 8 hexadecimal digits of a hash of its id. A session id opens its session
  // to whoever holds it, so it is never logged; the tag still tells one session's lines from another's, and cannot
  // be turned back into the id (it holds 32 bits of an id of 128 random ones). An empty id gives "".
  static std::string LogTag(std::string_view ASessionID);

  // The local time-zone bias in days at this moment: adding it to local time gives universal time. Raises
  // EKVException with the system's error text when the zone cannot be read.
  static double TimeZoneBias();
  // "Sun, 6 Nov 1994 08:49:37 GMT": with AGMT the local AValue converted to universal time, labelled "GMT";
  // otherwise AValue as it is, labelled "+0000".
  static std::string DateTimeToInternetStr(TDateTime AValue, bool AGMT);

  // A web-server extension redirects with a Location header, status 302 and reason "Redirecting"; a stand-alone
  // program sends the reply's own redirect.
  static void SendRedirect(const std::string& AURL, TWebResponse& AResponse);
  // A small page whose script moves the topmost framework window to AURL (written as a script string literal, so
  // no URL can end the literal or the script).
  static std::string RedirectAsPartial(const std::string& AURL);

  // User name and password of the request: the Basic credentials of its Authorization header (decoded with
  // GMimeDecoder), or the server variables "Auth_User" / "Auth_Pass".
  static void GetUserPass(TWebRequest& ARequest, std::string& VUser, std::string& VPass);

  // A new session for the request, neither registered nor locked, bound to the request, announced through the
  // controller's DoNewSession. The caller frees it (FreeSession).
  static TKVApplication* CreateSession(TWebRequest& ARequest, TWebResponse& AResponse, const std::string& APassword,
                                       const std::string& AUserName, const std::string& AClientAddress);
  // The live session of the id, locked by the calling thread and held by VLock (VCreated false); otherwise a new
  // session from CreateSession (VCreated true, VLock empty; the caller frees it).
  static TKVApplication* LocateOrCreateSession(bool& VCreated, TKVSessionLock& VLock, const std::string& ASessionID,
                                               TWebRequest& ARequest, TWebResponse& AResponse,
                                               const std::string& APassword, const std::string& AUserName,
                                               const std::string& AClientAddress);

  // Chooses the thread's page form class from a page name ("main.html" -> the registered form class "TMAIN").
  static void DoTemplateReference(TWebRequest& ARequest, std::string& AWord);
  // The page form class DoTemplateReference chose on the calling thread (null when none).
  static TClass PageFormClass() noexcept;

  // ---- request execution on a session ------------------------------------------------------------------------------
  // Starts a session: creates it (EUnknownBrowserException for a browser it cannot serve), binds it to the request
  // and makes it the thread's current session, registers and locks it (VSession holds it from then on, so that the
  // caller releases it on every road), announces it, and shows its first form: the application-form responder's,
  // else the one OnNewSession names, else the thread's page form, else a new main form read from its resource
  // (EDeviceNotSupported without gMainFormClass; EKVException RSMustBeAppForm for a form of a class no session
  // accepts). VStartURL: the application's "/$" URL. True.
  static bool Start(const TKVStartRequest& AStart, std::string& VStartURL, TKVSessionLock& VSession,
                    TWebRequest& ARequest, TWebResponse& AResponse);
  // The application's "/$" URL for the session: its URL base when that addresses it already, else the request's
  // script name and the base joined in front of "/$".
  static std::string StartURL(const TKVApplication& ASession, TWebRequest& ARequest);
  // Runs a submit, update, upload or callback on the held session and writes the reply: a callback takes the
  // callback road; a submit whose track id is the session's the in-step road; any other the out-of-step road. A
  // session that terminates is released from VSession and freed once its reply is written. EKVException
  // RSNoServerController without a server controller.
  static void Exec(TKVSessionLock& VSession, std::uint32_t ATrack, TStrings& AParams, const std::string& AClientAddress,
                   TWebRequest& ARequest, TWebResponse& AResponse, TCmdCondition ACommand);
  // The callback road: executes, then answers the XML callback reply (the form's update, or script that submits
  // the page again when the active form changed).
  static void ExecCallback(TKVSessionLock& VSession, TStrings& AParams, TWebResponse& AResponse);
  // The in-step road: executes, then answers the page (cmdExec), a redirect, or for updates and uploads the script
  // page that submits the page again.
  static void ExecWhenTracIDIsInSync(TKVSessionLock& VSession, TStrings& AParams, TWebResponse& AResponse,
                                     TCmdCondition ACommand);
  // A request that may not execute anything on the held session (it does not prove it comes from the session's own
  // page): the active form rendered as it stands; nothing runs and the track id stays. The session cookies are set
  // only with ASetCookies (a session opened by its tag): otherwise a request whose cookies another page of the same
  // host planted would have its reply write them over the browser's own.
  static void ShowActiveForm(TKVSessionLock& VSession, TWebRequest& ARequest, TWebResponse& AResponse,
                             bool ASetCookies = false);
  // The out-of-step road (the browser's back button): executes only when OnBackButton asks for it, then answers
  // the page again.
  static void ExecWhenTracIDIsNotInSync(TKVSessionLock& VSession, std::uint32_t ATrack, TStrings& AParams,
                                        TWebResponse& AResponse);
  // Applies the browser size the request posts ("KV_width", "KV_height") to an HTML 4.0 active form; with a track
  // other than 0 the reply is the script page that moves the controls (track 0 is the size probe's post, which
  // goes on to Exec).
  void ServeFormResizeCommand(TKVApplication* ASession, std::uint32_t ATrack, TWebRequest& ARequest,
                              TWebResponse& AResponse, TStrings& AParams, const std::string& AClientAddress);
  // A live session gets the session cookies; a terminated one the expired session cookie and its termination reply.
  static void CheckForTerminated(TWebResponse& AResponse, TKVApplication& ASession);
  // The reply of a terminated session: a page that redirects (after the message, when there is one) or writes the
  // termination message; during a callback the script that does so, in the callback reply.
  static void TerminateApplication(TKVApplication& ASession, TWebResponse& AResponse);
  // A page that sends the browser to the session's RedirectURL, on a connection that closes.
  static void GenerateRedirect(TKVApplication& ASession, TWebResponse& AResponse);

  // ---- built-in files (KVServerFiles.cpp) ---------------------------------------------------------------------------
  // Registers the built-in file AName (kept upper-cased) with its URL path: its bytes are the embedded resource of
  // AModule of that resource name ("KV_JS_KVCOMMON"), found ignoring case; the URL path only says where the file is
  // served. A name registered already is left as it is. EKVException RSCantFindInternalFile when the module has no
  // resource of that name.
  static void AddInternalFile(const std::string& AName, const std::string& AURL,
                              std::string_view AModule = KVRuntimeResourceModule);
  // Registers the dispatcher's own built-in files: the favicon, the two message pages, the browser scripts and the
  // framework's images.
  static void AddInternalFiles();
  // Forgets every registered built-in file.
  static void FreeInternalFiles();
  // A new stream of its own over the bytes of a registered built-in file (name compared ignoring case); the
  // caller owns it. EKVException RSResourceNotFound for a name that is not registered.
  static std::unique_ptr<TStream> ResourceAsStream(const std::string& AName);

  // ---- files of the folders (KVServerFiles.cpp) ---------------------------------------------------------------------
  // Sends the file AFile as the reply, answering 304 when the request's If-Modified-Since shows that the browser
  // holds it already; true. When it does not exist: false, and with ANotFound404 a sent 404 reply.
  static bool QueueFile(const std::string& AFile, bool ANotFound404, TWebRequest& ARequest, TWebResponse& AResponse);
  // Sends AStream as the reply for the file AFile: its content type from the file's extension (a ".tmp" cache file
  // by the three letters its name begins with), its modification time as LastModified. With ACheckModified a
  // browser that holds the file already gets 304 instead.
  static void QueueFileStream(const std::string& AFile, std::unique_ptr<TStream> AStream, bool ACheckModified,
                              TWebRequest& ARequest, TWebResponse& AResponse);
  // Whether the path names an image or style sheet of the content folder (".jpg", ".gif", ".css", ".png").
  static bool IsStaticFile(const std::string& APath);
  // The image or style sheet of the content folder named by the path; false when there is none.
  static bool ServeStaticFile(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse);
  // A page of the content folder: a folder's index page (after a redirect to it), the content handler's reply for
  // its extension, or the file itself. False when there is none or its name holds "#".
  static bool ServeContentFile(TKVApplication* ASession, TWebRequest& ARequest, const std::string& APassword,
                               const std::string& AUserName, const std::string& AClientAddress,
                               const std::string& APath, TWebResponse& AResponse);
  // A file of the files folder named by a request path (or, failing that, by its last segment); false when the path
  // names none.
  static bool ServeFileByPath(const std::string& APath, TWebRequest& ARequest, TWebResponse& AResponse);
  // The CACHE, GFX, JS and CSS commands with their argument.
  static void ServeInternalFile(TCmdCondition ACommand, const std::string& AArgument, TWebRequest& ARequest,
                                TWebResponse& AResponse, bool& VCacheable);

  // ---- message pages (KVServerMessages.cpp) -------------------------------------------------------------------------
  // The page of the message template AName ("Error", "SESSIONTIMEOUT"): the template file "KV" + AName + ".html" of
  // the controller's template folder, else the built-in page, with its placeholders filled (AParams: a comma text of
  // name=value pairs). Unless AException is an EDeviceNotSupported the page is written by a script into the topmost
  // framework window.
  static void ServeMessage(TWebRequest& ARequest, const std::string& AName, std::string& VPage,
                           const Exception* AException, const std::string& AParams, const std::string& AMessage);
  // The error page of an exception, or of a message without one.
  static void ServeError(TWebRequest& ARequest, const Exception& AException, std::string& VPage);
  static void ServeError(TWebRequest& ARequest, const std::string& AMessage, std::string& VPage);

 protected:
  // Adds the default action item and binds the dispatch events; publishes the server in GKVServer.
  void InitControl() override;
  void Destroy() override;

 private:
  TMainThreadQueue FLogQueue;
  // Tell a failure of the log file once, and that it is written again once.
  void LogFileFailed(const Exception& AFailure);
  void LogFileWritten();
  // What the log file's last line or check found; on the thread that drains FLogQueue only.
  bool FLogFileFailing = false;
  std::int64_t FLogLinesLost = 0;
  TKVStartLimiter FStartLimiter;
  TKVAuthThrottle FAuthThrottle;
  std::atomic<std::int64_t> FIndexCheckedAt{0};  // steady-clock milliseconds of the last look (0: never)
  std::atomic<bool> FIndexExists{false};
};

// The last dispatcher created (null once it is freed).
extern TKVServer* GKVServer;

// A stream of its own over bytes it does not own (a built-in file's): every reply reads the shared bytes from its
// own position. It cannot be written.
class TCloneMemoryStream : public TCustomMemoryStream {
 public:
  KV_CLASS(TCloneMemoryStream, TCustomMemoryStream)
  explicit TCloneMemoryStream(std::string_view AData) {
    SetPointer(const_cast<char*>(AData.data()), static_cast<std::int64_t>(AData.size()));
  }
  std::int64_t Write(const void* /*Buffer*/, std::int64_t /*Count*/) override { return 0; }
};

// Starts the dispatcher's unit: registers its built-in files and fills the file and message entries of
// KVServerServices() (and the controller's built-in file walk). Finalizing empties them again.
void InitializeKVServer();
void FinalizeKVServer();

}  // namespace korvella
