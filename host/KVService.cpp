// The service module (see KVService.h).
#include "host/KVService.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kServiceSwitch = "--service";
constexpr std::string_view kUnitSuffix = ".service";
constexpr std::array<std::string_view, 4> kUnitFolders = {"/etc/systemd/system/", "/run/systemd/system/",
                                                          "/lib/systemd/system/", "/usr/lib/systemd/system/"};
constexpr std::string_view kBadUnitName = "\"%s\" is not a valid service name.";
constexpr std::string_view kLineBreak = "A service setting may not hold a line break.";

bool IsUnitName(std::string_view AName) {
  if (AName.empty() || AName.size() > 200) return false;
  return std::all_of(AName.begin(), AName.end(), [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' || C == '_' ||
           C == '.' || C == '@';
  });
}

void CheckLine(std::string_view AValue) {
  if (AValue.find_first_of("\r\n") != std::string_view::npos) throw Exception(std::string(kLineBreak));
}

// A value as it stands, with "%" doubled: systemd expands specifiers ("%n", "%h") in it otherwise.
std::string WithoutSpecifiers(std::string_view AValue) {
  std::string value;
  for (const char c : AValue) {
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

// One word of ExecStart: in double quotes, with backslash, quote, "$" and "%" escaped for the unit parser and its
// specifier expansion, so the program sees exactly the argument given.
std::string UnitWord(std::string_view AWord) {
  CheckLine(AWord);
  std::string word = "\"";
  for (const char c : AWord) {
    if (c == '\\' || c == '"') word += '\\';
    if (c == '$') word += '$';
    word += c;
  }
  return WithoutSpecifiers(word) + "\"";
}

bool Notify(const char* AState) { return sd_notify(0, AState) > 0; }

}  // namespace

std::string TSWServiceModule::UnitFile(const TKVServiceUnit& AUnit) {
  if (!IsUnitName(AUnit.Name)) throw Exception(Format(kBadUnitName, AUnit.Name));
  if (!AUnit.StateDirectory.empty() && !IsUnitName(AUnit.StateDirectory))
    throw Exception(Format(kBadUnitName, AUnit.StateDirectory));
  CheckLine(AUnit.Description);
  std::string exec;
  for (const std::string& word : AUnit.Command) exec += UnitWord(word) + " ";
  exec += kServiceSwitch;
  // The program folder is read-only to the service: it writes in its state folder, which is its working folder too
  // (a relative database name lands there).
  std::string context;  // where the service runs and what it may hold
  if (!AUnit.StateDirectory.empty())
    context = "StateDirectory=" + AUnit.StateDirectory + "\nWorkingDirectory=%S/" + AUnit.StateDirectory + "\n";
  if (AUnit.OpenFiles > 0) context += "LimitNOFILE=" + std::to_string(AUnit.OpenFiles) + "\n";
  if (AUnit.BindsPrivilegedPort)
    context += "AmbientCapabilities=CAP_NET_BIND_SERVICE\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
  return "[Unit]\n"
         "Description=" + WithoutSpecifiers(AUnit.Description) + "\n"
         "After=network.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" + exec + "\n"
         "ExecReload=/bin/kill -HUP $MAINPID\n" + context +
         "Restart=on-failure\n"
         "RestartSec=2\n"
         "TimeoutStopSec=" + std::to_string(AUnit.StopTimeoutSeconds) + "\n"
         "KillMode=mixed\n"
         "DynamicUser=yes\n"
         "NoNewPrivileges=yes\n"
         "ProtectSystem=strict\n"
         "ProtectHome=read-only\n"
         "PrivateTmp=yes\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

bool TSWServiceModule::StartService(std::string_view AName) {
  if (!IsUnitName(AName)) return false;
  std::error_code error;
  return std::any_of(kUnitFolders.begin(), kUnitFolders.end(), [&](std::string_view AFolder) {
    return std::filesystem::exists(std::string(AFolder) + std::string(AName) + std::string(kUnitSuffix), error);
  });
}

bool TSWServiceModule::NotifyReady() { return Notify("READY=1"); }

bool TSWServiceModule::NotifyStopping() { return Notify("STOPPING=1"); }

}  // namespace korvella
