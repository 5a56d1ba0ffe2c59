// Session cookies and the reading of a request's ids: the three cookies with their attributes, paths and dates, the
// cookie that ends a session, the track-id merge, the cookie check, several sessions per user, "bind", and ids that
// were tampered with or have expired.
#include <gtest/gtest.h>

#include <string>

#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/web/HTTPDate.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVSessionTestSupport.h"

namespace korvella::test {
namespace {

// Names the application "My Shop App". Its spaces are dropped in the session cookie name, which
// becomes "Korvella_MyShopApp".
class SessionCookiesTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    MakeController().SetAppName("My Shop App");
  }

  // A request carrying the given cookies (name=value pairs joined by "; "), posting AParams when given.
  static std::unique_ptr<TMemoryWebRequest> Request(const std::string& AMethod, const std::string& ATarget,
                                                    const std::string& ACookies, const std::string& ABody = {}) {
    // A Cookie header is added only when cookies are given. A body marks the request as
    // form-encoded, so its fields parse as content fields.
    THTTPHeaders headers;
    if (!ACookies.empty()) headers.push_back({"Cookie", ACookies});
    if (!ABody.empty()) headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    return std::make_unique<TMemoryWebRequest>(AMethod, ATarget, headers, ABody);
  }

  // Passes the content fields when the body has any, and the query fields otherwise. APath is
  // taken by value, so a path the extraction shortens is not seen by the caller.
  static TKVRequestIDs Extract(TKVIdCommand ACommand, TWebRequest& ARequest, std::string APath = {}) {
    return ExtractSessionAndTrackID(
        ACommand, ARequest.ContentFields().Count() > 0 ? ARequest.ContentFields() : ARequest.QueryFields(), ARequest,
        APath);
  }

  // Returns the first Set-Cookie line that starts with the name followed by "=", so a longer name
  // with the same start is not matched; empty when there is none.
  static std::string SetCookieLine(const TCapturedResponse& AReply, const std::string& AName) {
    for (const std::string& line : AReply.HeaderValues("Set-Cookie"))
      if (line.rfind(AName + "=", 0) == 0) return line;
    return {};
  }
};

// The cookies come in a fixed order: the session cookie holding id, underscore and track id; the
// cookie check; and the id-only track cookie. With a 30-minute time-out, the last two expire at
// now + 30/1440 + 1, about now + 1.0208 days, and the session cookie one day after that.
TEST_F(SessionCookiesTest, TheThreeCookiesCarryTheIdsWithHttpOnlyAndSameSite) {
  TKVApplication* session = RegisteredSession();
  session->SessionTimeOut = 30;
  session->TrackID = 7;
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  SetAppCookies(*session, reply);
  ASSERT_EQ(reply.Cookies.Count(), 3);
  const TDateTime expiry = NowUTC() + 30.0 / 1440 + 1;
  EXPECT_EQ(reply.Cookies[0].Name, "Korvella_MyShopApp");
  EXPECT_EQ(reply.Cookies[0].Value, session->AppID() + "_7");
  EXPECT_DOUBLE_EQ(reply.Cookies[0].Expires, expiry + 1);
  EXPECT_EQ(reply.Cookies[1].Name, "KV_CookieCheck_");
  EXPECT_EQ(reply.Cookies[1].Value, "Enabled");
  EXPECT_DOUBLE_EQ(reply.Cookies[1].Expires, expiry);
  EXPECT_EQ(reply.Cookies[2].Name, "KV_CustomTrackID");
  EXPECT_EQ(reply.Cookies[2].Value, session->AppID());
  EXPECT_DOUBLE_EQ(reply.Cookies[2].Expires, expiry);
  // Sending turns the cookies into Set-Cookie lines. The checked line shows path "/", the HTTP
  // date format, HttpOnly and SameSite=Lax.
  reply.SendResponse();
  EXPECT_EQ(SetCookieLine(reply.Captured(), "KV_CustomTrackID"), "KV_CustomTrackID=" + session->AppID() +
                                                                     "; path=/; expires=" + FormatHTTPDate(expiry) +
                                                                     "; HttpOnly; SameSite=Lax");
}

