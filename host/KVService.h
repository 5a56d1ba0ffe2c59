// Running the stand-alone program as a systemd service: the unit file that installs it (printed, never written
// under /etc), the readiness and stopping notifications through systemd's notify socket, and whether a unit of a
// name is installed.
//
// Threads: the notifications may be sent from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvella {

struct TKVServiceUnit {
  std::string Name;         // the unit's name without ".service"
  std::string Description;  // shown by systemctl status
  // The program and its arguments; "--service" is added. Each is quoted for the unit file's own parser.
  std::vector<std::string> Command;
  int StopTimeoutSeconds = 30;  // systemd kills the service when it has not stopped by then
  // The folder systemd makes for the service under its state folder (/var/lib), writable by the service, which runs
  // in it and finds it in STATE_DIRECTORY; empty: none, and the service runs in "/".
  std::string StateDirectory;
  int OpenFiles = 0;  // the service's open-file limit; 0: systemd's default
  // It binds a port below 1024: its user (a dynamic one) is given the one capability that allows it, and no other.
  bool BindsPrivilegedPort = false;
};

class TSWServiceModule {
 public:
  // The unit file's text. Raises Exception when the name or the state folder is not a valid unit name or a value
  // holds a line break. "systemctl reload" sends SIGHUP.
  static std::string UnitFile(const TKVServiceUnit& AUnit);
  // True when a unit of that name is installed in one of systemd's unit folders.
  static bool StartService(std::string_view AName);
  // Tells systemd (when the process runs under it: NOTIFY_SOCKET is set) "READY=1" or "STOPPING=1"; answers whether
  // the notification was sent.
  static bool NotifyReady();
  static bool NotifyStopping();
};

}  // namespace korvella
