// The stand-alone hosting program: starts the runtime's units, installs the hooks the runtime expects of its host,
// creates the application's server controller and the request dispatcher, listens for HTTP (and HTTPS when the
// controller's SSL port is set), shows the runtime's log lines on the console, and stops cleanly on SIGINT or
// SIGTERM. SIGHUP reads the TLS certificate and key again (a renewed certificate; a pair that cannot be used leaves
// the one in use, and the console says why) and reopens the log file.
//
// Under systemd (the unit --print-service-unit prints), the program folder is read-only: the state folder systemd
// names in STATE_DIRECTORY becomes the data folder (gsDataPath), where the log file and the application's own files
// (TKVServerControllerBase::GetDataPath) go.
//
// A program hands its controller class to TKVServerControllerBase::SetServerControllerClass (and registers its
// form resources) before calling TKVStart::Execute from main.
//
// Command line (all optional):
//   --port N        the HTTP port instead of the controller's Port (0: an ephemeral port; tests and benchmarks)
//   --ssl-port N    the HTTPS port instead of the controller's SSLOptions.Port (HTTPS runs when that port is set)
//   --threads N     threads serving at once, each reading requests, running the dispatcher and writing replies
//                   (default: the processor count, at least 4)
//   --workers N     threads in all: a thread whose request blocks lends its place to another (default: the
//                   controller's WorkerThreads, else twice the processor count, at least 4)
//   --max-connections N              open connections at once (default: the controller's MaxConnections, else
//                                    10000, kept below the open-file limit)
//   --max-connections-per-address N  open connections from one client address (default: the controller's
//                                    MaxConnectionsPerAddress, else 1000; at most a tenth of all connections)
//   --proxy-protocol-from LIST       balancers (addresses, networks) whose connections begin with the PROXY
//                                    protocol header naming the client (default: the controller's ProxyProtocolFrom)
//   --trusted-proxies LIST           reverse proxies whose X-Forwarded-For names the client (default: the
//                                    controller's TrustedProxies)
//   --body-memory N                  MiB of request bodies held in memory at once (default: the controller's
//                                    MaxBodyMemory, else 128; the largest body, 16 MiB, is lowered to it when it is
//                                    smaller)
//   --max-sessions N                 the controller's MaxSessions instead (0: no limit)
//   --max-sessions-per-address N     the controller's MaxSessionsPerAddress instead (0: no limit)
//   --session-starts-per-second N    the controller's MaxSessionStartsPerSecond instead (0: no limit)
//   --session-timeout N              the controller's SessionTimeout instead (minutes, 0 to 600)
//   --unanswered-session-timeout N   the controller's UnansweredSessionTimeout instead (seconds, 0 to 36000)
//   --tls-cert F    PEM certificate chain of the HTTPS listener (required when an HTTPS port is set)
//   --tls-key F     PEM private key; its pass-phrase comes from the controller's SSLOptions.CertificatePassword()
//   --public-host H the controller's PublicHost instead: the name (":port", "https://" in front) that feed and page
//                   links name; without one, they name the request's Host only when it names this server
//   --request-log W the controller's RequestLog instead: where the lines about requests go, "console" (the
//                   default), "file" (the log file, the application's name with ".log") or "none"
//   --service       runs as a systemd service: tells systemd when it is ready and when it stops, and lets the
//                   requests under way finish for at most 5 s once SIGTERM came
//   --print-service-unit             prints the systemd unit file that runs this program with the other switches
//                                    given as a service, and exits (install it with systemctl link or by copying):
//                                    files named by the switches are written with their full paths, and the service
//                                    runs in a state folder of its own, named after the program
//   -LaunchBrowser, -LaunchBrowserSSL, -Minimize   read by the stand-alone component (any case, "-" or "--")
// Beyond a connection cap or the body memory, clients are answered 503 with Retry-After. A body sent to a road that
// takes none (or files to a road that takes no upload) is refused before it is read (413, 415; TKVServer::BodyRefusal),
// and an upload that falls below the controller's MinUploadRate is cut off (408).
// At start the host raises its soft limit on open files to the hard limit and prints the connection caps it runs
// with, with a warning when a switch or setting asked for more than the limit allows.
// The listener binds the first address of the controller's BoundIP, else 127.0.0.1, and prints the URL it really
// bound ("Listening on http://127.0.0.1:8888/").
//
// Threads: Start, Run and Stop belong to the thread that calls Execute (the main thread); RequestStop may be called
// from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TComponent;
class THttpListener;
class TKVServer;
class TKVStandAloneServer;
struct TKVServiceUnit;

