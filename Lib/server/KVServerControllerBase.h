// The server controller: the application's configuration singleton (a data module the application derives and
// lays out in its form resource), its setting objects, its events, the folders and URLs it derives, and the two
// background threads it owns (cache purge and session time-out).
//
// Construction (TComponent::Create<TMyController>(), or CreateComponent(gServerControllerClass, nullptr)):
//   1. ContentPath gets its default.
//   2. CreateNew: InitControl (publishes the instance in gServerController and gSC, sets the defaults), then the
//      default cache folder is computed.
//   3. The form resource is streamed; Loaded reads "port.ini", writes out the built-in files when a web-server
//      extension serves them from a folder, and locks the folder settings.
//   4. Description and DisplayName get their defaults; InitDesignTime completes AppName and the folders.
//   5. AfterConstruction fires OnCreate, then creates the cache folder (readable by the server's user only, 0700;
//      a folder that exists already is used only when it belongs to that user and nobody else may enter it) and
//      starts the "Cache Purge" thread when CacheExpiry is above 0.
// Freeing (Free) stops the "Session Timeout" thread, frees the session registry, stops the purge thread, deletes
// the cache folder when the controller created it, and clears gServerController and gSC.
//
// Threads: the controller is built and configured on one thread before requests run; request threads then read
// it without a lock. The folder settings refuse changes once loaded (the setting lock). What request threads do
// call concurrently (DoNewSession, the URL getters, NewCacheFile, the Do* event raisers) writes no shared member.
//
// COM does not exist on this platform: ComInitialization is kept as a setting and initialises nothing; there is
// no thread token to impersonate either.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVSystem.h"
#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVVCLComponent.h"
#include "Lib/core/KVFileReference.h"
#include "platform/classes/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Threads.h"

namespace korvella {

class TKVApplication;
class TKVBaseForm;
class TStringStream;
class TWebRequest;
class TWebResponse;

// ---- setting types -------------------------------------------------------------------------------------------

// COM initialisation of request threads (kept for form resources; nothing is initialised on this platform).
KV_ENUM(TComInitialization, ciNone, ciNormal, ciMultiThreaded)
// Whether the controller writes the creation of its cache folder to the log file.
KV_ENUM(TLogOptions, loNone, loFile)
// Where the dispatcher's lines about requests go (a session started, a submit executed, a built-in file served): the
// host's console, the log file, or nowhere.
KV_ENUM(TKVRequestLog, rlConsole, rlFile, rlNone)
// Treatment of a plain request while an SSL port is set.
KV_ENUM(TKVNonSSLRequest, nsAccept, nsBlock, nsRedirect)
// The protocol version asked of the listener. Stored only: the listener never offers less than TLS 1.2.
KV_ENUM(TKVSSLVersion, sslv2, sslv23, sslv3)
// Compression level handed to the compressor, 1 to 9.
using TKVCompressionLevel = int;
// Where render streams keep their bytes.
using TKVRendering = TKVRenderMode;

// ---- event types ---------------------------------------------------------------------------------------------

using TOnDispatch = std::function<void(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled)>;
using TOnCloseSessionEvent = std::function<void(TKVApplication* ASession)>;
using TOnExceptionEvent = std::function<void(TKVApplication* AApplication, Exception& AException, bool& Handled)>;
using TOnGetSessionID = std::function<void(TKVApplication* ASession, std::string& VNewSessionID)>;
using TOnNewSessionEvent = std::function<void(TKVApplication* ASession, TKVBaseForm*& VMainForm)>;
using TOnBackButtonEvent = std::function<void(int ASubmittedSequence, int ACurrentSequence,
                                              const std::string& AFormName, bool& VHandled, bool& VExecute)>;
using TOnBeforeRenderEvent = std::function<void(TKVApplication* ASession, TKVBaseForm* AForm, TKVBaseForm*& VNewForm)>;
using TOnAfterRenderEvent = std::function<void(TKVApplication* ASession, TKVBaseForm* AForm)>;
using TOnUserTag = std::function<void(const std::string& aName, TStrings& aParams, TStringStream& aOutput)>;
using TOnSessionTag =
    std::function<void(TKVApplication* aSession, const std::string& aName, TStrings& aParams, TStringStream& aOutput)>;

// ---- what the controller needs from the units built on it ----------------------------------------------------

// The reply compressor as the controller uses it.
class IKVCompressor {
 public:
  virtual ~IKVCompressor() = default;
  virtual void Compress(TObject* Sender, TWebRequest& ARequest, TWebResponse& AResponse, bool& Handled) = 0;
};

// Entry points of the session registry, the session, the compressor, the URL responders and the built-in file
// registry. Each of those units fills its entries from its init function, before the controller is created, and
// empties them at finalisation. An empty entry means that unit is not in the program: the controller does
// without (no sweep, nothing to free, no session URL) or, for compression, refuses to enable it.
struct TKVServerControllerServices {
  // One pass of the session time-out sweep: removes the sessions idle for their time-out and frees them.
  std::function<void()> RemoveExpiredSessions;
  // Frees the session registry with every session in it.
  std::function<void()> FreeSessions;
  // A session's application URL base, user cache folder and user cache URL.
  std::function<std::string(TKVApplication* ASession)> SessionAppURLBase;
  std::function<std::string(TKVApplication* ASession)> SessionUserCacheDir;
  std::function<std::string(TKVApplication* ASession)> SessionUserCacheURL;
  // Makes a compressor working at ALevel; raises when compression cannot work.
  std::function<std::unique_ptr<IKVCompressor>(TKVCompressionLevel ALevel)> CreateCompressor;
  // The request operation of a URL responder.
  std::function<bool(TComponent* AResponder, TKVApplication* ASession, TWebRequest& ARequest,
                     TWebResponse& AResponse)>
      ResponderRequest;
  // Calls AVisit for every registered built-in file, in registration order, with its URL path and content.
  using TBuiltInFileVisitor = std::function<void(const std::string& AURLPath, TStream& AContent)>;
  std::function<void(const TBuiltInFileVisitor& AVisit)> ForEachBuiltInFile;
};
TKVServerControllerServices& KVServerControllerServices();

// ---- setting objects -----------------------------------------------------------------------------------------

// TLS settings of the stand-alone listener.
//
// The certificate password is never part of the form resource: the listener reads it at run time through
// CertificatePassword(), from the file named by KORVELLA_CERT_PASSWORD_FILE (which must be readable by its owner
// only) or else from the environment variable KORVELLA_CERT_PASSWORD. A value a form resource still carries is
// ignored, and the writer never writes one.
class TKVSSLOptions : public TPersistent {
 public:
  KV_CLASS(TKVSSLOptions, TPersistent)
  static constexpr const char* PasswordVariable = "KORVELLA_CERT_PASSWORD";
  static constexpr const char* PasswordFileVariable = "KORVELLA_CERT_PASSWORD_FILE";

