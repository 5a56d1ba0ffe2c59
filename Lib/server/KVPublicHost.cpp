// The origin of the links the server writes (see KVPublicHost.h).
#include "Lib/server/KVPublicHost.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Lib/core/KVStrings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

constexpr std::string_view kLocalhost = "localhost";
constexpr std::string_view kMappedIPv4 = "::ffff:";
constexpr std::array<std::string_view, 2> kSchemes{"http", "https"};
constexpr std::string_view kSchemeSeparator = "://";
constexpr std::size_t kMaxPortDigits = 5;
constexpr int kMaxPort = 65535;

bool IsNameChar(char AChar) {
  // Cast to unsigned char because std::isalnum on a negative char value is undefined.
  const auto byte = static_cast<unsigned char>(AChar);
  return std::isalnum(byte) != 0 || AChar == '.' || AChar == '-' || AChar == '_';
}

bool IsIPv6Char(char AChar) {
  return std::isxdigit(static_cast<unsigned char>(AChar)) != 0 || AChar == ':' || AChar == '.';
}

bool IsPort(std::string_view AText) {
  // The digit check comes before the conversion, so signs and blanks are refused; the range then
  // refuses "0" and "65536".
  if (AText.empty() || AText.size() > kMaxPortDigits) return false;
  if (!std::all_of(AText.begin(), AText.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int port = StrToIntDef(std::string(AText), 0);
  return port >= 1 && port <= kMaxPort;
}

// The host of an authority ("name", "[v6]") and whether a valid ":port" follows it; false for anything else.
bool SplitAuthority(std::string_view AText, std::string_view& VHost, bool& VHasPort) {
  std::size_t hostEnd = 0;
  if (!AText.empty() && AText.front() == '[') {
    const std::size_t close = AText.find(']');
    // close < 2 refuses the empty literal "[]".
    if (close == std::string_view::npos || close < 2) return false;
    const std::string_view literal = AText.substr(1, close - 1);
    if (!std::all_of(literal.begin(), literal.end(), IsIPv6Char)) return false;
    hostEnd = close + 1;
  } else {
    // With no colon, find gives npos and min turns it into the whole text as the host.
    hostEnd = std::min(AText.find(':'), AText.size());
    if (hostEnd == 0 || !std::all_of(AText.begin(), AText.begin() + hostEnd, IsNameChar)) return false;
  }
  VHost = AText.substr(0, hostEnd);
  const std::string_view rest = AText.substr(hostEnd);
  VHasPort = !rest.empty();
  // "[::1]:8080" passes with a port; "name:" and "name:x" fail, because what follows the host must
  // be empty or ":" and a valid port.
  return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
}

// Takes a leading "http://" or "https://" (any case) off AText; answers the scheme in lower case, "" for none.
std::string TakeScheme(std::string_view& AText) {
  for (const std::string_view scheme : kSchemes) {
    const std::string prefix = std::string(scheme) + std::string(kSchemeSeparator);
    if (!StartsText(prefix, AText)) continue;
    AText.remove_prefix(prefix.size());
    return std::string(scheme);
  }
  return {};
}

// An address as the host part of a URL: an IPv4-mapped address as its IPv4 form, IPv6 in brackets.
std::string AddressAsHost(std::string AAddress) {
  // A mapped form loses its prefix only when it holds a dot; any address left with a colon is put
  // in brackets.
  if (StartsText(kMappedIPv4, AAddress) && AAddress.find('.') != std::string::npos)
    AAddress.erase(0, kMappedIPv4.size());
  return AAddress.find(':') != std::string::npos ? "[" + AAddress + "]" : AAddress;
}

bool IsLoopback(const std::string& AHost) { return AHost.starts_with("127.") || AHost == "[::1]"; }

bool NamesThisServer(const std::string& AHost, const std::string& ALocal, const TKVServerNames& ANames) {
  if (AHost.empty()) return false;
  if (SameText(AHost, ALocal) || (!ANames.MachineName.empty() && SameText(AHost, ANames.MachineName))) return true;
  // "localhost" counts only when the request came in on a loopback address.
  if (SameText(AHost, kLocalhost) && IsLoopback(ALocal)) return true;
  std::string bound = ANames.BoundIP;
  // BoundIP is taken apart at commas through Fetch; each non-empty address is compared in its host
  // form, so a bracketed Host can match a bound IPv6 address.
  while (!bound.empty()) {
    const std::string address = Trim(Fetch(bound, ","));
    if (!address.empty() && SameText(AHost, AddressAsHost(address))) return true;
  }
  return false;
}

// The host a link names when the Host header does not name this server.
std::string OwnHost(const std::string& ALocal, const TKVServerNames& ANames) {
  // The fallback order is the local address, then the machine name if it holds only name
  // characters, then "localhost".
  if (!ALocal.empty()) return ALocal;
  const std::string& name = ANames.MachineName;
  const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), IsNameChar);
  return nameOk ? name : std::string(kLocalhost);
}

}  // namespace

bool IsPublicHostSetting(std::string_view AValue) {
  if (AValue.empty()) return true;
  TakeScheme(AValue);
  // Only one trailing slash goes; "name//" is refused.
  if (AValue.ends_with('/')) AValue.remove_suffix(1);
  std::string_view host;
  bool hasPort = false;
  return SplitAuthority(AValue, host, hasPort);
}

std::string PublicOrigin(const TWebRequest& ARequest, std::string_view AScheme, const TKVServerNames& ANames) {
  const std::string port = ":" + IntToStr(ARequest.ServerPort());
  // A setting that fails the check is treated as no setting, and the Host header decides.
  if (!ANames.PublicHost.empty() && IsPublicHostSetting(ANames.PublicHost)) {
    std::string_view authority = ANames.PublicHost;
    const std::string scheme = TakeScheme(authority);
    if (authority.ends_with('/')) authority.remove_suffix(1);
    std::string_view host;
    bool hasPort = false;
    // The result is not checked, because IsPublicHostSetting already accepted this text.
    SplitAuthority(authority, host, hasPort);
    if (!scheme.empty()) return scheme + std::string(kSchemeSeparator) + std::string(authority);
    return std::string(AScheme) + std::string(kSchemeSeparator) + std::string(authority) + (hasPort ? "" : port);
  }
  const std::string local = ARequest.LocalAddr().empty() ? std::string() : AddressAsHost(ARequest.LocalAddr());
  const std::string& given = ARequest.Host();
  const std::string host = NamesThisServer(given, local, ANames) ? given : OwnHost(local, ANames);
  // Outside the public-host case the request's own port is always appended.
  return std::string(AScheme) + std::string(kSchemeSeparator) + host + port;
}

}  // namespace korvella
