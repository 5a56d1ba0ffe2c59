// Tests of the reply side of the web layer: cookie and header serialisation, the refusal of header injection, HTTP
// dates, content-stream ownership and the send step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/web/HTTPDate.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

// Runs a test in a fixed zone two hours east of universal time, so that local-to-universal conversion shows.
class FixedZone : public testing::Test {
 protected:
  void SetUp() override {
    // The old zone is copied before TZ is changed, so TearDown can restore it.
    if (const char* Old = std::getenv("TZ")) FOldZone = Old;
    // Kept apart from FOldZone so that a TZ set to an empty string is restored as set, not
    // removed.
    FHadZone = std::getenv("TZ") != nullptr;
    // In the POSIX TZ form "XST-2", a negative offset means two hours east of universal time.
    setenv("TZ", "XST-2", 1);
    // tzset makes the C library read TZ again. Without it, the new zone may not take effect for
    // local-time conversion.
    tzset();
  }
  // Puts the process zone back, or removes TZ if there was none, so later tests see the original
  // zone.
  void TearDown() override {
    if (FHadZone)
      setenv("TZ", FOldZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOldZone;
  bool FHadZone = false;
};

// --- HTTP dates ---------------------------------------------------------------------------------------------------

TEST(HTTPDate, FormatsRFC1123) {
  // Traces: a value 0.4 ms before midnight at the end of 29 Feb 2000 rounds to the next midnight
  // and prints as "Wed, 01 Mar 2000 00:00:00". In contrast, 23:59:59 plus 999 ms still prints
  // 23:59:59, so milliseconds are dropped without rounding the second up.
  const std::vector<std::pair<TDateTime, std::string>> Cases{
      {EncodeDateTime(1994, 11, 6, 8, 49, 37, 0), "Sun, 06 Nov 1994 08:49:37 GMT"},
      {EncodeDateTime(2000, 2, 29, 23, 59, 59, 999), "Tue, 29 Feb 2000 23:59:59 GMT"},
      {EncodeDateTime(2030, 1, 2, 3, 4, 5, 0), "Wed, 02 Jan 2030 03:04:05 GMT"},
      {EncodeDate(1899, 12, 30), "Sat, 30 Dec 1899 00:00:00 GMT"},
      // a value that rounds up to the next midnight names the next day, weekday included
      {EncodeDate(2000, 2, 29) + (MSecsPerDay - 0.4) / MSecsPerDay, "Wed, 01 Mar 2000 00:00:00 GMT"},
  };
  // This test has no fixed zone, yet the expected text is fixed, so FormatHTTPDate writes the
  // value's own fields with no zone shift.
  for (const auto& [Value, Expected] : Cases) EXPECT_EQ(FormatHTTPDate(Value), Expected);
}

// --- cookies ------------------------------------------------------------------------------------------------------

struct TCookieCase {
  const char* What;
  // Adjusts the cookie that starts as name "n" with value "v".
  void (*Setup)(TCookie&);
  std::string Expected;
};

class CookieHeader : public testing::TestWithParam<TCookieCase> {};

TEST_P(CookieHeader, Serialises) {
  TCookie Cookie;
  Cookie.Name = "n";
  Cookie.Value = "v";
  GetParam().Setup(Cookie);
  EXPECT_EQ(Cookie.HeaderValue(), GetParam().Expected) << GetParam().What;
}

// Traces: the defaults add "HttpOnly; SameSite=Lax". Attributes appear in the order domain, path,
// expires, HttpOnly, Secure, SameSite. cssDefault with HttpOnly off leaves the bare pair. A past
// expiry is written as it is. In values, ";", blank, CR, LF, "%", quote, comma, backslash and
// non-ASCII bytes are percent-encoded while "=", "/" and ":" are kept. In names, "=", blank and
// ";" are encoded too.
INSTANTIATE_TEST_SUITE_P(
    Cookies, CookieHeader,
    testing::Values(
        TCookieCase{"defaults", [](TCookie&) {}, "n=v; HttpOnly; SameSite=Lax"},
        TCookieCase{"every attribute",
                    [](TCookie& C) {
                      C.Domain = "example.com";
                      C.Path = "/app/";
                      C.Expires = EncodeDateTime(2030, 1, 2, 3, 4, 5, 0);
                      C.Secure = true;
                    },
                    "n=v; domain=example.com; path=/app/; expires=Wed, 02 Jan 2030 03:04:05 GMT; HttpOnly; Secure; "
                    "SameSite=Lax"},
        TCookieCase{"no flags",
                    [](TCookie& C) {
                      C.HttpOnly = false;
                      C.SameSite = cssDefault;
                    },
                    "n=v"},
        TCookieCase{"strict", [](TCookie& C) { C.SameSite = cssStrict; }, "n=v; HttpOnly; SameSite=Strict"},
        TCookieCase{"none", [](TCookie& C) { C.SameSite = cssNone; }, "n=v; HttpOnly; SameSite=None"},
        TCookieCase{"past expiry still written",
                    [](TCookie& C) {
                      C.Path = "/";
                      C.Expires = EncodeDate(1997, 3, 3);
                    },
                    "n=v; path=/; expires=Mon, 03 Mar 1997 00:00:00 GMT; HttpOnly; SameSite=Lax"},
        TCookieCase{"value cannot add attributes or lines",
                    [](TCookie& C) { C.Value = "; Path=/evil\r\nX: y"; },
                    "n=%3B%20Path=/evil%0D%0AX:%20y; HttpOnly; SameSite=Lax"},
        TCookieCase{"odd value bytes", [](TCookie& C) { C.Value = "a%\"b,c\\d\xC3\xA9"; },
                    "n=a%25%22b%2Cc%5Cd%C3%A9; HttpOnly; SameSite=Lax"},
        TCookieCase{"name outside the token characters", [](TCookie& C) { C.Name = "a=b c;"; },
                    "a%3Db%20c%3B=v; HttpOnly; SameSite=Lax"},
        TCookieCase{"session cookie value", [](TCookie& C) { C.Value = "3k2j4h5g6f7d8s9a0q1w2e3r4t5y_12"; },
                    "n=3k2j4h5g6f7d8s9a0q1w2e3r4t5y_12; HttpOnly; SameSite=Lax"}));

// Each pair goes through HeaderValue and back through ExtractCookieFields. The flags are turned
// off so that the header holds only the pair, which must parse as exactly one field. "100%" works
// because the "%" is written as "%25".
TEST(Cookie, EncodedNamesAndValuesComeBackAsTheyWere) {
  const std::vector<std::pair<std::string, std::string>> Pairs{
      {"plain", "abc_123"}, {"sp ace", "a b"}, {"semi", "x;y=z"}, {"pct", "100%"}, {"quote", "\"q\""},
      {"utf8", "\xC3\xA9t\xC3\xA9"}, {"crlf", "a\r\nb"}};
  for (const auto& [Name, Value] : Pairs) {
    TCookie Cookie;
    Cookie.Name = Name;
    Cookie.Value = Value;
    Cookie.HttpOnly = false;
    Cookie.SameSite = cssDefault;
    TStringList Fields;
    ExtractCookieFields(Cookie.HeaderValue(), Fields);
    ASSERT_EQ(Fields.Count(), 1) << Name;
    EXPECT_EQ(Fields.Names(0), Name);
    EXPECT_EQ(Fields.ValueFromIndex(0), Value);
  }
}

// Unlike names and values, a domain or path holding ";", CR, LF, NUL or another control byte is
// not encoded: HeaderValue throws EHeaderValueError.
TEST(Cookie, DomainOrPathThatWouldBreakTheHeaderIsRefused) {
  const std::vector<std::pair<std::string, std::string>> Cases{
      {"", "/;x"}, {"", "/a\r\nSet-Cookie: x=1"}, {"a\nb", "/"}, {"a;b", "/"}, {"", std::string("/\0", 2)},
      {"", "/\x01"}};
  for (const auto& [Domain, Path] : Cases) {
    TCookie Cookie;
    Cookie.Name = "n";
    Cookie.Domain = Domain;
    Cookie.Path = Path;
    EXPECT_THROW(Cookie.HeaderValue(), EHeaderValueError) << Domain << "|" << Path;
  }
}

// A cookie added to a reply inherits Secure from the request's TLS flag. Every new cookie starts
// HttpOnly, with SameSite=Lax and no expiry (Expires at or below zero).
TEST(CookieCollection, AddIsSecureOnlyForTLSRequests) {
  TWebRequestInfo Info;
  Info.Secure = true;
  TMemoryWebRequest Tls(Info);
  TMemoryWebResponse TlsResponse(Tls);
  EXPECT_TRUE(TlsResponse.Cookies.Add().Secure);

  TMemoryWebRequest Plain("GET", "/");
  TMemoryWebResponse PlainResponse(Plain);
  TCookie& Cookie = PlainResponse.Cookies.Add();
  EXPECT_FALSE(Cookie.Secure);
  EXPECT_TRUE(Cookie.HttpOnly);
  EXPECT_EQ(Cookie.SameSite, cssLax);
  EXPECT_LE(Cookie.Expires, 0);
}

TEST(CookieCollection, IndexingAndDeleting) {
  TCookieCollection Cookies;
  Cookies.Add().Name = "a";
  Cookies.Add().Name = "b";
  Cookies.Add().Name = "c";
  // Deleting index 1 shifts "c" down into its place.
  Cookies.Delete(1);
  ASSERT_EQ(Cookies.Count(), 2);
  EXPECT_EQ(Cookies[1].Name, "c");
  EXPECT_THROW(Cookies.Items(2), EListError);
  // Items past the end and negative indexes both throw EListError.
  EXPECT_THROW(Cookies.Delete(-1), EListError);
}

// --- header building ----------------------------------------------------------------------------------------------

class ResponseHeaders : public FixedZone {
 protected:
  TMemoryWebRequest Request{"GET", "/"};
  // Declared after Request because it is built from it, and members are initialised in declaration
  // order.
  TMemoryWebResponse Response{Request};
};

TEST_F(ResponseHeaders, ADefaultReplyCarriesOnlyItsContentType) {
  // An explicit length adds no Content-Length header; framing headers are left to the host (see
  // FramingHeadersAreLeftToTheHost).
  Response.SetContentLength(12345);
  EXPECT_EQ(Response.BuildHeaders(), (THTTPHeaders{{"Content-Type", "text/html; charset=utf-8"}}));
  EXPECT_EQ(Response.StatusCode, 200);
  EXPECT_EQ(Response.ReasonPhrase(), "OK");
}

TEST_F(ResponseHeaders, EveryPropertyCustomHeaderAndCookieInOrder) {
  Response.Location = "/next";
  Response.ContentEncoding = "gzip";
  Response.WWWAuthenticate = "Basic";
  Response.Realm = "My\"App";
  Response.Date = EncodeDateTime(2024, 5, 6, 12, 0, 0, 0);
  Response.Expires = EncodeDateTime(2024, 5, 7, 1, 30, 0, 0);
  Response.LastModified = EncodeDateTime(2024, 1, 1, 1, 0, 0, 0);
  Response.Server = "Test";
  Response.CustomHeaders.Add("Pragma=no-cache");
  Response.CustomHeaders.Add("no-compression");
  Response.CustomHeaders.Add("Connection: close");
  // The value itself holds "=", so only the first "=" of the line separates the name.
  Response.SetCustomHeader("Content-Disposition", "attachment;filename=\"a=b.txt\"");
  TCookie& Cookie = Response.Cookies.Add();
  Cookie.Name = "KV_CookieCheck_";
  Cookie.Value = "Enabled";
  Cookie.Path = "/";

  // Order: Location, Content-Type, Content-Encoding, WWW-Authenticate, the three dates, Server,
  // then the custom lines in list order and last Set-Cookie. The realm is quoted, with its inner
  // quote escaped by a backslash. The local dates move two hours back: 01:30 on 7 May becomes
  // 23:30 on 6 May, and 01:00 on 1 Jan 2024 falls into the previous year.
  const THTTPHeaders Expected{
      {"Location", "/next"},
      {"Content-Type", "text/html; charset=utf-8"},
      {"Content-Encoding", "gzip"},
      {"WWW-Authenticate", "Basic realm=\"My\\\"App\""},
      // local times two hours east become universal time
      {"Date", "Mon, 06 May 2024 10:00:00 GMT"},
      {"Expires", "Mon, 06 May 2024 23:30:00 GMT"},
      {"Last-Modified", "Sun, 31 Dec 2023 23:00:00 GMT"},
      {"Server", "Test"},
      {"Pragma", "no-cache"},
      {"Connection", "close"},
      {"Content-Disposition", "attachment;filename=\"a=b.txt\""},
      {"Set-Cookie", "KV_CookieCheck_=Enabled; path=/; HttpOnly; SameSite=Lax"},
  };
  EXPECT_EQ(Response.BuildHeaders(), Expected);
}

// Replies stamped one after the other, within a second and across seconds, and again after the zone changed: each
// date is that of its own local time.
TEST_F(ResponseHeaders, EachReplyIsStampedWithItsOwnLocalTime) {
  struct TStamp {
    TDateTime Expires;
    const char* Zone;
    std::string Text;
  };
  // The .100 and .900 millisecond values both print :00, so the fraction is dropped. The switch to
  // UTC0 gives the local time unchanged, and the switch back restores the two-hour shift, so each
  // BuildHeaders reads the zone current at that moment.
  const std::vector<TStamp> Stamps{
      {EncodeDateTime(2024, 5, 7, 1, 30, 0, 100), "XST-2", "Mon, 06 May 2024 23:30:00 GMT"},
      {EncodeDateTime(2024, 5, 7, 1, 30, 0, 900), "XST-2", "Mon, 06 May 2024 23:30:00 GMT"},
      {EncodeDateTime(2024, 5, 7, 1, 30, 1, 0), "XST-2", "Mon, 06 May 2024 23:30:01 GMT"},
      {EncodeDateTime(2024, 5, 7, 1, 30, 0, 0), "XST-2", "Mon, 06 May 2024 23:30:00 GMT"},
      {EncodeDateTime(2024, 5, 7, 1, 30, 0, 0), "UTC0", "Tue, 07 May 2024 01:30:00 GMT"},
      {EncodeDateTime(2024, 5, 7, 1, 30, 0, 0), "XST-2", "Mon, 06 May 2024 23:30:00 GMT"},
  };
  for (const TStamp& Stamp : Stamps) {
    setenv("TZ", Stamp.Zone, 1);
    tzset();
    // A fresh reply for each stamp, so that no date carries over from the previous one.
    TMemoryWebResponse Reply(Request);
    Reply.Expires = Stamp.Expires;
    SCOPED_TRACE(Stamp.Text);
    const THTTPHeaders Headers = Reply.BuildHeaders();
    const auto Found =
        std::find_if(Headers.begin(), Headers.end(), [](const THTTPHeader& H) { return H.Name == "Expires"; });
    ASSERT_NE(Found, Headers.end());
    EXPECT_EQ(Found->Value, Stamp.Text);
  }
}

TEST_F(ResponseHeaders, ACustomHeaderReplacesThePropertyOfTheSameName) {
  Response.Expires = EncodeDate(2024, 5, 7);
  // The name matches the Expires property ignoring case. The property's header is dropped and the
  // custom line goes out under its own spelling.
  Response.CustomHeaders.Add("expires=Thu, 01 Jan 1970 00:00:00 GMT");
  Response.CustomHeaders.Add("Content-type=text/plain");
  // The default Content-Type is replaced the same way, so only the two custom lines remain, in
  // list order.
  EXPECT_EQ(Response.BuildHeaders(), (THTTPHeaders{{"expires", "Thu, 01 Jan 1970 00:00:00 GMT"},
                                                   {"Content-type", "text/plain"}}));
}

// Text goes out declared in its character set; a type that names one, or that is not text, goes as it is.
TEST_F(ResponseHeaders, ATextTypeDeclaresItsCharacterSet) {
  const struct {
    const char* ContentType;
    const char* CharSet;
    const char* Sent;
  } Cases[] = {
      {"text/plain", "utf-8", "text/plain; charset=utf-8"},
      {"application/x-javascript", "utf-8", "application/x-javascript; charset=utf-8"},
      {"application/rss+xml", "utf-8", "application/rss+xml; charset=utf-8"},
      {"text/html; CHARSET=ISO-8859-1", "utf-8", "text/html; CHARSET=ISO-8859-1"},
      {"text/html", "windows-1252", "text/html; charset=windows-1252"},
      {"text/html", "", "text/html"},
      {"image/gif", "utf-8", "image/gif"},
      {"application/octet-stream", "utf-8", "application/octet-stream"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.ContentType);
    Response.ContentType = Case.ContentType;
    Response.CharSet = Case.CharSet;
    EXPECT_EQ(Response.BuildHeaders(), (THTTPHeaders{{"Content-Type", Case.Sent}}));
  }
}

TEST_F(ResponseHeaders, FramingHeadersAreLeftToTheHost) {
  // Content-Length and Transfer-Encoding lines are dropped whatever their case or separator. With
  // ContentType cleared as well, no header remains.
  Response.CustomHeaders.Add("Content-Length=5");
  Response.CustomHeaders.Add("transfer-encoding: chunked");
  Response.ContentType.clear();
  EXPECT_TRUE(Response.BuildHeaders().empty());
}

TEST_F(ResponseHeaders, SetCustomHeaderReplacesAndRemoves) {
  Response.SetCustomHeader("Vary", "Cookie");
  // The second call replaces the first value instead of adding a second line.
  Response.SetCustomHeader("Vary", "Accept-Encoding");
  EXPECT_EQ(Response.CustomHeaders.Count(), 1);
  EXPECT_EQ(Response.CustomHeaders.Values("Vary"), "Accept-Encoding");
  // An empty value removes the line.
  Response.SetCustomHeader("Vary", "");
  EXPECT_EQ(Response.CustomHeaders.Count(), 0);
}

// Setting a custom header matches lines as the list's own SetValue does: the name before a line's first "=", in any
// case unless the list is case-sensitive; a "Name: Value" line or a longer name is another header.
TEST_F(ResponseHeaders, SetCustomHeaderMatchesLinesAsTheListDoes) {
  const struct {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Header;
    const char* Value;
    bool CaseSensitive;
  } cases[] = {
      {"other case", {"X-A=1", "vary=Cookie", "X-B=2"}, "Vary", "Accept", false},
      {"other case, case-sensitive list", {"vary=Cookie"}, "Vary", "Accept", true},
      {"longer and shorter names", {"Vary-X=1", "Var=2", "Vary=3"}, "Vary", "4", false},
      {"colon form", {"Vary: Cookie"}, "Vary", "Accept", false},
      {"first of two", {"Vary=1", "Vary=2"}, "VARY", "3", false},
      {"removed", {"X-A=1", "Vary=1", "X-B=2"}, "vary", "", false},
      {"removed, none there", {"X-A=1"}, "Vary", "", false},
      {"value holding the separator", {"Vary=a=b"}, "Vary", "c=d", false},
      {"name holding the separator", {"A=b=c"}, "A=b", "d", false},
      {"empty list", {}, "Vary", "Cookie", false},
  };
  for (const auto& c : cases) {
    TStringList expected;
    expected.SetCaseSensitive(c.CaseSensitive);
    Response.CustomHeaders.Clear();
    Response.CustomHeaders.SetCaseSensitive(c.CaseSensitive);
    for (const std::string& line : c.Lines) {
      expected.Add(line);
      Response.CustomHeaders.Add(line);
    }
    // The same lines in a plain string list set through SetValue give the expected text. The
    // custom-header list must end byte for byte the same, case sensitivity included.
    expected.SetValue(c.Header, c.Value);
    Response.SetCustomHeader(c.Header, c.Value);
    EXPECT_EQ(Response.CustomHeaders.Text(), expected.Text()) << c.Name;
  }
}

// Several headers set at once end as they would set one after the other, whatever the list held, whatever the
// batch repeats or removes.
TEST_F(ResponseHeaders, SetCustomHeadersEndsAsSettingEachInTurn) {
  const struct {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<THTTPHeaderView> Headers;
    bool CaseSensitive;
  } cases[] = {
      {"all new", {}, {{"Pragma", "no-cache"}, {"Cache-Control", "no-store"}, {"Expires", ""}}, false},
      {"some listed", {"X-A=1", "cache-control=max-age=5"}, {{"Cache-Control", "no-store"}, {"X-B", "2"}}, false},
      {"set twice in the batch", {}, {{"Vary", "a"}, {"X", "1"}, {"VARY", "b"}}, false},
      {"added then removed", {"X-A=1"}, {{"Vary", "a"}, {"X", "1"}, {"vary", ""}, {"X-A", ""}}, false},
      {"case-sensitive list", {"vary=Cookie"}, {{"Vary", "Accept"}, {"vary", "x"}, {"Vary", "y"}}, true},
      {"name holding the separator", {"A=b=c"}, {{"A=b", "d"}, {"A=b", "e"}}, false},
      {"nothing", {"X-A=1"}, {}, false},
  };
  for (const auto& c : cases) {
    // Built fresh for each case, while Response is cleared and reused. Both start from the same
    // lines and the same case setting.
    TMemoryWebResponse OneByOne{Request};
    OneByOne.CustomHeaders.SetCaseSensitive(c.CaseSensitive);
    Response.CustomHeaders.Clear();
    Response.CustomHeaders.SetCaseSensitive(c.CaseSensitive);
    for (const std::string& line : c.Lines) {
      OneByOne.CustomHeaders.Add(line);
      Response.CustomHeaders.Add(line);
    }
    for (const THTTPHeaderView& header : c.Headers) OneByOne.SetCustomHeader(header.Name, header.Value);
    // The batch must leave exactly the text that the header-by-header calls above produced.
    Response.SetCustomHeaders(c.Headers);
    EXPECT_EQ(Response.CustomHeaders.Text(), OneByOne.CustomHeaders.Text()) << c.Name;
  }
}

struct TInjectionCase {
  const char* What;
  // Puts one bad value, name or cookie field into a fresh reply.
  void (*Setup)(TWebResponse&);
};

class HeaderInjection : public testing::TestWithParam<TInjectionCase> {};

TEST_P(HeaderInjection, IsRefusedBeforeAnythingIsSent) {
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  GetParam().Setup(Response);
  // The refusal happens while headers are built, so SendResponse throws too and nothing counts as
  // sent.
  EXPECT_THROW(Response.BuildHeaders(), EHeaderValueError) << GetParam().What;
  EXPECT_THROW(Response.SendResponse(), EHeaderValueError) << GetParam().What;
  EXPECT_FALSE(Response.Sent());
  EXPECT_EQ(Response.SendCount(), 0);
}

// The bad input covers CR, LF or NUL in property values, in the reason text, in a custom value and
// in a cookie path, plus custom names that hold a blank or a line break or are empty.
INSTANTIATE_TEST_SUITE_P(
    Values, HeaderInjection,
    testing::Values(
        TInjectionCase{"content type", [](TWebResponse& R) { R.ContentType = "text/html\r\nX-Evil: 1"; }},
        TInjectionCase{"location LF", [](TWebResponse& R) { R.Location = "/a\nSet-Cookie: s=1"; }},
        TInjectionCase{"location CR", [](TWebResponse& R) { R.Location = "/a\rb"; }},
        TInjectionCase{"encoding NUL", [](TWebResponse& R) { R.ContentEncoding = std::string("gz\0ip", 5); }},
        TInjectionCase{"server", [](TWebResponse& R) { R.Server = "x\r\n\r\n<html>"; }},
        TInjectionCase{"realm", [](TWebResponse& R) {
                         R.WWWAuthenticate = "Basic";
                         R.Realm = "a\r\nb";
                       }},
        TInjectionCase{"authenticate", [](TWebResponse& R) { R.WWWAuthenticate = "Basic\n"; }},
        TInjectionCase{"reason", [](TWebResponse& R) { R.ReasonString = "OK\r\nX: y"; }},
        TInjectionCase{"custom value", [](TWebResponse& R) { R.SetCustomHeader("X-A", "a\r\nSet-Cookie: s=1"); }},
        TInjectionCase{"custom name with blank", [](TWebResponse& R) { R.CustomHeaders.Add("Bad Name=1"); }},
        TInjectionCase{"custom empty name", [](TWebResponse& R) { R.CustomHeaders.Add("=1"); }},
        TInjectionCase{"custom name with line break", [](TWebResponse& R) { R.CustomHeaders.Add("X\r\nY=1"); }},
        TInjectionCase{"cookie path", [](TWebResponse& R) {
                         TCookie& C = R.Cookies.Add();
                         C.Name = "a";
                         C.Path = "/\r\nLocation: http://evil/";
                       }}));

// --- status and version -------------------------------------------------------------------------------------------

TEST(Response, ReasonPhraseFallsBackToTheStandardText) {
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  // An explicit ReasonString wins. An empty one falls back to the standard text for the code, and
  // an unknown code such as 299 gives "". The same response is reused, with both fields set on
  // every row.
  const std::vector<std::tuple<int, std::string, std::string>> Cases{
      {404, "", "Not Found"}, {302, "Redirecting", "Redirecting"}, {500, "Server error", "Server error"},
      {304, "", "Not Modified"}, {299, "", ""}};
  for (const auto& [Code, Reason, Expected] : Cases) {
    Response.StatusCode = Code;
    Response.ReasonString = Reason;
    EXPECT_EQ(Response.ReasonPhrase(), Expected) << Code;
  }
}

TEST(Response, VersionFollowsTheRequest) {
  TWebRequestInfo Old;
  Old.ProtocolVersion = "HTTP/1.0";
  TMemoryWebRequest OldRequest(Old);
  // The reply's Version copies the request's protocol. A request with none gives "HTTP/1.1".
  EXPECT_EQ(TMemoryWebResponse(OldRequest).Version, "HTTP/1.0");
  TMemoryWebRequest Request("GET", "/");
  EXPECT_EQ(TMemoryWebResponse(Request).Version, "HTTP/1.1");
}

// --- content stream -----------------------------------------------------------------------------------------------

// A stream that counts how many of its kind died.
class TCountedStream : public TStringStream {
 public:
  // FDeaths refers to the fixture's counter, which must outlive every stream made with it.
  explicit TCountedStream(std::string_view Text, int& Deaths) : TStringStream(Text), FDeaths(Deaths) {}
  // Counts each destruction, so a test can see when the reply frees its stream.
  ~TCountedStream() override { ++FDeaths; }

 private:
  int& FDeaths;
};

class ContentStream : public testing::Test {
 protected:
  int Deaths = 0;
  TMemoryWebRequest Request{"GET", "/"};
};

TEST_F(ContentStream, TheReplyFreesWhatItIsGiven) {
  {
    TMemoryWebResponse Response(Request);
    Response.SetContentStream(std::make_unique<TCountedStream>("one", Deaths));
    Response.SetContentStream(std::make_unique<TCountedStream>("two", Deaths));
    // Replacing the stream frees the previous one.
    EXPECT_EQ(Deaths, 1);
    Response.SetContentStream(nullptr);
    EXPECT_EQ(Deaths, 2);
    EXPECT_EQ(Response.ContentStream(), nullptr);
    // The reply is still holding this third stream when its scope ends, so the destructor frees it
    // and the count reaches 3.
    Response.SetContentStream(std::make_unique<TCountedStream>("three", Deaths));
  }
  EXPECT_EQ(Deaths, 3);
}

TEST_F(ContentStream, HandingInTheSameStreamAgainKeepsIt) {
  TMemoryWebResponse Response(Request);
  Response.SetContentStream(std::make_unique<TCountedStream>("body", Deaths));
  // The unique_ptr wraps the pointer the reply already owns. The reply recognises its own stream
  // and keeps it, so nothing is freed and the body is still served.
  Response.SetContentStream(std::unique_ptr<TStream>(Response.ContentStream()));
  EXPECT_EQ(Deaths, 0);
  Response.SendResponse();
  EXPECT_EQ(Response.Captured().Body, "body");
}

TEST_F(ContentStream, WithoutFreeContentStreamTheCallerKeepsIt) {
  auto Kept = std::make_unique<TCountedStream>("kept", Deaths);
  TCountedStream* Raw = Kept.get();
  {
    TMemoryWebResponse Response(Request);
    Response.SetContentStream(std::move(Kept));
    // Set after handing the stream over; the reply's destructor then leaves it alive.
    Response.FreeContentStream = false;
  }
  EXPECT_EQ(Deaths, 0);
  EXPECT_EQ(Raw->DataString(), "kept");
  // The test takes ownership back, so the stream is freed at the end of the test.
  std::unique_ptr<TCountedStream> Owner(Raw);
}

TEST_F(ContentStream, TheWholeStreamIsTheBodyWhateverItsPosition) {
  TMemoryWebResponse Response(Request);
  Response.Content = "ignored";
  auto Stream = std::make_unique<TStringStream>("streamed body");
  // The stream is left at its end, yet the whole stream is sent and Content is ignored.
  Stream->Seek(0, soEnd);
  Response.SetContentStream(std::move(Stream));
  Response.SendResponse();
  EXPECT_EQ(Response.Captured().Body, "streamed body");
}

TEST_F(ContentStream, ContentLengthFollowsTheBodyUnlessGiven) {
  TMemoryWebResponse Response(Request);
  // With no body, the length is 0. It then follows Content (3), then the stream (5), until an
  // explicit length is set.
  EXPECT_EQ(Response.ContentLength(), 0);
  Response.Content = "abc";
  EXPECT_EQ(Response.ContentLength(), 3);
  Response.SetContentStream(std::make_unique<TStringStream>("12345"));
  EXPECT_EQ(Response.ContentLength(), 5);
  Response.SetContentLength(7);
  EXPECT_EQ(Response.ContentLength(), 7);
  // a replaced stream (a compressor's output) counts again
  Response.SetContentStream(std::make_unique<TStringStream>("xy"));
  // Handing in a new stream drops the explicit 7, so the length counts the new stream again.
  EXPECT_EQ(Response.ContentLength(), 2);
  Response.SetContentLength(9);
  Response.SetContentLength(-1);
  // After 9, a negative length removes the explicit value and the stream's size of 2 counts again.
  EXPECT_EQ(Response.ContentLength(), 2);
}

// --- sending ------------------------------------------------------------------------------------------------------

TEST(Send, HappensOnceAndKeepsWhatWasSent) {
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  Response.StatusCode = 404;
  Response.Content = "gone";
  Response.SendResponse();
  Response.Content = "changed";
  // The second send is ignored, so the captured reply keeps "gone".
  Response.SendResponse();
  EXPECT_TRUE(Response.Sent());
  EXPECT_EQ(Response.SendCount(), 1);
  EXPECT_EQ(Response.Captured().StatusCode, 404);
  // The reason text falls back to the standard one for 404.
  EXPECT_EQ(Response.Captured().Reason, "Not Found");
  EXPECT_EQ(Response.Captured().Body, "gone");
}

TEST(Send, RedirectIs302WithLocation) {
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  // Sends at once with status 302, so no separate SendResponse is needed.
  Response.SendRedirect("http://example.com/a?b=1");
  EXPECT_TRUE(Response.Sent());
  EXPECT_EQ(Response.Captured().StatusCode, 302);
  // Header look-up in the captured reply ignores case.
  EXPECT_EQ(Response.Captured().Header("location"), "http://example.com/a?b=1");
}

TEST(Send, CapturedHeadersCanBeLookedUp) {
  TMemoryWebRequest Request("GET", "/");
  TMemoryWebResponse Response(Request);
  Response.Cookies.Add().Name = "a";
  Response.Cookies.Add().Name = "b";
  Response.SendResponse();
  // Each cookie goes out on its own Set-Cookie line, in the order added. A cookie with no value
  // writes "a=".
  EXPECT_EQ(Response.Captured().HeaderValues("Set-Cookie"),
            (std::vector<std::string>{"a=; HttpOnly; SameSite=Lax", "b=; HttpOnly; SameSite=Lax"}));
  // A missing header reads as "".
  EXPECT_EQ(Response.Captured().Header("X-None"), "");
}

}  // namespace
}  // namespace korvella