  TKVNonSSLRequest NonSSLRequest = nsAccept;
  int Port = 0;
  TKVSSLVersion SSLVersion = sslv3;

  // The password from the run-time settings above; "" when neither is set. Raises EKVException when the file
  // cannot be read or others may read it (nothing of its content is in the message).
  std::string CertificatePassword() const;

  // What the form resource reads and writes: always empty, and assignments are dropped.
  std::string StreamedCertificatePassword() const { return {}; }
  void SetStreamedCertificatePassword(const std::string& /*Value*/) {}

  KV_PUBLISHED_PROP(CertificatePassword, StreamedCertificatePassword, SetStreamedCertificatePassword)
  KV_PUBLISHED_VAR(NonSSLRequest)
  KV_PUBLISHED_VAR(Port)
  KV_PUBLISHED_VAR(SSLVersion)

  // Copies every setting of another TKVSSLOptions; other sources go to TPersistent.
  void Assign(const TPersistent* Source) override;
};

// Reply compression settings; owns the compressor while enabled at run time.
class TKVCompression : public TPersistent {
 public:
  KV_CLASS(TKVCompression, TPersistent)
  static constexpr TKVCompressionLevel MinLevel = 1;
  static constexpr TKVCompressionLevel MaxLevel = 9;
  static constexpr TKVCompressionLevel DefaultLevel = 6;

  TKVCompression() = default;
  // AOwner tells design time from run time; it may be null (then it is run time).
  explicit TKVCompression(const TComponent* AOwner) : FOwner(AOwner) {}
  ~TKVCompression() override;

  bool Enabled() const noexcept { return FEnabled.load(std::memory_order_acquire); }
  // A change frees the compressor; at run time true makes a new one with Level (and stays false in a
  // web-server extension); at design time the value is only stored.
  void SetEnabled(bool Value);
  TKVCompressionLevel Level() const noexcept { return FLevel; }
  // Raises ERangeError for a level outside 1..9.
  void SetLevel(TKVCompressionLevel Value);
  // The compressor while enabled at run time, else null. A request holds its own reference while it compresses, so
  // switching compression off (or on at another level) while requests run frees nothing under them.
  std::shared_ptr<IKVCompressor> Compressor() const;

  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(Level, Level, SetLevel)

  // Copies Enabled (through its setter) and Level from another TKVCompression; other sources go to TPersistent.
  void Assign(const TPersistent* Source) override;

 private:
  bool DesignTime() const noexcept;

  const TComponent* FOwner = nullptr;
  std::atomic<bool> FEnabled{false};
  TKVCompressionLevel FLevel = DefaultLevel;
  // Guarded by a plain lock rather than an atomic shared pointer, whose lock bit the thread sanitizer cannot see.
  mutable std::mutex FCompressorLock;
  std::shared_ptr<IKVCompressor> FCompressor;
  void StoreCompressor(std::shared_ptr<IKVCompressor> ACompressor);
};

// ---- background threads ----------------------------------------------------------------------------------------

// Deletes cache files older than the expiry, one pass every interval (15 s), until terminated.
//
// Only what the controller made is touched: when it created the cache folder itself (OwnsFolder) the whole tree is
// purged, otherwise only the "temp" folder below it. Files are deleted by age only, folders are kept, and
// symbolic links are never followed (a link is at most removed itself).
class TCachePurgeThread : public TThread {
 public:
  static constexpr std::chrono::milliseconds DefaultInterval{15000};

  TCachePurgeThread(std::string ACacheDir, bool AOwnsFolder, int AExpiryMinutes,
                    std::chrono::milliseconds AInterval = DefaultInterval);
  ~TCachePurgeThread() override;

  // Both wait for a running pass.
  void SetCacheDir(const std::string& ACacheDir, bool AOwnsFolder);
  void SetExpiry(int AExpiryMinutes);
  // True while a pass deletes files.
  bool Purging() const noexcept { return FPurging.load(); }
  // One pass now, on the calling thread (under the thread's lock, like the loop's own passes).
  void PurgeOnce();

 protected:
  void Execute() override;

 private:
  std::mutex FLock;  // guards the three settings below and each pass
  std::string FCacheDir;
  bool FOwnsFolder;
  int FExpiryMinutes;
  const std::chrono::milliseconds FInterval;
  std::atomic<bool> FPurging{false};
};

// Runs the session time-out sweep (KVServerControllerServices().RemoveExpiredSessions) every interval (60 s)
// until terminated; ends within moments of Terminate. An exception of a sweep never ends the thread.
class TSessionTimeoutThread : public TThread {
 public:
  static constexpr std::chrono::milliseconds DefaultInterval{60000};

  explicit TSessionTimeoutThread(std::chrono::milliseconds AInterval = DefaultInterval) : FInterval(AInterval) {}
  ~TSessionTimeoutThread() override;

 protected:
  void Execute() override;

 private:
  const std::chrono::milliseconds FInterval;
};

// ---- the controller ----------------------------------------------------------------------------------------------

class TKVServerControllerBase : public TKVDataModule, public IKVControllerSettings {
 public:
  KV_CLASS(TKVServerControllerBase, TKVDataModule)
  // Making one publishes it in gServerController and makes folders: the writer writes all its settings.
  KV_WITHOUT_PROTOTYPE
  // ---- IKVControllerSettings: what the units below the server read -------------------------------------------
  TKVRenderMode GetRenderMode() const override { return RenderMode; }
  std::string GetCacheFolder() const override { return FCacheDir; }
  bool GetUseInternalFiles() const override { return FUseInternalFiles; }
  std::string GetDocType() const override { return DocType; }
  std::string GetCharSet() const override { return CharSet.empty() ? std::string(KVDefaultCharSet) : CharSet; }
  bool GetPageTransitions() const override { return PageTransitions; }
  bool GetJavascriptDebug() const override { return JavascriptDebug; }
  bool GetDesigning() const override { return GetDesignMode(); }
  std::string GetContentPath() const override { return FContentPath; }
  std::string GetFilesDir() const override { return FFilesDir; }
  const TStrings* GetContentFiles() const override { return FContentFiles.get(); }
  const TStrings* GetHTMLHeaders() const override { return FHTMLHeaders.get(); }
  bool GetEnableImageToolbar() const override { return EnableImageToolbar; }
  bool GetShowLoadingAnimation() const override { return ShowLoadingAnimation; }
  int GetServerResizeTimeout() const override { return ServerResizeTimeout; }
  bool GetHistoryEnabled() const override { return HistoryEnabled; }
  const TKVFileReference* GetStyleSheet() const override { return FStyleSheet.get(); }
  std::string GetTemplateDir() const override { return FTemplateDir; }
  bool GetAuthRestrictsAll() const override;

  static constexpr std::string_view DefaultAppName = "MyApplication";
  static constexpr std::string_view DefaultDescription = "Korvella Application";
  static constexpr std::string_view PortIniFile = "port.ini";
  static constexpr int DefaultMaxSessions = 50'000;
  static constexpr int DefaultMaxSessionStartsPerSecond = 20;
  static constexpr int DefaultMaxSessionsPerAddress = 1'000;
  static constexpr int DefaultUnansweredSessionTimeout = 30;
  static constexpr int DefaultMaxWaitingRequestsPerSession = 2;
  static constexpr int DefaultMaxUploadFieldSize = 256;
  static constexpr int DefaultMaxUploadStoragePerSession = 512;
  static constexpr int DefaultMaxUploadStoragePerAddress = 1024;
  static constexpr int DefaultMaxUploadStorage = 4096;
  static constexpr int DefaultMaxUploadFiles = 100;
  static constexpr int DefaultMinUploadRate = 1;
  static constexpr int DefaultMaxFailedSignIns = 10;
  static constexpr int DefaultSignInLockoutSeconds = 60;
  static constexpr int DefaultMaxPictureMemoryPerSession = 256;
  static constexpr int DefaultStrictTransportSecurity = 31'536'000;  // a year

  TKVServerControllerBase() = default;
  ~TKVServerControllerBase() override;

  // The non-virtual constructor: a controller of class T (this class unless named) without owner, made as the
  // hosting program makes one. What it leaves out elsewhere (COM initialisation, the thread token for
  // impersonation) does not exist on this platform.
  template <class T = TKVServerControllerBase>
  static TOwned<T> Create(bool /*AInternal*/) {
    return TComponent::Create<T>();
  }

  // Stores the application's controller class in gServerControllerClass (not while registrations are refused).
  static void SetServerControllerClass(TClass AClass);
  // A new, empty, uniquely named cache file whose name starts with APrefix in upper case: in the current
  // session's user cache folder with AUserCache, else in the cache folder (the temporary folder without a
  // controller). Returns its full name.
  static std::string NewCacheFile(const std::string& APrefix, bool AUserCache);
  // Deletes the files of AFolder and its sub-folders (all with AAge 0, else those older than AAge days) and, with
  // ARemoveFolders, the emptied sub-folders. Refuses roots, "." and ".." and doubled separators with the
  // assertion text. Symbolic links are never followed.
  static void PurgeDirectory(const std::string& AFolder, bool ARemoveFolders, double AAge);

  // ---- published settings (plain stores) ----
  bool AllowIE6 = false;
  bool AllowMultipleSessionsPerUser = false;
  bool AuthBeforeNewSession = false;
  TComponent* Auther = nullptr;  // the user/password checker (TKVAuther)
  std::string BoundIP;
  std::string CharSet;
  TComInitialization ComInitialization = ciNone;
  bool DebugHTML = false;
  std::string Description;
  std::string DisplayName;
  std::string DocType;
  bool EnableImageToolbar = false;
  TKVShowMessageType ExceptionDisplayMode = smAlert;
  bool HistoryEnabled = false;
  bool JavascriptDebug = false;
  TLogOptions Log = loNone;
  std::string MasterTemplate;
  bool PageTransitions = false;
  int Port = 0;
  int RedirectMsgDelay = 0;
  int ServerResizeTimeout = 0;
  bool ShowLoadingAnimation = true;
  TComponent* TimeoutResponse = nullptr;   // a TKVURLResponderBase
  TComponent* UnhandledRequest = nullptr;  // a TKVURLResponderBase
  std::string URLBase;