// Port 443 with the TLS flag set: every cookie in the reply must be marked Secure.
TEST_F(SessionCookiesTest, OverTLSTheCookiesAreSecure) {
  TKVApplication* session = RegisteredSession();
  TMemoryWebRequest request(RequestInfo("/$/", 443, {}, true));
  TMemoryWebResponse reply(request);
  SetAppCookies(*session, reply);
  for (int i = 0; i < reply.Cookies.Count(); ++i) EXPECT_TRUE(reply.Cookies[i].Secure);
}

// Over TLS the cookies go by "__Host-" names, which a browser takes only from a secure origin, Secure, on path "/"
// and without a domain; the ids are read only from such names then, so a cookie planted over plain HTTP or by a
// sibling host counts for nothing. Several sessions per user keep their own paths: "__Secure-" there.
TEST_F(SessionCookiesTest, OverTLSTheCookiesGoByNamesOnlyASecureOriginCanSet) {
  // Both modes are checked. Path "/" is asserted only for the "__Host-" names, which browsers
  // accept only with that path.
  TKVApplication* session = RegisteredSession();
  for (const bool multiple : {false, true}) {
    Controller->AllowMultipleSessionsPerUser = multiple;
    const std::string prefix = multiple ? "__Secure-" : "__Host-";
    TMemoryWebRequest request(RequestInfo("/$/", 443, {}, true));
    TMemoryWebResponse reply(request);
    SetAppCookies(*session, reply);
    ASSERT_EQ(reply.Cookies.Count(), 3);
    EXPECT_EQ(reply.Cookies[0].Name, prefix + "Korvella_MyShopApp");
    EXPECT_EQ(reply.Cookies[1].Name, prefix + "KV_CookieCheck_");
    EXPECT_EQ(reply.Cookies[2].Name, prefix + "KV_CustomTrackID");
    if (!multiple) {
      EXPECT_EQ(reply.Cookies[2].Path, "/");
    }
  }
  Controller->AllowMultipleSessionsPerUser = false;
  const std::string id = session->AppID();
  // Plain-named cookies with other values travel alongside the prefixed ones; only the prefixed
  // values may be read.
  const std::string plain = "KV_CustomTrackID=planted; Korvella_MyShopApp=planted_9; KV_CookieCheck_=Enabled";
  const std::string secure = "__Host-KV_CustomTrackID=" + id + "; __Host-Korvella_MyShopApp=" + id +
                             "_2; __Host-KV_CookieCheck_=Enabled";
  TMemoryWebRequest tls(RequestInfo("/$/", 443, {{"Cookie", plain + "; " + secure}}, true));
  const TKVRequestIDs ids = Extract(icSession, tls);
  EXPECT_EQ(ids.SessionID, id);
  EXPECT_EQ(ids.TrackID, "2");
  // CookieSessionID follows the same prefix rule as the full extraction.
  EXPECT_EQ(CookieSessionID(tls), id);
  TMemoryWebRequest plainOnly(RequestInfo("/$/", 443, {{"Cookie", plain}}, true));
  // Without a prefixed cookie check the request is refused as lacking cookie support, even though
  // a plain check cookie is present.
  EXPECT_THROW(Extract(icSession, plainOnly), ENoCookieSupportException) << "no cookie check under its own name";
  EXPECT_EQ(CookieSessionID(plainOnly), "");
}

