// The small pages and scripts the dispatcher answers with itself: the size probe that starts a session, the
// redirect to TLS, redirects as pages and as script, the authentication-failed page, the plain message pages used
// while the message-page unit is missing, the "not available" page, and the scripts that submit a page again, report
// a resize done or show a session's end. Exact texts live here; the dispatcher decides which one a request gets.
//
// Every text that comes from outside (request values, URLs and messages set by application code) is escaped here
// for the context it lands in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvella {

class TStrings;

// The script function written into the small script pages: it returns the topmost framework window.
inline constexpr std::string_view KVTopFunction =
    "function KVTop(){ \r\n"
    "  if ((parent != self) && (parent != null) ) {\r\n"
    "    try {\r\n"
    "      return parent.KVTop();\r\n"
    "    } catch (e) {\r\n"
    "      return window;\r\n"
    "    }\r\n"
    "  } else {\r\n"
    "    return window;\r\n"
    "  }\r\n"
    "}\r\n";

// The page that measures the browser window and posts its size with the session's ids to AActionURL (escaped here
// as an attribute value) followed by AQuery (from SizeProbeQuery).
// The page carries the session's proof token as the hidden field "KV_Token", so that its post may execute.
std::string SizeProbePage(const std::string& AActionURL, const std::string& AQuery, const std::string& ASessionID,
                          std::uint32_t ATrackID, const std::string& AProofToken);
// The query of the size probe's action: the parameter lines, each name and value URL-encoded, joined with "&"
// behind "?"; empty without parameters.
std::string SizeProbeQuery(const TStrings& AParams);

// The page that sends a plain-HTTP browser on to the same host over TLS.
std::string TLSRedirectPage(const std::string& AHost, int APort);
// A page whose script moves the topmost framework window to AURL.
std::string PartialRedirectPage(const std::string& AURL);
// A page that refreshes to AURL after ADelay seconds, with a body when one is given (HTML, the caller's).
std::string RefreshPage(int ADelay, const std::string& AURL, const std::string* ABody = nullptr);
// A script page: KVTop and AScript in a script element.
std::string ScriptPage(std::string_view AScript);

// The reply of a refused authentication.
inline constexpr std::string_view AuthFailedContentType = "text/html";
std::string AuthFailedPage();

// The message pages while the message-page unit is missing: the title and the text, escaped.
std::string PlainErrorPage(std::string_view AMessage);
std::string PlainTimeoutPage();
// A page travelling inside an XML callback reply: character data of its "html" element.
std::string CallbackPageReply(const std::string& APage);

// The reply to a request that would execute something on a session without the proof that it comes from the
// session's own page (another site's link, frame or form): nothing was done.
inline constexpr int RefusedStatus = 403;
std::string RefusedPage();

// The reply to a request the server has no room for now (too many sessions, starts or waiting requests); it comes
// with a Retry-After header of the seconds given.
inline constexpr int BusyStatus = 503;
std::string BusyPage();

// The reply to credentials whose check is refused because too many checks failed from the client's address or for
// the user name; it comes with a Retry-After header of the seconds until the lock-out ends.
inline constexpr int TooManyFailedChecksStatus = 429;
std::string TooManyFailedChecksPage();

// The reply of a road whose unit is not in the program: names what is missing.
inline constexpr int NotAvailableStatus = 501;
std::string NotAvailablePage(std::string_view AWhat);

// How a resubmit script finds the page's window and form.
struct TResubmitStyle {
  std::string_view Top;     // the function that finds the page's window
  std::string_view Hidden;  // infix of the form an update submits ("Hidden"), else empty
};
inline constexpr TResubmitStyle UpdateResubmit{"KVTop()", "Hidden"};
inline constexpr TResubmitStyle UploadResubmit{"KVTop()", ""};
inline constexpr TResubmitStyle CallBackResubmit{"topmost()", ""};
// The lines that make the page's window submit its form to AURL again; with the upload flow's control posted in
// AParams, the next file of that control is sent instead.
std::string ResubmitScript(const TResubmitStyle& AStyle, const std::string& AURL, const TStrings& AParams);

// The script page that answers a size report: the control positions, then the end of the submit lock.
std::string ResizeDonePage(const std::string& APositions);

// A session's end message written by script: as a page, and as script for a callback reply.
std::string TerminationPage(const std::string& AMessage);
std::string TerminationCallBackScript(const std::string& AMessage);
// The script of a callback reply that sends the browser to AURL.
std::string LocationScript(const std::string& AURL);

}  // namespace korvella