  // ---- published settings of the server's own protection and capacity ----
  // The host name absolute links name (feeds, a page's alternate link to its feed, the application URL): "name",
  // "name:port", or "https://name[:port]" behind a balancer that ends TLS. Empty: the request's Host header when it
  // names this server (the machine name, a BoundIP address, the address the request came in on, "localhost" over
  // loopback), else the address the request came in on. Set it when users reach the server by another name.
  std::string PublicHost;
  // Binding by tag: a GET of the application with the query key "bind" naming a session's tagged name opens that
  // session in the browser that sent it (its page and cookies), so that whoever holds the tag gets the session.
  // Off by default; a tag is an unguessable random name unless the application sets one of its own.
  bool AllowBindByTag = false;
  // Session pages and replies may be framed by pages of other origins. Off by default: they carry
  // "Content-Security-Policy: frame-ancestors 'self'" and "X-Frame-Options: SAMEORIGIN".
  bool AllowFraming = false;
  // Live sessions at most; a start beyond it is answered 503 with Retry-After. 0: no limit.
  int MaxSessions = DefaultMaxSessions;
  // Session starts per second from one client address (an IPv6 client by its /64 network), with bursts of as many;
  // a start beyond it is answered 503 with Retry-After. 0: no limit.
  int MaxSessionStartsPerSecond = DefaultMaxSessionStartsPerSecond;
  // Live sessions started from one client address (an IPv6 client by its /64 network); a start beyond it is
  // answered 503 with Retry-After, so that one client cannot take the whole of MaxSessions. Behind a large NAT many
  // users share an address: raise it there (behind a balancer or reverse proxy, name it in ProxyProtocolFrom or
  // TrustedProxies instead). 0: no limit.
  int MaxSessionsPerAddress = DefaultMaxSessionsPerAddress;
  // Seconds a new session lives when its browser never comes back to it after the start (never posts the size
  // probe's page, nor sends any later request for it): such sessions hold no user, and a flood of starts that never
  // go further would otherwise keep MaxSessions full for the whole session time-out. A session that came back once
  // has the session time-out. Measured, as every duration, on the steady clock. 0: the session time-out only.
  int UnansweredSessionTimeout = DefaultUnansweredSessionTimeout;
  // Requests that may wait for one busy session; a request beyond it is answered 503 with Retry-After, so that one
  // session's slow handler cannot hold every worker thread. 0: no limit.
  int MaxWaitingRequestsPerSession = DefaultMaxWaitingRequestsPerSession;
  // Failed credential checks, from one client address (an IPv6 client by its /64 network) or for one user name,
  // within SignInLockoutSeconds, before that address or name is locked out; 0: no limit. A locked-out address is
  // answered 429 with Retry-After before the authenticator runs; for a locked-out name every address keeps one try,
  // so the right password still passes for its user elsewhere. Lock-outs in a row double, up to 64 times.
  int MaxFailedSignIns = DefaultMaxFailedSignIns;
  int SignInLockoutSeconds = DefaultSignInLockoutSeconds;
  // MiB the pictures of the image controls on one session's forms may take together (counted as 4 bytes a pixel);
  // a picture that would take them beyond it is refused (EInvalidGraphic) and not kept. 0: no limit.
  int MaxPictureMemoryPerSession = DefaultMaxPictureMemoryPerSession;
  // The stand-alone listener's threads that run requests, open connections (in all and from one address) and MiB
  // of request bodies held in memory at once; 0: the listener's own default. The host's command line overrides
  // them.
  int WorkerThreads = 0;
  int MaxConnections = 0;
  int MaxConnectionsPerAddress = 0;
  int MaxBodyMemory = 0;
  // Who the client is behind balancers and reverse proxies (the stand-alone listener), each a comma-separated list
  // of addresses and networks ("127.0.0.1, 10.0.0.0/8"): connections from ProxyProtocolFrom begin with the PROXY
  // protocol header (version 1 or 2) naming the client; requests from TrustedProxies name it in their
  // X-Forwarded-For header. The caps and quotas per client address then count each client by its own address, and
  // the balancer's connections count in the total only. Empty: none; no other peer is believed. The host's command
  // line overrides them.
  std::string ProxyProtocolFrom;
  std::string TrustedProxies;
  // Form posts that carry files ("multipart/form-data"). A plain (non-file) field of such a post is held in memory
  // up to this many KiB, and counts against the body memory like any posted body; a larger one is answered 413.
  // 0: no cap of its own.
  int MaxUploadFieldSize = DefaultMaxUploadFieldSize;
  // MiB of uploaded files kept on disk (while a request or a control holds them, each file counted in whole 4 KiB
  // blocks): for one session, for one client address (an IPv6 client by its /64 network) and in all. An upload that
  // would go beyond one of them is answered 413. Behind a balancer or reverse proxy that is not named in
  // ProxyProtocolFrom or TrustedProxies every client has its address: raise the one per address there. 0: no limit.
  int MaxUploadStoragePerSession = DefaultMaxUploadStoragePerSession;
  int MaxUploadStoragePerAddress = DefaultMaxUploadStoragePerAddress;
  int MaxUploadStorage = DefaultMaxUploadStorage;
  // Files one post may carry (a part with a file name and bytes, or with a name alone, makes a file; one with
  // neither makes none); a post with more is answered 413. 0: no cap of its own.
  int MaxUploadFiles = DefaultMaxUploadFiles;
  // KiB per second an upload must keep arriving at, measured over windows of a few seconds: a slower one is cut off
  // by the stand-alone listener (408) and what it stored goes with it. 0: any rate.
  int MinUploadRate = DefaultMinUploadRate;
  // Where the dispatcher's lines about requests go: the stand-alone host's console (rlConsole, as the host's log
  // view shows them), the log file the Log setting writes (the application's name with ".log", in the data folder,
  // GetDataPath: rlFile), or nowhere (rlNone), which costs a request nothing. The host's --request-log overrides it.
  TKVRequestLog RequestLog = rlConsole;
  // Seconds for which a browser that got a reply over TLS reaches this host name by https only, whatever address it
  // is given (the Strict-Transport-Security header of every reply over TLS): a user who once came over TLS cannot be
  // kept on plain HTTP by someone on the way. 0: the header is not sent.
  int StrictTransportSecurity = DefaultStrictTransportSecurity;