// A browser that holds a session cookie twice with different values (one planted by another page of the same host
// on a narrower path, which the browser sends first) cannot be told apart from the attacker's: refused. The same
// value twice, or cookies of other names, are no conflict.
TEST_F(SessionCookiesTest, ASessionCookieNamedTwiceWithDifferentValuesIsRefused) {
  // For the session cookie the track-id part counts too, so "a_1" against "a_2" is a conflict. The
  // cookie check and foreign names are not compared. The raw texts "a" and "a%62" count as
  // different values.
  const struct {
    const char* Cookies;
    bool Conflict;
  } cases[] = {
      {"KV_CustomTrackID=a; KV_CustomTrackID=b; KV_CookieCheck_=Enabled", true},
      {"Korvella_MyShopApp=a_1; Korvella_MyShopApp=b_1; KV_CookieCheck_=Enabled", true},
      {"Korvella_MyShopApp=a_1; Korvella_MyShopApp=a_2; KV_CookieCheck_=Enabled", true},
      {"KV_CustomTrackID=a; KV_CustomTrackID=a; Korvella_MyShopApp=a_1; KV_CookieCheck_=Enabled", false},
      {"KV_CookieCheck_=Enabled; KV_CookieCheck_=Other; KV_CustomTrackID=a", false},
      {"other=1; other=2; KV_CustomTrackID=a; KV_CookieCheck_=Enabled", false},
      // a cookie without a value names nothing; names differing in case are other cookies
      {"KV_CustomTrackID; KV_CustomTrackID=a; KV_CookieCheck_=Enabled", false},
      {"kv_customtrackid=b; KV_CustomTrackID=a; KV_CookieCheck_=Enabled", false},
      {"KV_CustomTrackID=a; KV_CustomTrackID=a%62; KV_CookieCheck_=Enabled", true},
  };
  for (const auto& c : cases) {
    const auto request = Request("GET", "/$/", c.Cookies);
    EXPECT_EQ(CookiesConflict(*request), c.Conflict) << c.Cookies;
    // Every command that reads ids refuses a conflict with EConflictingCookiesException.
    for (const TKVIdCommand command : {icSession, icStart, icCall, icResize}) {
      if (c.Conflict)
        EXPECT_THROW(Extract(command, *request), EConflictingCookiesException) << c.Cookies << " " << command;
      else
        EXPECT_NO_THROW(Extract(command, *request)) << c.Cookies << " " << command;
    }
    // icNone reads no ids, so the same cookies never throw.
    EXPECT_NO_THROW(Extract(icNone, *request)) << "files and images name no session";
  }
}

// The name is kept between requests: a renamed application's cookie goes by the new name at once.
TEST_F(SessionCookiesTest, TheSessionCookieNameFollowsTheApplicationsName) {
  // The name is switched away and back, so a name cached from the first row would fail the third
  // row.
  const struct {
    const char* AppName;
    const char* Cookie;
  } cases[] = {
      {"My Shop App", "Korvella_MyShopApp"}, {"Other", "Korvella_Other"}, {"My Shop App", "Korvella_MyShopApp"}};
  for (const auto& c : cases) {
    Controller->SetAppName(c.AppName);
    EXPECT_EQ(SessionCookieName(), c.Cookie) << c.AppName;
    // "id_3" is split at its last underscore into session id "id" and track id 3.
    const auto request = Request("GET", "/$/", std::string(c.Cookie) + "=id_3; KV_CookieCheck_=Enabled");
    EXPECT_EQ(CookieSessionID(*request), "id") << c.AppName;
  }
}

// A zero time-out leaves the session cookie with no positive expiry, while the other two cookies
// still last one day from now.
TEST_F(SessionCookiesTest, WithoutTimeOutTheSessionCookieLastsAsLongAsTheBrowser) {
  TKVApplication* session = RegisteredSession();
  session->SessionTimeOut = 0;
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  SetAppCookies(*session, reply);
  EXPECT_LE(reply.Cookies[0].Expires, 0);
  EXPECT_DOUBLE_EQ(reply.Cookies[1].Expires, NowUTC() + 1);
  EXPECT_DOUBLE_EQ(reply.Cookies[2].Expires, NowUTC() + 1);
}

