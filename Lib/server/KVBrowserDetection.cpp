// Browser detection from the User-Agent header. The rules are tried in order on the upper-cased agent and the first
// that applies decides; the order matters because agents name their rivals ("like Gecko", "Safari" in Chrome's).
#include "Lib/server/KVBrowserDetection.h"

#include <array>
#include <utility>

#include "Lib/core/KVNameCase.h"
#include "Lib/core/KVResourceStrings.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The oldest Gecko build that is served as a Gecko browser; older ones are the Netscape 6 generation. Also the
// build date assumed when the agent's date field is not a number.
constexpr int kFirstGeckoBuild = 20020823;
// The build date follows "GECKO/": it starts 6 characters after the "G" and is 8 characters long.
constexpr int kGeckoDateOffset = 6;
constexpr int kGeckoDateLength = 8;

struct TTokenSubtype {
  std::string_view Token;
  TKVBrowserSubtype SubType;
};

// Safari-engine devices, the first token present wins.
constexpr std::array<TTokenSubtype, 3> kSafariDevices{{
    {"IPOD", brsIpod},
    {"IPHONE", brsIphone},
    {"ANDROID", brsAndroid},
}};

// Gecko versions that have their own subtype, the first token present wins.
constexpr std::array<TTokenSubtype, 2> kFirefoxVersions{{
    {"FIREFOX/3", brsFireFox3},
    {"FIREFOX/4", brsFireFox4},
}};

// Internet Explorer major versions with their own subtype; every other version counts as IE 10.
constexpr std::array<std::pair<int, TKVBrowserSubtype>, 4> kIEVersions{{
    {6, brsIE6},
    {7, brsIE7},
    {8, brsIE8},
    {9, brsIE9},
}};

bool Has(std::string_view AText, std::string_view AToken) { return AText.find(AToken) != std::string_view::npos; }

template <std::size_t N>
TKVBrowserSubtype FirstSubtype(std::string_view AAgent, const std::array<TTokenSubtype, N>& ATable) {
  for (const TTokenSubtype& entry : ATable)
    if (Has(AAgent, entry.Token)) return entry.SubType;
  return brsNone;
}

int GeckoBuild(std::string_view AAgent) {
  const int position = Pos("GECKO", AAgent);
  int build = 0;
  if (!TryStrToInt(Copy(AAgent, position + kGeckoDateOffset, kGeckoDateLength), build)) return kFirstGeckoBuild;
  return build;
}

TKVBrowserSubtype IESubtype(std::string_view AAgent) {
  constexpr std::string_view marker = "MSIE ";
  std::string_view rest = AAgent.substr(AAgent.find(marker) + marker.size());
  rest = rest.substr(0, rest.find('.'));
  int major = 0;
  if (TryStrToInt(rest, major))
    for (const auto& [version, subtype] : kIEVersions)
      if (version == major) return subtype;
  return brsIE10;
}

TKVBrowserType Detect(std::string_view AAgent) {
  if (Has(AAgent, "MOZILLA/2") || Has(AAgent, "3.02")) return {brUnknown, brsNone};
  if (Has(AAgent, "KONQUEROR")) return {brSafari, brsKonquerer};
  if (Has(AAgent, "CHROME") && !Has(AAgent, "CHROMEFRAME")) return {brChrome, Has(AAgent, "EDGE") ? brsEdge : brsNone};
  if (Has(AAgent, "SAFARI")) return {brSafari, FirstSubtype(AAgent, kSafariDevices)};
  if (Has(AAgent, "OPERA")) return {brOpera, brsNone};
  if (Has(AAgent, "GECKO") && !Has(AAgent, "TRIDENT") && !Has(AAgent, "EDGE")) {
    if (GeckoBuild(AAgent) < kFirstGeckoBuild) return {brNetscape6, brsNone};
    return {brGecko, FirstSubtype(AAgent, kFirefoxVersions)};
  }
  if (Has(AAgent, "ANTGALIO") || AAgent.starts_with("MOZILLA/4.5") || AAgent.starts_with("MOZILLA/4.7"))
    return {brUnknown, brsNone};
  if (Has(AAgent, "MSIE ")) return {brIE, IESubtype(AAgent)};
  if (Has(AAgent, "TRIDENT")) return {brIE, brsIE11};
  return {brUnknown, brsNone};
}

}  // namespace

TKVBrowserType DetermineBrowser(std::string_view AUserAgent) {
  // Upper-cased eight bytes at a time: every start reads an agent of a hundred bytes or more.
  std::string agent(AUserAgent);
  UpperCaseNameInPlace(agent);
  return Detect(agent);
}

std::string BrowserName(TKVBrowser ABrowser) {
  switch (ABrowser) {
    case brUnknown:
      return RSUnknownBrowser;
    case brIE:
      return RSIE;
    case brGecko:
      return RSNS7Gecko;
    case brSafari:
      return RSSafari;
    case brChrome:
      return RSChrome;
    case brOther:
      return RSOther;
    default:
      EKVException::Toss(RSUnrecognizable);
  }
}

std::string CheckBrowser(TKVBrowser /*ABrowser*/, const TKVBrowsers& /*ASupported*/, std::string_view /*AUserAgent*/,
                         bool /*AFlag*/) {
  return {};
}

}  // namespace korvella