  // ---- published settings with rules ----
  const std::string& AppName() const noexcept { return FAppName; }
  // Raises for an empty name, keeping the old one.
  void SetAppName(const std::string& Value);
  const TKVDirectoryName& CacheDir() const noexcept { return FCacheDir; }
  void SetCacheDir(const TKVDirectoryName& Value);
  int CacheExpiry() const noexcept { return FCacheExpiry; }
  void SetCacheExpiry(int Value);
  TKVCompression* Compression() const noexcept { return FCompression.get(); }
  TStrings* ContentFiles() const noexcept { return FContentFiles.get(); }
  void SetContentFiles(const TStrings* Value);
  const TKVDirectoryName& FilesDir() const noexcept { return FFilesDir; }
  void SetFilesDir(const TKVDirectoryName& Value);
  TStrings* HTMLHeaders() const noexcept { return FHTMLHeaders.get(); }
  void SetHTMLHeaders(const TStrings* Value);
  const TKVDirectoryName& InternalFilesDir() const noexcept { return FInternalFilesDir; }
  void SetInternalFilesDir(const TKVDirectoryName& Value);
  const std::string& InternalFilesURL() const noexcept { return FInternalFilesURL; }
  void SetInternalFilesURL(const std::string& Value);
  int SessionTimeout() const noexcept { return FSessionTimeout; }
  // Raises RSInvalidSessionTimeout outside 0..600, keeping the old value.
  void SetSessionTimeout(int Value);
  TKVSSLOptions* SSLOptions() const noexcept { return FSSLOptions.get(); }
  TKVFileReference* StyleSheet() const noexcept { return FStyleSheet.get(); }
  // A reference with a URL or a file name clears Theme; the owned reference takes a copy.
  void SetStyleSheet(const TKVFileReference* Value);
  const std::string& TemplateDir() const noexcept { return FTemplateDir; }
  void SetTemplateDir(const std::string& Value);
  const std::string& Theme() const noexcept { return FTheme; }
  // Clears the style sheet's file name and URL, then stores the name.
  void SetTheme(const std::string& Value);
  bool UseInternalFiles() const noexcept { return FUseInternalFiles; }
  void SetUseInternalFiles(bool Value);
  // The pixels a picture read from outside (an upload, a stored blob, a file) may have at most, for the whole
  // process: a larger one is refused before its pixels are decoded. By default 32 Mi, which a 24-megapixel photo
  // stays under and a picture of 8192 x 8192 (a few KiB of PNG can claim it) does not; at most 64 Mi, and 0 stands
  // for that.
  int MaxPicturePixels() const noexcept { return FMaxPicturePixels; }
  void SetMaxPicturePixels(int Value);
  // MiB the pixels of all pictures of the process (every session's together) may take; a picture that would take
  // more is refused (EInvalidGraphic) before its pixels are made. By default 1024; 0: no limit.
  int MaxPictureMemory() const noexcept { return FMaxPictureMemory; }
  void SetMaxPictureMemory(int Value);
  // How many pictures are decoded at once; a few more wait their turn and the rest are refused (EInvalidGraphic).
  // By default 2; 0: no limit.
  int MaxPictureDecodes() const noexcept { return FMaxPictureDecodes; }
  void SetMaxPictureDecodes(int Value);
  // The framework version; assignments are ignored.
  std::string Version() const { return std::string(KVRuntimeVersion); }
  void SetVersion(const std::string& /*Value*/) {}

  // ---- published events ----
  TOnDispatch OnAfterDispatch;
  TOnDispatch OnBeforeDispatch;
  TOnCloseSessionEvent OnCloseSession;
  TOnExceptionEvent OnException;
  TOnGetSessionID OnGetSessionID;
  TOnNewSessionEvent OnNewSession;
  TOnBackButtonEvent OnBackButton;
  TOnBeforeRenderEvent OnBeforeRender;
  TOnAfterRenderEvent OnAfterRender;
  TOnUserTag OnUserTag;
  TOnSessionTag OnSessionTag;

  // In the order the form resource stores them.
  KV_PUBLISHED_VAR(AuthBeforeNewSession)
  KV_PUBLISHED_PROP(AppName, AppName, SetAppName)
  KV_PUBLISHED_VAR(BoundIP)
  KV_PUBLISHED_TYPED(CacheDir, "TKVDirectoryName", CacheDir, SetCacheDir)
  KV_PUBLISHED_VAR(CharSet)
  KV_PUBLISHED_PROP(CacheExpiry, CacheExpiry, SetCacheExpiry)
  KV_PUBLISHED_VAR(ComInitialization)
  KV_PUBLISHED_READONLY(Compression, FCompression)
  KV_PUBLISHED_VAR(Description)
  KV_PUBLISHED_VAR(DebugHTML)
  KV_PUBLISHED_VAR(DisplayName)
  KV_PUBLISHED_VAR(Log)
  KV_PUBLISHED_VAR(EnableImageToolbar)
  KV_PUBLISHED_VAR(ExceptionDisplayMode)
  KV_PUBLISHED_TYPED(FilesDir, "TKVDirectoryName", FilesDir, SetFilesDir)
  KV_PUBLISHED_VAR(HistoryEnabled)
  KV_PUBLISHED_TYPED(InternalFilesDir, "TKVDirectoryName", InternalFilesDir, SetInternalFilesDir)
  KV_PUBLISHED_PROP(InternalFilesURL, InternalFilesURL, SetInternalFilesURL)
  KV_PUBLISHED_VAR(JavascriptDebug)
  KV_PUBLISHED_READONLY(HTMLHeaders, FHTMLHeaders)
  KV_PUBLISHED_READONLY(ContentFiles, FContentFiles)
  KV_PUBLISHED_VAR(MasterTemplate)
  KV_PUBLISHED_VAR(PageTransitions)
  KV_PUBLISHED_VAR(Port)
  KV_PUBLISHED_VAR(RedirectMsgDelay)
  KV_PUBLISHED_VAR(ServerResizeTimeout)
  KV_PUBLISHED_VAR(Auther)
  KV_PUBLISHED_VAR(ShowLoadingAnimation)
  KV_PUBLISHED_PROP(SessionTimeout, SessionTimeout, SetSessionTimeout)
  KV_PUBLISHED_READONLY(StyleSheet, FStyleSheet)
  KV_PUBLISHED_READONLY(SSLOptions, FSSLOptions)
  KV_PUBLISHED_PROP(TemplateDir, TemplateDir, SetTemplateDir)
  KV_PUBLISHED_PROP(Theme, Theme, SetTheme)
  KV_PUBLISHED_VAR(URLBase)
  KV_PUBLISHED_PROP(UseInternalFiles, UseInternalFiles, SetUseInternalFiles)
  KV_PUBLISHED_PROP(Version, Version, SetVersion)
  KV_PUBLISHED_VAR(AllowMultipleSessionsPerUser)
  KV_PUBLISHED_VAR(UnhandledRequest)
  KV_PUBLISHED_VAR(TimeoutResponse)
  KV_PUBLISHED_VAR(OnAfterDispatch)
  KV_PUBLISHED_VAR(OnBeforeDispatch)
  KV_PUBLISHED_VAR(OnCloseSession)
  KV_PUBLISHED_VAR(OnException)
  KV_PUBLISHED_VAR(OnGetSessionID)
  KV_PUBLISHED_VAR(OnNewSession)
  KV_PUBLISHED_VAR(OnBackButton)
  KV_PUBLISHED_VAR(OnBeforeRender)
  KV_PUBLISHED_VAR(OnAfterRender)
  KV_PUBLISHED_VAR(OnUserTag)
  KV_PUBLISHED_VAR(OnSessionTag)
  KV_PUBLISHED_VAR(AllowIE6)
  KV_PUBLISHED_VAR(DocType)
  KV_PUBLISHED_VAR(AllowBindByTag)
  KV_PUBLISHED_VAR(AllowFraming)
  KV_PUBLISHED_VAR(MaxSessions)
  KV_PUBLISHED_VAR(MaxSessionStartsPerSecond)
  KV_PUBLISHED_VAR(MaxSessionsPerAddress)
  KV_PUBLISHED_VAR(UnansweredSessionTimeout)
  KV_PUBLISHED_VAR(MaxWaitingRequestsPerSession)
  KV_PUBLISHED_VAR(MaxFailedSignIns)
  KV_PUBLISHED_VAR(SignInLockoutSeconds)
  KV_PUBLISHED_VAR(MaxPictureMemoryPerSession)
  KV_PUBLISHED_PROP(MaxPicturePixels, MaxPicturePixels, SetMaxPicturePixels)
  KV_PUBLISHED_PROP(MaxPictureMemory, MaxPictureMemory, SetMaxPictureMemory)
  KV_PUBLISHED_PROP(MaxPictureDecodes, MaxPictureDecodes, SetMaxPictureDecodes)
  KV_PUBLISHED_VAR(WorkerThreads)
  KV_PUBLISHED_VAR(MaxConnections)
  KV_PUBLISHED_VAR(MaxConnectionsPerAddress)
  KV_PUBLISHED_VAR(MaxBodyMemory)
  KV_PUBLISHED_VAR(ProxyProtocolFrom)
  KV_PUBLISHED_VAR(TrustedProxies)
  KV_PUBLISHED_VAR(MaxUploadFieldSize)
  KV_PUBLISHED_VAR(MaxUploadStoragePerSession)
  KV_PUBLISHED_VAR(MaxUploadStoragePerAddress)
  KV_PUBLISHED_VAR(MaxUploadStorage)
  KV_PUBLISHED_VAR(MaxUploadFiles)
  KV_PUBLISHED_VAR(MinUploadRate)
  KV_PUBLISHED_VAR(PublicHost)
  KV_PUBLISHED_VAR(RequestLog)
  KV_PUBLISHED_VAR(StrictTransportSecurity)

  // ---- public, unpublished state ----
  // Root folder of the content pages and of file references; ends with "/"; locked after loading.
  const std::string& ContentPath() const noexcept { return FContentPath; }
  void SetContentPath(const std::string& Value);
  TKVRendering RenderMode = rnInMemory;
  // When InitControl ran, without milliseconds.
  TDateTime StartTime() const noexcept { return FStartTime; }
  // Base-36 milliseconds of the start, 10 characters.
  const std::string& StartStamp() const noexcept { return FStartStamp; }
  // The name of the default cache folder: the start stamp, "-" and 8 random base-36 characters, so that no one
  // can make the folder ahead of the server (which would then refuse to start, or use a folder it does not own).
  const std::string& RunFolderName() const noexcept { return FRunFolderName; }
  const std::string& MachineName() const noexcept { return FMachineName; }
  bool GUIActive() const noexcept { return FGUIActive.load(); }

  // ---- operations ----
  void Lock() noexcept { FLocked = true; }
  bool Locked() const noexcept { return FLocked; }
  // Raises Exception "<APropertyName> property is locked. ..." once locked.
  void CheckLock(std::string_view APropertyName) const;
  void MakeGUIActive() noexcept { FGUIActive = true; }
  bool AuthActive() const noexcept { return Auther != nullptr; }
  bool CallResponder(TKVApplication* ASession, TComponent* AResponder, TWebRequest& ARequest,
                     TWebResponse& AResponse) const;
  void Compress(TObject* Sender, TWebRequest& ARequest, TWebResponse& AResponse, bool& Handled) const;
  // The application folder with a trailing "/".
  static std::string GetAppPath();
  // Where the application writes files of its own that outlive a run (a database): the state folder the host was
  // given (a service's, whose program folder is read-only), else the application folder; ends with "/". The log
  // file goes there too.
  static std::string GetDataPath();
  const TKVDirectoryName& GetCacheDir() const noexcept { return FCacheDir; }
  // The current session's cache folder, for writing: made (0700) when first asked for.
  std::string GetUserCacheDir() const;
  std::string GetUserCacheURL() const;
  std::string GetCacheURL() const;
  std::string GetFilesURL() const override;
  std::string GetFilesNCURL() const;
  std::string GetInternalFilesURL() const;

