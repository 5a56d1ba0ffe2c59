// How a browser is tied to its session: the three cookies every reply that keeps a session alive carries, the
// cookie that makes the browser drop the session cookie, and how the ids of a request are read (the session id
// from its cookie, the track id from the posted field, else from the cookie), with the cookie check,
// the "bind" query key and the proof that a request comes from the session's own page.
//
// The cookies carry HttpOnly and SameSite=Lax, and Secure when the request came over TLS (the web layer's
// defaults). A reply sets each cookie once: setting it again replaces the earlier value.
//
// Over TLS their names take the "__Host-" prefix ("__Secure-" where the path is not "/"): a browser accepts such a
// cookie only from a secure origin, Secure and (for "__Host-") on path "/" without a domain, so a page of a sibling
// host or of plain HTTP cannot plant one; the ids are read only under the prefixed names then. Neither the prefix
// nor anything else a browser keeps binds a cookie to a port: a TLS server on another port of the same host name can
// plant them (the dispatcher refuses the cookies of a session another browser started, see
// TKVApplication::StartedBy), so an application needs a host name of its own.
// A request naming a session cookie more than once with different values (one of them planted on a narrower path
// by another page of the same host) is refused outright: no one can tell which is the browser's own.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVException.h"
#include "Lib/core/KVProtocol.h"

namespace korvella {

class TKVApplication;
class TStrings;
class TWebRequest;
class TWebResponse;

// The browser sent no proof that it keeps cookies.
KV_DECLARE_KV_EXCEPTION(ENoCookieSupportException, EKVException);
// The browser sent a session cookie twice with different values; answered like missing cookies, and no cookie is
// set or changed by the reply.
KV_DECLARE_KV_EXCEPTION(EConflictingCookiesException, ENoCookieSupportException);

// "Korvella_" + the controller's AppName with its blanks removed.
std::string SessionCookieName();
// The name a cookie of the session goes by in a request or reply: ABaseName, with the prefix above when ASecure.
std::string SessionCookieName(std::string_view ABaseName, bool ASecure);
// The value of the session's cookie ABaseName ("KV_CustomTrackID", ...) in the request, under the name it goes by
// for the request's scheme.
std::string RequestCookie(TWebRequest& ARequest, std::string_view ABaseName);
// Whether the request names the session cookie or "KV_CustomTrackID" more than once with different values.
bool CookiesConflict(TWebRequest& ARequest);
// "/"; with AllowMultipleSessionsPerUser the session's AppURLBase without "/$" + "/", so that each session of one
// browser has its own cookies.
std::string SessionCookiePath(const TKVApplication& ASession);

// Whether the browser says the request was made by a page of another site or of another origin of this host: its
// "Sec-Fetch-Site" is "cross-site" or "same-site", or, when it sends none, its "Origin" names another host and port
// than the Host the request went to (and than the controller's PublicHost). Such a request carries none of the
// session cookies (SameSite=Lax), so the server cannot tell whether the browser has a session.
bool RequestFromAnotherOrigin(TWebRequest& ARequest);
// Whether the reply to ARequest may set the session cookies: not when another origin made the request, unless it is
// a top-level navigation by GET or HEAD, which carries the browser's cookies (so the reply replaces none it did not
// see).
bool RepliesMaySetSessionCookies(TWebRequest& ARequest);
// Whether the browser says the request is a GET of a whole page that the user asked for (an address typed, a
// bookmark: "Sec-Fetch-Site" "none") or that a page of this origin led to ("same-origin"), with "Sec-Fetch-Mode"
// "navigate" and "Sec-Fetch-Dest" "document". No page of another site can make a browser say so; a browser that
// sends none of these headers says nothing.
bool NavigationOfTheUserOrThisOrigin(TWebRequest& ARequest);

// Sets the session cookie (id + "_" + track id), "KV_CookieCheck_" and "KV_CustomTrackID" (the id) on the reply.
// They expire, in universal time, at now + the session's time-out + 1 day; the session cookie a day later still,
// or with the browser session when the time-out is 0. Nothing is set in the reply to a request another origin made
// (RepliesMaySetSessionCookies): a form of another site posted as the whole page carries none of the browser's
// cookies, and the new session it starts must not replace the browser's own.
void SetAppCookies(const TKVApplication& ASession, TWebResponse& AResponse);

// Sets the session cookie again, expired 998 days ago, on the same path as the cookie it replaces; not in the reply
// to a request another origin made.
void AddExpiredSessionCookie(const TKVApplication& ASession, TWebResponse& AResponse);

// The session id the request's cookies name: "KV_CustomTrackID" with AllowMultipleSessionsPerUser, else the part of
// the session cookie before its last "_".
std::string CookieSessionID(TWebRequest& ARequest);
// The proof token the request presents: the field "KV_Token" of its parameters, else of its query.
std::string RequestProofToken(const TStrings& AParams, TWebRequest& ARequest);
// Whether the request comes from the session's own page: its cookies name the session and it presents the
// session's proof token (compared in constant time). Only such a request may execute anything on the session.
bool RequestProves(const TKVApplication& ASession, const TStrings& AParams, TWebRequest& ARequest);
// The first half of RequestProves: whether the request's cookies name the session; the second form takes the id
// they name (CookieSessionID) read before.
bool CookiesNameSession(const TKVApplication& ASession, TWebRequest& ARequest);
bool CookiesNameSession(const TKVApplication& ASession, std::string_view ACookieSessionID);

// How the id reading treats a request's command; the dispatcher maps its command to one of these.
enum TKVIdCommand {
  icNone,            // a command that names no session (files, images, scripts, styles, ping, unknown words)
  icSession,         // a command on a live session: reentry, stop, exec, update, upload, callback
  icStart,           // a start or the first post of a new session
  icResize,          // a browser-size report
  icCall,            // the CALL command (its track id is the next path segment)
  icAuthentication,  // the authentication command
};

struct TKVRequestIDs {
  std::string SessionID;
  std::string TrackID;
  // An icCall request is executed as a submit from here on.
  bool CallBecomesExec = false;
  // The session was found through its tagged name ("bind"): the request opens it, it executes nothing.
  bool Bound = false;
  // What CookieSessionID answers for the request, read with the ids (unless the command names no session).
  std::string CookieSessionID;
};

// Reads the session id and the track id of a request. AParams is the request's parameter list; APath is the rest
// of the path after the command's argument (an icCall request's track id is cut from its front). The posted track
// id names the page the request comes from; the session cookie's stands in only when none is posted. Unless the command is icAuthentication, or icStart
// without a posted track id, the request must carry "KV_CookieCheck_=Enabled" (else ENoCookieSupportException
// RSNoCookieSupport). A size report (icResize) names its session in the field "KV_SessionID_", which counts only
// when the request's cookies name the same session (else the id is empty). Unless the command is icNone, a request
// whose cookies conflict raises EConflictingCookiesException (RSConflictingCookies). Only when the controller's
// AllowBindByTag is set: a start (icStart) by GET or HEAD with a non-empty "bind" query value takes the id of the
// session tagged with that name, which is marked accessed, and sets Bound.
TKVRequestIDs ExtractSessionAndTrackID(TKVIdCommand ACommand, TStrings& AParams, TWebRequest& ARequest,
                                       std::string& APath);

}  // namespace korvella
