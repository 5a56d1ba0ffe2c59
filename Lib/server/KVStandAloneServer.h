// The component a stand-alone program places between the runtime and its own window or console: it receives the
// dispatcher's log lines and reply byte counts and passes them on through its events, counts the live sessions,
// writes the start-up banner, builds the start URL and opens a browser on it.
//
// Threads: Log, LogBytes and the session events run on the host's main thread (the session events are posted to
// the dispatcher's main-thread queue when a dispatcher exists, else they run where the session was made or freed).
// The session count may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"

namespace korvella {

class TKVApplication;

KV_ENUM(TKVWebBrowser, wbDefault, wbIE, wbOpera, wbFirefox)

using TOnDebugLog = std::function<void(TObject* ASender, const std::string& ALog)>;
using TOnDebugLogBytes = std::function<void(TObject* ASender, int ABytes)>;
using TOnUpdateTotalBytes = std::function<void(TObject* ASender, int ABytes)>;
// Starts a program from an argument vector (the first element is the program, looked up on PATH when it holds no
// "/"), without a shell and without waiting for it; answers 0 or the error number of the failure.
using TKVProcessLauncher = std::function<int(const std::vector<std::string>& AArgs)>;

// The ports the host really bound; -1 for either: the server controller's setting.
struct TKVBoundPorts {
  int HTTP = -1;
  int HTTPS = -1;
};

class TKVStandAloneServer : public TComponent {
 public:
  KV_CLASS(TKVStandAloneServer, TComponent)

  // Stores the three handlers (and the bound ports) first, then constructs, so that the banner already reaches
  // the handlers.
  static TKVStandAloneServer* Create(TComponent* AOwner, TOnDebugLog AOnDebugLog, TOnDebugLogBytes AOnDebugLogBytes,
                                     TOnUpdateTotalBytes AOnUpdateTotalBytes, TKVBoundPorts APorts = {});

  bool DebugLog = false;
  std::string Params;
  TKVWebBrowser RunIn = wbDefault;
  bool RunSSL = false;
  TOnDebugLog OnDebugLog;
  TOnDebugLogBytes OnDebugLogBytes;
  TOnUpdateTotalBytes OnUpdateTotalBytes;
  TNotifyEvent OnNewSession;
  TNotifyEvent OnCloseSession;
  KV_PUBLISHED_VAR(DebugLog)
  KV_PUBLISHED_VAR(Params)
  KV_PUBLISHED_VAR(RunIn)
  KV_PUBLISHED_VAR(RunSSL)
  KV_PUBLISHED_VAR(OnDebugLog)
  KV_PUBLISHED_VAR(OnDebugLogBytes)
  KV_PUBLISHED_VAR(OnUpdateTotalBytes)
  KV_PUBLISHED_VAR(OnNewSession)
  KV_PUBLISHED_VAR(OnCloseSession)

  // Set at creation: the first component takes the log hooks (GLogProcedure, and GLogBytesProcedure when it was
  // given a byte-count handler) unless another holder has them, and gives them back when it goes.
  // Sets the registry's session hooks, calls the transport's init hook, logs the banner, makes the controller's
  // log active and obeys the switches "LaunchBrowser", "LaunchBrowserSSL" and "Minimize" of the command line.
  void Initialize();
  // "http(s)://host[:port]/$/start[?Params]"; "" without a server controller.
  std::string StartURL(bool ASSL = false) const;
  // Opens the start URL in the browser RunIn names. Raises Exception "Error N while launching browser." when the
  // browser cannot be started.
  void Run();
  void ExecuteApplicationDefault(bool ASSL);
  void ExecuteApplicationIE();
  void ExecuteApplicationOpera();
  void ExecuteApplicationFirefox();
  // Whether the browser was found on PATH (its path is kept).
  bool TestForIE();
  bool TestForOpera();
  bool TestForFirefox();
  // Frees every session and sets the byte total to 0.
  void ClearSessions();
  // Raises OnDebugLog, unless ADetailedOnly is set and DebugLog is not.
  void Log(const std::string& AMsg, bool ADetailedOnly);
  // With DebugLog raises OnDebugLogBytes; adds to the total (which starts again at ABytes when it would overflow)
  // and raises OnUpdateTotalBytes with it.
  void LogBytes(int ABytes);

  int SessionCount() const noexcept { return FSessionCount.load(); }
  int TotalBytes() const noexcept { return FTotalBytes; }
  // Whether this instance installed the log hooks (and removes them when it goes).
  bool Installed() const noexcept { return FInstalled; }
  void SetBoundPorts(TKVBoundPorts APorts) noexcept { FPorts = APorts; }

  // How browsers are started; replaceable (tests put a spy here).
  TKVProcessLauncher Launcher;
  // The first program of that name on APath (a ":"-separated folder list), executable; "" when none.
  static std::string FindOnPath(std::string_view AName, std::string_view APath);
  // Whether AArgs holds the switch AName ("-" or "--" before it, any case).
  static bool FindCmdLineSwitch(const std::vector<std::string>& AArgs, std::string_view AName);
  // The build date of the library, "mmm dd, yyyy".
  static std::string BuildDate();

 protected:
  void InitDesignTime() override;
  void Dispose(bool AFreeing) override;

 private:
  void Install();
  void Uninstall() noexcept;
  void SessionCreated();
  void SessionDestroyed();
  void PostSessionEvent(TNotifyEvent TKVStandAloneServer::*AEvent);
  void Launch(const std::vector<std::string>& AArgs);
  bool FindBrowser(std::string& VPath, std::string_view AName);

  std::atomic<int> FSessionCount{0};
  int FTotalBytes = 0;
  bool FInstalled = false;
  TKVBoundPorts FPorts;
  std::string FIEPath;
  std::string FOperaPath;
  std::string FFirefoxPath;
  // Posted session events hold it weakly: an event still queued when the component goes is dropped.
  std::shared_ptr<TKVStandAloneServer*> FAlive = std::make_shared<TKVStandAloneServer*>(this);
};

}  // namespace korvella