  void DoNewSession(TKVApplication* ASession, TKVBaseForm*& VMainForm);
  void DoCloseSession(TKVApplication* ASession) const;
  // True when a handler is assigned (whether or not it set Handled).
  bool DoException(TKVApplication* AApplication, Exception& AException, bool& Handled) const;
  void DoGetSessionID(TKVApplication* ASession, std::string& VNewSessionID) const;
  void DoBackButton(int ASubmittedSequence, int ACurrentSequence, const std::string& AFormName, bool& VHandled,
                    bool& VExecute) const;
  void DoOnUserTag(const std::string& AName, TStrings& AParams, TStringStream& AOutput) const;
  void DoOnSessionTag(TKVApplication* ASession, const std::string& AName, TStrings& AParams,
                      TStringStream& AOutput) const;

  // The background threads (null until started) and whether the controller created its cache folder.
  TCachePurgeThread* CachePurgeThread() const noexcept { return FCachePurgeThread.get(); }
  TSessionTimeoutThread* SessionTimeoutThread() const;
  bool OwnsCacheFolder() const noexcept { return FOwnsCacheFolder; }

  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Destroy() override;
  void Loaded() override;

 protected:
  // Interval of the session time-out thread that DoNewSession starts (a seam for tests).
  virtual std::chrono::milliseconds SessionTimeoutInterval() const { return TSessionTimeoutThread::DefaultInterval; }
  // Interval of the cache purge thread (a seam for tests).
  virtual std::chrono::milliseconds CachePurgeInterval() const { return TCachePurgeThread::DefaultInterval; }

  void Construct() override;
  void CreateNew() override;
  void InitControl() override;
  void InitDesignTime() override;

 private:
  bool RunTime() const noexcept { return !GetDesignMode(); }
  // A web-server extension that serves the built-in files from a folder.
  bool ServesFilesFromFolder() const noexcept;
  // The folder rules behind the setters, without the lock check (construction re-derives through them).
  void ApplyCacheDir(const TKVDirectoryName& Value);
  void ApplyFilesDir(const TKVDirectoryName& Value);
  void ApplyInternalFilesDir(const TKVDirectoryName& Value, bool ACheckLock);
  void ApplyInternalFilesURL(const std::string& Value, bool ACheckLock);
  void RederiveFolders();
  void CompleteTemplateDir();
  void ReadPortIni();
  void WriteBuiltInFiles();
  void CreateCacheFolder();
  void StopSessionTimeoutThread() noexcept;
  void StopCachePurgeThread() noexcept;
  void DeleteCacheFolder() noexcept;
  void ClearGlobals() noexcept;
  void StyleSheetChanged(TKVFileReference* AReference);

  std::string FAppName;
  TKVDirectoryName FCacheDir;
  int FCacheExpiry = 120;
  std::unique_ptr<TKVCompression> FCompression;
  std::unique_ptr<TStringList> FContentFiles;
  std::string FContentPath;
  TKVDirectoryName FFilesDir;
  std::unique_ptr<TStringList> FHTMLHeaders;
  TKVDirectoryName FInternalFilesDir;
  std::string FInternalFilesURL;
  int FSessionTimeout = 10;
  int FMaxPicturePixels = static_cast<int>(DefaultPictureDecodeLimit);
  int FMaxPictureMemory = static_cast<int>(DefaultPictureMemoryLimit >> 20);
  int FMaxPictureDecodes = DefaultPictureDecodesAtOnce;
  std::unique_ptr<TKVSSLOptions> FSSLOptions;
  std::unique_ptr<TKVFileReference> FStyleSheet;
  std::string FTemplateDir;
  std::string FTheme;
  bool FUseInternalFiles = true;

  TDateTime FStartTime = 0;
  std::string FStartStamp;
  std::string FRunFolderName;
  std::string FMachineName;
  bool FLocked = false;
  std::atomic<bool> FGUIActive{false};
  // Web-server extension without internal files: the cache / files folder is not the one below the built-in
  // files folder.
  bool FCustomCache = false;
  bool FCustomFiles = false;
  // The URLs the setters derive (web-server extension without internal files); request threads derive theirs
  // from the session without storing them.
  std::string FCacheURL;
  std::string FFilesURL;

  bool FOwnsCacheFolder = false;
  std::unique_ptr<TCachePurgeThread> FCachePurgeThread;
  mutable std::mutex FSessionThreadLock;  // the first DoNewSession of many request threads starts one thread
  std::unique_ptr<TSessionTimeoutThread> FSessionTimeoutThread;
  std::atomic<bool> FSessionThreadStarted{false};  // the thread was started once (it may be stopped since)
};

}  // namespace korvella