// With several sessions per user the live cookie's path nests the session id under URLBase, so the
// ending cookie must use the same path. It is dated in the past, at NowUTC() - 998.
TEST_F(SessionCookiesTest, TheEndingCookieReplacesTheLiveOneOnItsOwnPath) {
  Controller->URLBase = "/shop/";
  Controller->AllowMultipleSessionsPerUser = true;
  TKVApplication* session = RegisteredSession();
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  SetAppCookies(*session, reply);
  const std::string livePath = reply.Cookies[0].Path;
  // Adding the ending cookie replaces the cookie of the same name already in the reply instead of
  // appending a fourth one.
  AddExpiredSessionCookie(*session, reply);
  // A reply sets each cookie once: the ending cookie takes the live one's place.
  ASSERT_EQ(reply.Cookies.Count(), 3);
  const TCookie& ending = reply.Cookies[0];
  EXPECT_EQ(livePath, "/shop//" + session->AppID() + "/");
  EXPECT_EQ(ending.Name, "Korvella_MyShopApp");
  EXPECT_EQ(ending.Path, livePath);
  EXPECT_DOUBLE_EQ(ending.Expires, NowUTC() - 998);
}

// Setting the cookies again must not duplicate them. Three Set-Cookie lines remain, and the
// session cookie carries the later track id 3.
TEST_F(SessionCookiesTest, SettingTheCookiesAgainReplacesThemInTheReply) {
  TKVApplication* session = RegisteredSession();
  TMemoryWebRequest request("GET", "/$/");
  TMemoryWebResponse reply(request);
  SetAppCookies(*session, reply);
  session->TrackID = 3;
  SetAppCookies(*session, reply);
  reply.SendResponse();
  EXPECT_EQ(reply.Captured().HeaderValues("Set-Cookie").size(), 3u);
  EXPECT_EQ(reply.Cookies[0].Value, session->AppID() + "_3") << "the later value wins";
}