struct TKVStartOptions {
  int Port = -1;     // -1: the controller's Port; 0: an ephemeral port
  int SSLPort = -1;  // -1: the controller's SSLOptions.Port; written into the controller when given
  int Threads = 0;   // 0: the processor count, at least 4
  // 0 for any of these: the listener's default.
  int Workers = 0;
  int MaxConnections = 0;
  int MaxConnectionsPerAddress = 0;
  int BodyMemoryMiB = 0;
  // -1 for any of these: the controller's own setting; any other value is written into the controller.
  int MaxSessions = -1;
  int MaxSessionsPerAddress = -1;
  int MaxSessionStartsPerSecond = -1;
  int SessionTimeout = -1;
  int UnansweredSessionTimeout = -1;
  std::string CertFile;
  std::string KeyFile;
  std::string PublicHost;  // "": the controller's PublicHost
  std::string ProxyProtocolFrom;  // "": the controller's ProxyProtocolFrom
  std::string TrustedProxies;     // "": the controller's TrustedProxies
  std::string RequestLog;  // "": the controller's RequestLog; else "console", "file" or "none"
  bool Service = false;
  bool PrintServiceUnit = false;
  std::chrono::milliseconds StopGrace{0};  // 0: the listener's default; how long a stop lets requests finish
  std::ostream* Out = nullptr;  // banner and console log; null: standard output
  bool Help = false;            // "--help": print the switches instead of serving
};

class TKVStart {
 public:
  explicit TKVStart(TKVStartOptions AOptions = {});
  ~TKVStart();  // Stop, when still running
  TKVStart(const TKVStart&) = delete;
  TKVStart& operator=(const TKVStart&) = delete;

  // The whole stand-alone program: reads the command line, starts, serves until SIGINT or SIGTERM, stops. Answers
  // the exit code (1 after a failure, which is printed on standard error). With "--help" it prints the program's
  // own switches (AOwnSwitches, lines as Usage writes them) and the host's, and stops (0).
  static int Execute(int AArgC, char** AArgV, std::string_view AOwnSwitches = {});
  // Raises EKVException for an unknown switch or a missing or malformed value.
  static TKVStartOptions ParseCommandLine(int AArgC, char** AArgV);
  // The systemd unit that runs this program with the switches AArgV gives (all but the printing one), described
  // by the application's DisplayName and Description: its controller is created for them (and freed again), so that
  // what its OnCreate sets counts; nothing listens meanwhile.
  static TKVServiceUnit ServiceUnit(int AArgC, char** AArgV);
  // The host's switches, one per line: the switch, what it sets, its range and its default.
  static std::string Usage();

  // Starts the units and hooks, creates the controller (from gServerControllerClass) and the dispatcher, and
  // starts the listeners. Raises EKVException when no controller class is registered or HTTPS lacks its files,
  // EHttpListenerError when an address cannot be bound.
  void Start();
  // Delivers the runtime's log notifications on the calling thread, in posting order, until RequestStop; reloads
  // there when RequestReload asks.
  void Run();
  void RequestStop() noexcept;
  // Asks Run to read the TLS certificate and key again and to reopen the log file (what SIGHUP does); may be called
  // from any thread.
  void RequestReload() noexcept;
  // Stops accepting, lets the requests under way finish, delivers the last log lines, frees the dispatcher and the
  // controller (which stops its threads and frees the sessions) and shuts the units down.
  void Stop();

  std::uint16_t Port() const noexcept;     // the HTTP port bound; 0 while stopped
  std::uint16_t SSLPort() const noexcept;  // the HTTPS port bound; 0 when there is none
  std::string URL() const;                 // "http://address:port/"
  TKVServer* Server() const noexcept;
  // The stand-alone component that shows the log on the console and counts the sessions; null while stopped.
  TKVStandAloneServer* StandAlone() const noexcept;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvella
