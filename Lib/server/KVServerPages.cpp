// The dispatcher's own pages and scripts (see KVServerPages.h).
#include "Lib/server/KVServerPages.h"

#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The pages below hold text (messages, titles), which is UTF-8 like every text of the framework.
constexpr std::string_view kCharSetMeta = "<meta charset=\"utf-8\">";
// Both cache metas go into the size probe's head, after the TLS redirect's refresh meta and into
// every refresh page, so that none of these pages is kept by the browser and shown again.
constexpr std::string_view kCacheMetas =
    "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n<meta http-equiv=\"pragma\" content=\"no-cache\">";

// ---- size probe --------------------------------------------------------------------------------------------------
// The field names come from KVProtocol.h; the rest of the page is exact.
std::string MakeSizeProbeHead() {
  // The two protocol field names are copied into strings so that the chain of + below can join
  // them with the literals.
  const std::string width(WidthField);
  const std::string height(HeightField);
  // On load, the script reads the window size, fills the two hidden fields and submits the first
  // form on the page. Where the browser has getElementById but not document.all, it uses the inner
  // size less 30; otherwise it uses the body's client size and turns a zero into undefined. The
  // head ends inside NOSCRIPT, so the text that follows it is shown only when scripts do not run.
  return "<HTML><HEAD>" + std::string(kCharSetMeta) + "<TITLE></TITLE>" + std::string(kCacheMetas) +
         "\r\n"
         "<SCRIPT>\r\n"
         "var ie4 = (document.all)? true:false;\r\n"
         "var ns6 = (document.getElementById)? true && !ie4:false;\r\n"
         "function Initialize() {\r\n"
         "var lWidth;\r\n"
         "var lHeight;\r\n"
         "if (ns6) {\r\n"
         "  lWidth = window.innerWidth - 30;\r\n"
         "  lHeight = window.innerHeight - 30;\r\n"
         "} else {\r\n"
         "  lWidth = document.body.clientWidth;\r\n"
         "  lHeight = document.body.clientHeight;\r\n"
         "   if (lWidth == 0) { lWidth = undefined;}\r\n"
         "   if (lHeight == 0) { lHeight = undefined;}\r\n"
         "}\r\n"
         "document.forms[0].elements[\"" +
         width +
         "\"].value = lWidth;\r\n"
         "document.forms[0].elements[\"" +
         height +
         "\"].value = lHeight;\r\n"
         "document.forms[0].submit();\r\n"
         "}</SCRIPT></HEAD><BODY onload=\"Initialize()\">\r\n"
         "<NOSCRIPT>";
}
// The name goes in unescaped, and every caller here passes one of the protocol's field names.
std::string HiddenProbeField(std::string_view AName) {
  return "<input type=hidden name=\"" + std::string(AName) + "\">\r\n";
}
// Leaves the value attribute open: SizeProbePage appends the escaped value, and kSizeProbeValueEnd
// or kSizeProbeTail closes it.
std::string HiddenProbeValueHead(std::string_view AName) {
  return "<input type=hidden name=\"" + std::string(AName) + "\" value=\"";
}

// The fixed pieces of the page, the same for every session: made once (the message after the head comes from the
// message table, read each time).
struct TSizeProbeTexts {
  // Every member is built once, when the static in SizeProbeTexts is first constructed.
  std::string Head = MakeSizeProbeHead();
  // The two empty fields the page's script fills.
  std::string SizeFields = HiddenProbeField(WidthField) + HiddenProbeField(HeightField);
  // Each field with a value, up to its value.
  std::string SessionIDHead = HiddenProbeValueHead(SessionIDField);
  std::string TrackIDHead = HiddenProbeValueHead(TrackIDField);
  std::string ProofTokenHead = HiddenProbeValueHead(ProofTokenField);
};
const TSizeProbeTexts& SizeProbeTexts() {
  // A function-local static is initialized on first use, and the language makes that
  // initialization thread-safe, so concurrent first starts build it only once.
  static const TSizeProbeTexts texts;
  return texts;
}
// Leaves the action attribute open for the escaped action URL and the query that follow it.
constexpr std::string_view kSizeProbeForm = "</NOSCRIPT>\r\n<form method=post action=\"";
constexpr std::string_view kSizeProbeValueEnd = "\">\r\n";
// Closes the proof token's value, which is the last field, and then closes the form and the page.
constexpr std::string_view kSizeProbeTail = "\">\r\n</form></BODY></HTML>";
// Room for the track id and the escapes that the values may need, besides the texts the page is made of.
constexpr std::size_t kSizeProbeRoom = 64;

// ---- redirects -----------------------------------------------------------------------------------------------------
constexpr std::string_view kTLSRedirectHead = "<META HTTP-EQUIV=\"Refresh\"CONTENT=\"0;URL=https://";
constexpr std::string_view kTLSRedirectTail = "/\">\r\n";

constexpr std::string_view kPartialRedirectHead = "<html>\r\n<head>\r\n<script>\r\n";
constexpr std::string_view kPartialRedirectCall = " KVTop().window.location.href = \"";
constexpr std::string_view kPartialRedirectTail = "\";</script>\r\n</head></html>";

constexpr std::string_view kRefreshHead = "<html>\r\n<head>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"";

constexpr std::string_view kScriptPageHead = "<html><head><script>";
constexpr std::string_view kScriptPageTail = "</script></head></html>";
constexpr std::string_view kResizeDone = "KVTop().GSubmitting=false;\r\n";

// ---- plain pages -----------------------------------------------------------------------------------------------------
constexpr std::string_view kAuthFailedHead = "<html><body><b>";
constexpr std::string_view kAuthFailedTail = "</b></body></html>";

constexpr std::string_view kPlainPageHead = "<html><head><meta charset=\"utf-8\"><title>";
constexpr std::string_view kPlainPageBody = "</title></head><body><p>";
constexpr std::string_view kPlainPageTail = "</p></body></html>";
constexpr std::string_view kPlainErrorTitle = "Error";
constexpr std::string_view kPlainTimeoutTitle = "Session time-out";
constexpr std::string_view kPlainTimeoutText = "A time-out has occurred. The session has expired.";

constexpr std::string_view kCallbackPageHead = "<response><html>";
constexpr std::string_view kCallbackPageTail = "</html></response>";

constexpr std::string_view kRefusedTitle = "Request refused";
constexpr std::string_view kRefusedText =
    "The request did not come from a page of this application's session, so nothing was done. Go back to the "
    "application's own page and try again.";
constexpr std::string_view kTooManyFailedChecksTitle = "Too many failed sign-ins";
constexpr std::string_view kTooManyFailedChecksText =
    "Too many sign-ins failed from this address or for this user name. Please try again later.";
constexpr std::string_view kBusyTitle = "Server busy";
constexpr std::string_view kBusyText = "The server cannot take this request now. Please try again in a moment.";

constexpr std::string_view kNotAvailableHead =
    "<html><head><meta charset=\"utf-8\"><title>Not available</title></head><body><h1>Not available</h1><p>This server cannot answer this "
    "request yet: ";
constexpr std::string_view kNotAvailableTail = " is not part of this program.</p></body></html>";

// ---- a session's end -------------------------------------------------------------------------------------------------
// The termination message written by a script: the message goes between the two parts.
constexpr std::string_view kTerminateCallBackHead = "<![CDATA[KVTop().setTimeout('document.writeln(\"<html><body>";
constexpr std::string_view kTerminateCallBackTail = "</body></html>\");document.close();',0);]]>";
constexpr std::string_view kTerminatePageHead = "KVTop().setTimeout('document.writeln( \"<html><body>";
constexpr std::string_view kTerminatePageTail = "</body></html>\");document.close();',0);";

std::string PlainPage(std::string_view ATitle, std::string_view AText) {
  return std::string(kPlainPageHead) + std::string(ATitle) + std::string(kPlainPageBody) + EscapeHTMLText(AText) +
         std::string(kPlainPageTail);
}

// The termination message inside document.writeln("...") inside a string handed to setTimeout('...'): HTML text,
// escaped once for each of the two script literals around it.
std::string TerminationMessageInScript(const std::string& AMessage) {
  // The message is HTML-escaped first, then escaped for the inner document.writeln("...") literal,
  // then for the outer setTimeout('...') literal. Each layer of script undoes one escape, so the
  // outer escape is applied last.
  return EscapeJSString(EscapeJSString(EscapeHTMLText(AMessage)));
}

}  // namespace

// The page is assembled in a fixed order: head, no-script message, form, action URL and query, the
// two empty size fields, session id, track id, and proof token. Only the action URL, the session
// id and the proof token are escaped here.
std::string SizeProbePage(const std::string& AActionURL, const std::string& AQuery, const std::string& ASessionID,
                          std::uint32_t ATrackID, const std::string& AProofToken) {
  // Built in one text: a start writes this page for every new session.
  const TSizeProbeTexts& texts = SizeProbeTexts();
  std::string page;
  // The reserve adds kSizeProbeRoom to the exact sum of the fixed parts. That room covers the
  // track id, which has at most 10 digits, and any escape growth. If the escapes need more than
  // that, the string simply grows.
  page.reserve(texts.Head.size() + RSNoJSSupport.size() + kSizeProbeForm.size() + AActionURL.size() + AQuery.size() +
               texts.SizeFields.size() + texts.SessionIDHead.size() + ASessionID.size() + texts.TrackIDHead.size() +
               texts.ProofTokenHead.size() + AProofToken.size() + 2 * kSizeProbeValueEnd.size() +
               kSizeProbeTail.size() + kSizeProbeRoom);
  page.append(texts.Head).append(RSNoJSSupport).append(kSizeProbeForm);
  AppendEscapedHTMLAttribute(page, AActionURL);
  // AQuery goes in as given, expected from SizeProbeQuery, which has already encoded each part and
  // added its own "?" and "&".
  page.append(AQuery).append(kSizeProbeValueEnd).append(texts.SizeFields).append(texts.SessionIDHead);
  AppendEscapedHTMLAttribute(page, ASessionID);
  // The track id is written as digits only, so it needs no escaping.
  page.append(kSizeProbeValueEnd).append(texts.TrackIDHead).append(IntToStr(ATrackID)).append(kSizeProbeValueEnd);
  page.append(texts.ProofTokenHead);
  AppendEscapedHTMLAttribute(page, AProofToken);
  page.append(kSizeProbeTail);
  return page;
}

// Each line is split at its first '=' only. For example, "x=y=z" gives the name "x" and the value
// "y=z", whose '=' is then encoded. A line with no '=' is encoded whole and gets no '='. An empty
// list gives "", so the action URL is left with no query.
std::string SizeProbeQuery(const TStrings& AParams) {
  // Each name and value is encoded again, so that none can end the attribute or add fields of its own.
  std::string query;
  for (int i = 0; i < AParams.Count(); ++i) {
    const std::string line = AParams.Strings(i);
    const std::size_t equals = line.find('=');
    query += i == 0 ? "?" : "&";
    query += equals == std::string::npos
                 ? EscapeURLComponent(line)
                 : EscapeURLComponent(line.substr(0, equals)) + "=" + EscapeURLComponent(line.substr(equals + 1));
  }
  return query;
}

std::string TLSRedirectPage(const std::string& AHost, int APort) {
  return std::string(kTLSRedirectHead) + AHost + ":" + IntToStr(APort) + std::string(kTLSRedirectTail) +
         std::string(kCacheMetas);
}

// The text of KVTopFunction goes before the call that uses KVTop(). The URL is escaped as a script
// string, since it lands inside the double-quoted literal.
std::string PartialRedirectPage(const std::string& AURL) {
  return std::string(kPartialRedirectHead) + std::string(KVTopFunction) + std::string(kPartialRedirectCall) +
         EscapeJSString(AURL) + std::string(kPartialRedirectTail);
}

// For RefreshPage(5, "next", nullptr), the content is "5;URL=next" and the page ends after the
// head. A given body is inserted as markup, without escaping.
std::string RefreshPage(int ADelay, const std::string& AURL, const std::string* ABody) {
  std::string page = std::string(kRefreshHead) + IntToStr(ADelay) + ";URL=" + EscapeHTMLAttribute(AURL) + "\">\r\n" +
                     std::string(kCacheMetas) + "\r\n";
  if (ABody == nullptr) return page + "</head></html>";
  return page + "</head><body>" + *ABody + "</body></html>";
}

// The script is inserted as given, after KVTopFunction, so that it can call KVTop().
std::string ScriptPage(std::string_view AScript) {
  return std::string(kScriptPageHead) + std::string(KVTopFunction) + std::string(AScript) +
         std::string(kScriptPageTail);
}

// The message-table text is inserted as it is, not escaped.
std::string AuthFailedPage() { return std::string(kAuthFailedHead) + RSAuthFailed + std::string(kAuthFailedTail); }

std::string PlainErrorPage(std::string_view AMessage) { return PlainPage(kPlainErrorTitle, AMessage); }

std::string PlainTimeoutPage() { return PlainPage(kPlainTimeoutTitle, kPlainTimeoutText); }

// The page travels as CDATA inside the response element, so its markup is not read as part of the
// reply.
std::string CallbackPageReply(const std::string& APage) {
  return std::string(kCallbackPageHead) + WrapCData(APage) + std::string(kCallbackPageTail);
}

std::string RefusedPage() { return PlainPage(kRefusedTitle, kRefusedText); }

std::string BusyPage() { return PlainPage(kBusyTitle, kBusyText); }

std::string TooManyFailedChecksPage() { return PlainPage(kTooManyFailedChecksTitle, kTooManyFailedChecksText); }

// Only the caller's text is escaped; the rest of the page is fixed.
std::string NotAvailablePage(std::string_view AWhat) {
  return std::string(kNotAvailableHead) + EscapeHTMLText(AWhat) + std::string(kNotAvailableTail);
}

// The script builds an absolute URL from the top window's protocol and host plus the escaped AURL.
// It then clears GSubmitting and sets ValidClick before submitting. For example, Top "parent" and
// Hidden "H" submit parent.document.HSubmitForm.
std::string ResubmitScript(const TResubmitStyle& AStyle, const std::string& AURL, const TStrings& AParams) {
  const std::string top(AStyle.Top);
  std::string script = "var p = " + top + ".location.protocol + \"//\" + " + top + ".location.host + \"" +
                       EscapeJSString(AURL) + "\";\r\n" + top + ".GSubmitting = false; " + top +
                       ".ValidClick = true;\r\n";
  // The control name and its parameter come from the request.
  const std::string control = AParams.Values(SubmitControlField);
  // With no submit control in the request, the style's hidden form is submitted. Otherwise the
  // form from getSubmitForm gets the URL, and SubmitNextFile receives the control and its
  // parameter, both escaped for the single-quoted literals.
  if (control.empty()) {
    const std::string form = top + ".document." + std::string(AStyle.Hidden) + "SubmitForm";
    script += form + ".action=p;\r\n" + form + ".submit();";
  } else {
    script += top + ".getSubmitForm().action=p;\r\n" + top + ".SubmitNextFile('" + EscapeJSString(control) + "','" +
              EscapeJSString(AParams.Values(SubmitControlParamField)) + "');";
  }
  return script + "\r\n";
}

// APositions is inserted raw ahead of KVTopFunction, and GSubmitting is cleared after it so that
// the page can submit again.
std::string ResizeDonePage(const std::string& APositions) {
  return std::string(kScriptPageHead) + APositions + "\r\n" + std::string(KVTopFunction) + std::string(kResizeDone) +
         std::string(kScriptPageTail);
}

// This is the whole page. TerminationCallBackScript wraps the same escaped message in CDATA for a
// callback reply instead.
std::string TerminationPage(const std::string& AMessage) {
  return std::string(kScriptPageHead) + " " + std::string(KVTopFunction) + std::string(kTerminatePageHead) +
         TerminationMessageInScript(AMessage) + std::string(kTerminatePageTail) + std::string(kScriptPageTail);
}

std::string TerminationCallBackScript(const std::string& AMessage) {
  return std::string(kTerminateCallBackHead) + TerminationMessageInScript(AMessage) +
         std::string(kTerminateCallBackTail);
}

// Returns a bare statement with no script element and no closing semicolon, for the caller to
// place inside its own script.
std::string LocationScript(const std::string& AURL) { return "window.location.href=\"" + EscapeJSString(AURL) + "\""; }

}  // namespace korvella