// The posted track id names the page a request comes from, so it is read as posted even when the cookie's is higher
// (a page that callbacks followed, or an older page posted again); the cookie's stands in when none is posted.
TEST_F(SessionCookiesTest, ThePostedTrackIdIsTakenAndTheCookiesOnlyWhenNoneIsPosted) {
  // The track id stays text throughout, so non-numbers and values past 32 bits pass through
  // unchanged.
  struct Case {
    const char* Label;
    const char* Posted;  // nullptr: not posted
    const char* Cookie;
    const char* Expected;
  } cases[] = {
      {"cookie higher", "5", "sid_7", "5"},
      {"posted higher", "9", "sid_7", "9"},
      {"nothing posted", nullptr, "sid_7", "7"},
      {"posted text is no number", "x", "sid_3", "x"},
      {"cookie text is no number", "4", "sid_x", "4"},
      {"no cookie", "2", nullptr, "2"},
      {"beyond 32 bits", "4294967296", "sid_7", "4294967296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // The check cookie is always present, so only the track id varies. The body "a=1" keeps the
    // request a form post that posts no track id.
    std::string cookies = "KV_CookieCheck_=Enabled";
    if (c.Cookie != nullptr) cookies += std::string("; Korvella_MyShopApp=") + c.Cookie;
    auto request =
        Request("POST", "/$/", cookies, c.Posted != nullptr ? std::string("KV_TrackID_=") + c.Posted : "a=1");
    EXPECT_EQ(Extract(icSession, *request).TrackID, c.Expected);
  }
}

// "my_custom_id_12" splits at its last underscore into session id "my_custom_id" and track id
// "12". A value with no underscore yields an empty session id.
TEST_F(SessionCookiesTest, TheSessionIdIsWhatPrecedesTheLastUnderscore) {
  auto request = Request("POST", "/$/", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=my_custom_id_12", "a=1");
  const TKVRequestIDs ids = Extract(icSession, *request);
  EXPECT_EQ(ids.SessionID, "my_custom_id");
  EXPECT_EQ(ids.TrackID, "12");
  auto bare = Request("POST", "/$/", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=12", "a=1");
  EXPECT_EQ(Extract(icSession, *bare).SessionID, "");
}

// The check cookie must equal "Enabled" exactly. A fresh start (a GET with no body) and
// authentication pass without it, and icNone never checks. A start post without the check cookie,
// and a submit without it, are refused.
TEST_F(SessionCookiesTest, TheCookieCheckGuardsEveryCommandButAFreshStartAndAuthentication) {
  struct Case {
    const char* Label;
    TKVIdCommand Command;
    const char* Body;
    const char* Cookies;
    bool Refused;
  } cases[] = {
      {"size probe post without the check cookie", icStart, "KV_TrackID_=0&KV_width=800", "", true},
      {"size probe post with it", icStart, "KV_TrackID_=0", "KV_CookieCheck_=Enabled", false},
      {"check cookie in another case", icSession, "KV_TrackID_=1", "KV_CookieCheck_=enabled", true},
      {"a fresh start", icStart, "", "", false},
      {"authentication", icAuthentication, "KV_TrackID_=3", "", false},
      {"a submit", icSession, "KV_TrackID_=3", "", true},
      {"a command without ids", icNone, "KV_TrackID_=3", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // A non-empty body makes the request a POST; an empty one gives a GET.
    auto request = Request(*c.Body != '\0' ? "POST" : "GET", "/$/", c.Cookies, c.Body);
    if (!c.Refused) {
      EXPECT_NO_THROW(Extract(c.Command, *request));
      continue;
    }
    // The exception's message is compared word for word.
    try {
      Extract(c.Command, *request);
      ADD_FAILURE() << "accepted";
    } catch (const ENoCookieSupportException& e) {
      EXPECT_EQ(e.Message, "Your browser does not seem to support cookies or they are deactivated");
    }
  }
}

// A size report names its session in its fields; the name counts only for the browser whose cookies hold that
// session, so that a page of another site cannot resize a session it learnt the id of.
TEST_F(SessionCookiesTest, ASizeReportNamesItsSessionInTheFieldsOnlyForThatSessionsBrowser) {
  // The posted KV_SessionID_ is taken only when the session cookie's id part matches it, with case
  // ignored. The id-only track cookie is not enough. The track id is read from the post in every
  // row.
  const struct {
    const char* Label;
    const char* Cookies;
    const char* Expected;
  } cases[] = {
      {"the session's own cookie", "Korvella_MyShopApp=posted-id_4", "posted-id"},
      {"in another case", "Korvella_MyShopApp=POSTED-ID_4", "posted-id"},
      {"no cookie", "", ""},
      {"another session's cookie", "Korvella_MyShopApp=other-id_4", ""},
      {"only the id cookie", "KV_CustomTrackID=posted-id", ""},
  };
  for (const auto& c : cases) {
    auto request = Request("POST", "/$/resize", c.Cookies, "KV_SessionID_=posted-id&KV_TrackID_=4");
    const TKVRequestIDs ids = Extract(icResize, *request);
    EXPECT_EQ(ids.SessionID, c.Expected) << c.Label;
    EXPECT_EQ(ids.TrackID, "4") << c.Label;
  }
  // With several sessions per user the id comes from the KV_CustomTrackID cookie instead of the
  // posted field.
  Controller->AllowMultipleSessionsPerUser = true;
  auto multiple = Request("POST", "/$/resize", "KV_CustomTrackID=cookie-id", "KV_SessionID_=posted-id&KV_TrackID_=4");
  EXPECT_EQ(Extract(icResize, *multiple).SessionID, "cookie-id");
}

// The path "5/sid" gives track id 5 from its first segment and session id "sid". That segment is
// cut from the caller's path, and CallBecomesExec is set.
TEST_F(SessionCookiesTest, ACallTakesItsTrackIdFromThePath) {
  auto request = Request("GET", "/$/call", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=sid_2");
  std::string path = "5/sid";
  const TKVRequestIDs ids = ExtractSessionAndTrackID(icCall, request->QueryFields(), *request, path);
  EXPECT_TRUE(ids.CallBecomesExec);
  EXPECT_EQ(ids.TrackID, "5");
  EXPECT_EQ(ids.SessionID, "sid");
  EXPECT_EQ(path, "sid");
}

// In this mode KV_CustomTrackID wins over the id part of the session cookie.
TEST_F(SessionCookiesTest, WithSeveralSessionsPerUserTheIdComesFromItsOwnCookie) {
  Controller->AllowMultipleSessionsPerUser = true;
  auto request = Request("POST", "/$/", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=other_3; KV_CustomTrackID=mine",
                         "KV_TrackID_=3");
  EXPECT_EQ(Extract(icSession, *request).SessionID, "mine");
}

// Binding needs AllowBindByTag, a GET start and the whole tag, with case ignored. It returns the
// tagged session's id with Bound set, records an access, and leaves the session unlocked.
TEST_F(SessionCookiesTest, BindJoinsTheTaggedSessionOnlyWhenAllowedAndOnlyOnAReadingStart) {
  TKVApplication* tagged = RegisteredSession();
  ASSERT_TRUE(tagged->SetTaggedSessionName("viewer-7f3a"));
  auto off = Request("GET", "/$/?bind=viewer-7f3a", "");
  const TKVRequestIDs refused = Extract(icStart, *off);
  EXPECT_EQ(refused.SessionID, "") << "binding is off unless the controller allows it";
  EXPECT_FALSE(refused.Bound);

  Controller->AllowBindByTag = true;
  // Moving the clock makes the access time written by the bind differ from the time the session
  // was registered.
  AdvanceMinutes(5);
  auto get = Request("GET", "/$/?bind=VIEWER-7F3A", "");
  const TKVRequestIDs bound = Extract(icStart, *get);
  EXPECT_EQ(bound.SessionID, tagged->AppID());
  EXPECT_TRUE(bound.Bound) << "the road opens the session, it executes nothing";
  EXPECT_EQ(tagged->LastAccess(), gSessionClock.load()) << "found through bind counts as access";
  EXPECT_TRUE(tagged->TryLock()) << "and the session is not left locked";
  tagged->Unlock();

  const struct {
    const char* Label;
    const char* Method;
    std::string Target;
    TKVIdCommand Command;
  } ignored[] = {
      {"a post does not bind", "POST", "/$/?bind=viewer-7f3a", icStart},
      {"no session answers to a part of the name", "GET", "/$/?bind=viewer", icStart},
      {"a tagged session does not answer to its id", "GET", "/$/?bind=" + tagged->AppID(), icStart},
      {"no road on a live session binds", "GET", "/$/stop/x?bind=viewer-7f3a", icSession},
  };
  // Each of these requests sends the check cookie and a track id, so only the bind conditions
  // differ from the accepted GET above.
  for (const auto& c : ignored) {
    auto request = Request(c.Method, c.Target, "KV_CookieCheck_=Enabled", "KV_TrackID_=0");
    const TKVRequestIDs ids = Extract(c.Command, *request);
    EXPECT_EQ(ids.SessionID, "") << c.Label;
    EXPECT_FALSE(ids.Bound) << c.Label;
  }
}

// Variants of a real id must each find no session: cut short, lengthened, altered, path-like, with
// an encoded NUL, or empty. A terminated session's id must find nothing either.
TEST_F(SessionCookiesTest, ATamperedOrStaleIdFindsNoSession) {
  TKVApplication* session = RegisteredSession();
  const std::string id = session->AppID();
  const std::string tampered[] = {id.substr(0, 27), id + "0", id.substr(1) + "z", "../" + id, id + "%00", ""};
  for (const std::string& cookieId : tampered) {
    SCOPED_TRACE(cookieId);
    auto request =
        Request("POST", "/$/", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=" + cookieId + "_1", "KV_TrackID_=1");
    const TKVRequestIDs ids = Extract(icSession, *request);
    // LookupAndLock returns null for each variant, so no lock is left to release.
    EXPECT_EQ(GSessions->LookupAndLock(ids.SessionID), nullptr);
  }
  const std::string stale = id;
  // Terminate reports true for a registered session; afterwards the same id finds nothing.
  EXPECT_TRUE(GSessions->Terminate(id));
  auto request = Request("POST", "/$/", "KV_CookieCheck_=Enabled; Korvella_MyShopApp=" + stale + "_1", "KV_TrackID_=1");
  EXPECT_EQ(GSessions->LookupAndLock(Extract(icSession, *request).SessionID), nullptr);
}

}  // namespace
}  // namespace korvella::test
