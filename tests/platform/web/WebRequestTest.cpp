// Tests of the request side of the web layer: target and Host decoding, header look-up, the query, body and cookie
// field lists (hostile input included) and the body-parser registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/web/ContentParser.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

// Copies a string list into a vector so that gtest can compare and print it.
std::vector<std::string> Lines(const TStrings& Strings) {
  std::vector<std::string> Result;
  for (const std::string& S : Strings) Result.push_back(S);
  return Result;
}

// Every other field of the request info keeps its default value.
TWebRequestInfo InfoFor(std::string Target, std::string ScriptName = "") {
  TWebRequestInfo Info;
  Info.Target = std::move(Target);
  Info.ScriptName = std::move(ScriptName);
  return Info;
}

// --- request target -----------------------------------------------------------------------------------------------

struct TTargetCase {
  std::string Target;
  std::string ScriptName;
  // URL is the raw path as sent, PathInfo is the decoded path below ScriptName, and Query is the
  // text after the first "?".
  std::string URL;
  std::string PathInfo;
  std::string Query;
};

class RequestTarget : public testing::TestWithParam<TTargetCase> {};

TEST_P(RequestTarget, SplitsPathAndQuery) {
  const TTargetCase& C = GetParam();
  TMemoryWebRequest Request(InfoFor(C.Target, C.ScriptName));
  EXPECT_EQ(Request.URL(), C.URL);
  EXPECT_EQ(Request.PathInfo(), C.PathInfo);
  EXPECT_EQ(Request.Query(), C.Query);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RequestTarget,
    testing::Values(TTargetCase{"/", "", "/", "/", ""}, TTargetCase{"/a/b?x=1&y=2", "", "/a/b", "/a/b", "x=1&y=2"},
                    TTargetCase{"/?bind=x", "", "/", "/", "bind=x"}, TTargetCase{"/a?b?c", "", "/a", "/a", "b?c"},
                    // the path is decoded, but "+" is a plus sign there and broken escapes stay as sent
                    TTargetCase{"/my%20file.html", "", "/my%20file.html", "/my file.html", ""},
                    TTargetCase{"/a+b", "", "/a+b", "/a+b", ""},
                    TTargetCase{"/bad%zz%4", "", "/bad%zz%4", "/bad%zz%4", ""},
                    TTargetCase{"/%2e%2e/x", "", "/%2e%2e/x", "/../x", ""},
                    // absolute form: scheme and authority are dropped
                    TTargetCase{"http://evil.example/x/y?q=1", "", "/x/y", "/x/y", "q=1"},
                    TTargetCase{"HTTPS://h:443", "", "/", "/", ""}, TTargetCase{"http://h?z", "", "/", "/", "z"},
                    TTargetCase{"", "", "/", "/", ""},
                    // below the script name only on a whole segment
                    TTargetCase{"/app/x", "/app", "/app/x", "/x", ""},
                    TTargetCase{"/application", "/app", "/application", "/application", ""}));

struct THostCase {
  std::string Header;
  std::string Host;
};

class RequestHost : public testing::TestWithParam<THostCase> {};

// Host() returns only the name part of the Host header, or "" when that header's value is not
// accepted.
TEST_P(RequestHost, KeepsOnlyAPlainHostName) {
  TMemoryWebRequest Request("GET", "/", {{"Host", GetParam().Header}});
  EXPECT_EQ(Request.Host(), GetParam().Host);
}

// Traces: a port is dropped ("example.com:8080" gives "example.com"), surrounding blanks are
// trimmed, and a bracketed IPv6 literal keeps its brackets but loses its port. An unclosed
// bracket, angle brackets, a quote, a blank inside the name or an empty value all give "".
INSTANTIATE_TEST_SUITE_P(Hosts, RequestHost,
                         testing::Values(THostCase{"example.com:8080", "example.com"},
                                         THostCase{"localhost", "localhost"}, THostCase{" my-host_1 ", "my-host_1"},
                                         THostCase{"[::1]:8888", "[::1]"}, THostCase{"[::1", ""},
                                         THostCase{"[::1<x>]", ""}, THostCase{"ex<script>", ""},
                                         THostCase{"a\"b:80", ""}, THostCase{"a b", ""}, THostCase{"", ""}));

TEST(Request, MissingHostHeaderGivesEmptyHost) {
  TMemoryWebRequest Request("GET", "/");
  EXPECT_EQ(Request.Host(), "");
}

TEST(Request, MethodTypes) {
  // Only the exact upper-case names GET, POST, PUT and HEAD get their own type. DELETE and a
  // lower-case "get" both fall back to mtAny, while Method() returns the text as given.
  const std::vector<std::pair<std::string, TMethodType>> Cases{
      {"GET", mtGet}, {"POST", mtPost}, {"PUT", mtPut}, {"HEAD", mtHead}, {"DELETE", mtAny}, {"get", mtAny}};
  for (const auto& [Method, Type] : Cases) {
    TMemoryWebRequest Request(Method, "/");
    EXPECT_EQ(Request.MethodType(), Type) << Method;
    EXPECT_EQ(Request.Method(), Method);
  }
}

TEST(Request, HeadersAreFoundIgnoringCaseAndRepeatedLinesJoined) {
  // Accept and Cookie each appear twice, under names that differ only in case.
  TMemoryWebRequest Request("GET", "/",
                            {{"user-agent", "UA/1"},
                             {"Accept", "text/html"},
                             {"ACCEPT", "*/*"},
                             {"Cookie", "a=1"},
                             {"cookie", "b=2"},
                             {"Referer", "http://x/"},
                             {"Authorization", "Basic eDp5"},
                             {"Content-Type", "text/plain"}});
  EXPECT_EQ(Request.UserAgent(), "UA/1");
  // Repeated lines under names equal when case is ignored are joined in order: with ", " in
  // general, and with "; " for Cookie.
  EXPECT_EQ(Request.GetFieldByName("accept"), "text/html, */*");
  EXPECT_EQ(Request.GetFieldByName("Cookie"), "a=1; b=2");
  EXPECT_EQ(Request.Referer(), "http://x/");
  EXPECT_EQ(Request.Authorization(), "Basic eDp5");
  EXPECT_EQ(Request.ContentType(), "text/plain");
  EXPECT_EQ(Request.GetFieldByName("X-Missing"), "");
  // server-variable names are not mapped onto headers
  EXPECT_EQ(Request.GetFieldByName("HTTP_USER_AGENT"), "");
}

TEST(Request, ConnectionFacts) {
  TWebRequestInfo Info;
  Info.RemoteAddr = "10.0.0.7";
  Info.ServerPort = 8443;
  Info.Secure = true;
  Info.ProtocolVersion = "HTTP/1.0";
  TMemoryWebRequest Request(Info);
  EXPECT_EQ(Request.RemoteAddr(), "10.0.0.7");
  EXPECT_EQ(Request.ServerPort(), 8443);
  EXPECT_TRUE(Request.IsSecure());
  // Scheme follows Secure. The plain request below has Secure unset and gives "http".
  EXPECT_EQ(Request.Scheme(), "https");
  EXPECT_EQ(Request.ProtocolVersion(), "HTTP/1.0");
  EXPECT_EQ(TMemoryWebRequest("GET", "/").Scheme(), "http");
}

// --- form-encoded fields ------------------------------------------------------------------------------------------

struct TFieldsCase {
  std::string Input;
  // Shared by the form and cookie cases: the input text and the decoded lines in order.
  std::vector<std::string> Expected;
};

class FormFields : public testing::TestWithParam<TFieldsCase> {};

TEST_P(FormFields, Decode) {
  TStringList Fields;
  // Decoded lines are appended to Fields as "name=value" lines.
  ExtractFormFields(GetParam().Input, Fields);
  EXPECT_EQ(Lines(Fields), GetParam().Expected);
}

// Traces: "+" and "%20" both become blanks. Empty pieces between "&" are skipped. A piece without
// "=" is kept as it is. In "%%41" the first "%" is not followed by two hex digits and stays, then
// "%41" decodes, giving "%A". Escaped "&" and "=" decode only after splitting, so they never split
// the text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FormFields,
    testing::Values(TFieldsCase{"a=1&b=2", {"a=1", "b=2"}}, TFieldsCase{"a=1&a=2&a=3", {"a=1", "a=2", "a=3"}},
                    TFieldsCase{"x=a+b%20c", {"x=a b c"}}, TFieldsCase{"&&a=1&", {"a=1"}},
                    TFieldsCase{"flag&b=", {"flag", "b="}}, TFieldsCase{"=v", {"=v"}},
                    TFieldsCase{"", {}},
                    // broken escapes are kept as sent
                    TFieldsCase{"p=%zz%4%", {"p=%zz%4%"}}, TFieldsCase{"p=%%41", {"p=%A"}},
                    // escaped separators do not split
                    TFieldsCase{"k=a%26b%3Dc", {"k=a&b=c"}}, TFieldsCase{"%61%62=%41", {"ab=A"}},
                    // any byte survives, a line break stays inside its value
                    TFieldsCase{"k=%00%ff", {std::string("k=\0\xff", 4)}},
                    TFieldsCase{"k=x%0D%0Ay=z", {"k=x\r\ny=z"}}));

TEST(FormFieldsLimit, MoreThanTheLimitIsRefused) {
  // Builds MaxRequestFields pieces: one "a" plus MaxRequestFields - 1 more "&a".
  std::string AtLimit = "a";
  for (int I = 1; I < MaxRequestFields; ++I) AtLimit += "&a";
  TStringList Fields;
  ExtractFormFields(AtLimit, Fields);
  EXPECT_EQ(Fields.Count(), MaxRequestFields);

  TStringList TooMany;
  // One piece more than the limit throws EWebRequestError.
  EXPECT_THROW(ExtractFormFields(AtLimit + "&a", TooMany), EWebRequestError);
  // The limit counts the lines the list held before; a refused text leaves them as they were.
  TStringList Held;
  Held.Add("kept=1");
  // The list already holds one line, so a text of exactly MaxRequestFields pieces would take it
  // one past the limit. The text is refused, and the earlier line is all the list holds
  // afterwards.
  EXPECT_THROW(ExtractFormFields(AtLimit, Held), EWebRequestError);
  EXPECT_EQ(Lines(Held), (std::vector<std::string>{"kept=1"}));
}

TEST(Request, QueryFieldsAreDecodedOnceAndEditable) {
  TMemoryWebRequest Request("GET", "/p?a=1&b=x+y&a=2");
  // Decoded on first use and kept, so later calls return the same editable list.
  TStrings& Fields = Request.QueryFields();
  EXPECT_EQ(Lines(Fields), (std::vector<std::string>{"a=1", "b=x y", "a=2"}));
  // With "a" listed twice, Values returns the first value.
  EXPECT_EQ(Fields.Values("a"), "1");
  Fields.Clear();
  // Still empty after Clear: the kept list is returned and the query is not decoded again.
  EXPECT_EQ(Request.QueryFields().Count(), 0);  // the same list, not decoded again
}

// --- cookies ------------------------------------------------------------------------------------------------------

class CookieFields : public testing::TestWithParam<TFieldsCase> {};

TEST_P(CookieFields, Decode) {
  TStringList Fields;
  // Splits a Cookie header value into "name=value" lines.
  ExtractCookieFields(GetParam().Input, Fields);
  EXPECT_EQ(Lines(Fields), GetParam().Expected);
}

// Traces: blanks around names and values are trimmed, and empty pieces between ";" are skipped.
// Quotes are removed only when they open and close the value, so "s=\"open" and "s=\"" stay as
// sent. Only the first "=" splits, so "v=a=b" keeps "a=b" as its value. "%3B" decodes to ";" while
// "+" stays a plus sign, and a broken escape stays as sent.
INSTANTIATE_TEST_SUITE_P(
    Headers, CookieFields,
    testing::Values(TFieldsCase{"a=1; b=2", {"a=1", "b=2"}}, TFieldsCase{"  a = 1 ;b=2;  ", {"a=1", "b=2"}},
                    TFieldsCase{"s=\"quoted value\"", {"s=quoted value"}}, TFieldsCase{"s=\"\"", {"s="}},
                    TFieldsCase{"s=\"open", {"s=\"open"}}, TFieldsCase{"s=\"", {"s=\""}},
                    TFieldsCase{"d=1; d=2", {"d=1", "d=2"}}, TFieldsCase{";;; ;", {}}, TFieldsCase{"", {}},
                    TFieldsCase{"flag; x=1", {"flag", "x=1"}}, TFieldsCase{"v=a=b", {"v=a=b"}},
                    // "%XX" is decoded, "+" is not a blank in cookies
                    TFieldsCase{"v=a%3Bb+c", {"v=a;b+c"}}, TFieldsCase{"v=%zz", {"v=%zz"}},
                    TFieldsCase{"Korvella_App=abc_1_7", {"Korvella_App=abc_1_7"}}));

TEST(Request, CookieFieldsCoverEveryCookieHeaderAndTheFirstDuplicateWins) {
  // Two Cookie headers. Their cookies are listed in header order, so "id" appears twice.
  TMemoryWebRequest Request("GET", "/", {{"Cookie", "id=new; KV_CookieCheck_=Enabled"}, {"Cookie", "id=old"}});
  TStrings& Cookies = Request.CookieFields();
  EXPECT_EQ(Lines(Cookies), (std::vector<std::string>{"id=new", "KV_CookieCheck_=Enabled", "id=old"}));
  // Values returns the first "id", the one from the first header.
  EXPECT_EQ(Cookies.Values("id"), "new");
  Cookies.Clear();
  // Still empty after Clear: the decoded list is kept and reused.
  EXPECT_EQ(Request.CookieFields().Count(), 0);
}

// The cookies visited in place are the named lines of the decoded list, in order, whatever the header holds.
std::vector<std::string> VisitedCookies(TWebRequest& Request) {
  std::vector<std::string> Visited;
  Request.ForEachCookie([&Visited](std::string_view Name, std::string_view Value) {
    Visited.push_back(std::string(Name) + "=" + std::string(Value));
    return false;
  });
  return Visited;
}

TEST(Request, CookiesVisitedInPlaceAreTheNamedLinesOfTheList) {
  // Each header is visited in place and compared with the lines of the decoded list that contain
  // "=". A piece without "=" such as "flag" is left out of the visit.
  const std::vector<std::string> Headers{
      "a=1; b=2", "  a = 1 ;b=2;  ", "s=\"quoted value\"; t=\"open", "flag; x=1", "v=a=b", "v=a%3Bb+c; w=%zz",
      // an escaped "=" splits the decoded line, as the list splits it; an escaped name without "=" becomes named
      "k%3Dx=1; %61b=2; n%3Dv; plain", ";;; ;", "", "d=1; D=2; d=3", "e=%00%ff; f=\"%41\""};
  for (const std::string& Header : Headers) {
    TMemoryWebRequest Request("GET", "/", {{"Cookie", Header}});
    const std::vector<std::string> Visited = VisitedCookies(Request);
    std::vector<std::string> Named;
    for (const std::string& Line : Lines(Request.CookieFields()))
      if (Line.find('=') != std::string::npos) Named.push_back(Line);
    EXPECT_EQ(Visited, Named) << Header;
    // Read again from the list, which now exists, they are the same.
    EXPECT_EQ(VisitedCookies(Request), Named) << Header;
  }
}

TEST(Request, CookieVisitStopsWhenAskedAndFollowsChangesToTheList) {
  // Two Cookie headers holding "a", "b" and "c" in that order.
  TMemoryWebRequest Request("GET", "/", {{"Cookie", "a=1; b=2"}, {"Cookie", "c=3"}});
  int Seen = 0;
  Request.ForEachCookie([&Seen](std::string_view Name, std::string_view) {
    ++Seen;
    return Name == "b";
  });
  // The callback returns true at "b", so the visit stops after two cookies and never reaches "c".
  EXPECT_EQ(Seen, 2);
  EXPECT_EQ(VisitedCookies(Request), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  Request.CookieFields().Clear();
  // After the list is cleared the visit sees no cookies, although the headers are unchanged.
  EXPECT_TRUE(VisitedCookies(Request).empty());
  Request.CookieFields().Add("z=9");
  // A line added to the list is visited, so visiting reads the list whenever it exists.
  EXPECT_EQ(VisitedCookies(Request), (std::vector<std::string>{"z=9"}));
}

TEST(Request, CookieHeaderBeyondTheListLimitIsRefusedWhenVisited) {
  std::string Header = "a=1";
  // "a=1" plus MaxRequestFields pieces of ";b" makes MaxRequestFields + 1 pieces, one over the
  // limit.
  for (int I = 0; I < MaxRequestFields; ++I) Header += ";b";
  TMemoryWebRequest Request("GET", "/", {{"Cookie", Header}});
  EXPECT_THROW(VisitedCookies(Request), EWebRequestError);
}

// --- body ---------------------------------------------------------------------------------------------------------

TEST(RequestBody, OnlyFormBodiesAreDecoded) {
  // Body fields are decoded for the form type, its name matched ignoring case and with parameters
  // allowed, and also when no Content-Type is sent. Plain text, JSON and multipart give no fields.
  // No case yields any files.
  const std::vector<std::pair<std::string, std::vector<std::string>>> Cases{
      {"application/x-www-form-urlencoded", {"a=1", "b=x y"}},
      {"Application/X-WWW-Form-UrlEncoded; charset=UTF-8", {"a=1", "b=x y"}},
      {"", {"a=1", "b=x y"}},
      {"text/plain", {}},
      {"application/json", {}},
      {"multipart/form-data; boundary=zz", {}},
  };
  for (const auto& [Type, Expected] : Cases) {
    THTTPHeaders Headers;
    // An empty type stands for a request with no Content-Type header at all.
    if (!Type.empty()) Headers.push_back({"Content-Type", Type});
    TMemoryWebRequest Request("POST", "/", Headers, "a=1&b=x+y");
    EXPECT_EQ(Lines(Request.ContentFields()), Expected) << Type;
    EXPECT_EQ(Request.Files().Count(), 0) << Type;
  }
}

TEST(RequestBody, BytesNotYetReceivedAreReadThroughReadClient) {
  TWebRequestInfo Info;
  Info.Method = "POST";
  Info.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // Content holds the part already received. The second constructor argument is the rest, still to
  // be read through ReadClient.
  Info.Content = "a=1&b";
  TMemoryWebRequest Request(Info, "=2&c=3");
  // 11 is 5 bytes received plus 6 bytes still unread.
  EXPECT_EQ(Request.ContentLength(), 11);
  EXPECT_EQ(Lines(Request.ContentFields()), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  // Content() stays the received part, although the fields cover the whole body.
  EXPECT_EQ(Request.Content(), "a=1&b");
}

TEST(RequestBody, ReadClientDeliversTheRestInPiecesThenNothing) {
  // Nothing received up front; all seven bytes wait to be read.
  TMemoryWebRequest Request(TWebRequestInfo{}, "abcdefg");
  char Buffer[4];
  EXPECT_EQ(Request.ReadClient(Buffer, 4), 4);
  EXPECT_EQ(std::string(Buffer, 4), "abcd");
  // After 4 of the 7 bytes are read, ContentLength counts the 3 still unread.
  EXPECT_EQ(Request.ContentLength(), 3);
  EXPECT_EQ(Request.ReadClient(Buffer, 4), 3);
  EXPECT_EQ(std::string(Buffer, 3), "efg");
  EXPECT_EQ(Request.ReadClient(Buffer, 4), 0);
  // Once the rest is used up, reads return 0. A negative size also reads nothing.
  EXPECT_EQ(Request.ReadClient(Buffer, -1), 0);
}

TEST(RequestBody, ContentLengthIsTheBodyNotTheDeclaredHeader) {
  TMemoryWebRequest Request("POST", "/", {{"Content-Length", "999999"}}, "a=1");
  // Counts the 3 body bytes and ignores the declared length.
  EXPECT_EQ(Request.ContentLength(), 3);
  EXPECT_EQ(Request.GetFieldByName("Content-Length"), "999999");
}

// A parser for one made-up content type: a field naming the body length and one uploaded file.
class TTestFile : public TAbstractWebRequestFile {
 public:
  std::string GetFieldName() const override { return "upload"; }
  std::string GetFileName() const override { return "a.txt"; }
  std::string GetContentType() const override { return "text/plain"; }
  TStream* GetStream() override { return &FStream; }
  std::int64_t GetFileSize() override { return FStream.Size(); }

 private:
  TStringStream FStream{"data"};
};

class TTestFiles : public TAbstractWebRequestFiles {
 public:
  // Always exactly one item.
  int GetCount() const override { return 1; }
  TAbstractWebRequestFile* GetItem(int) const override { return &FFile; }

 private:
  // Mutable because GetItem is const but returns a non-const pointer to the file.
  mutable TTestFile FFile;
};

class TTestParser : public TAbstractContentParser {
 public:
  KV_CLASS(TTestParser, TAbstractContentParser)
  explicit TTestParser(TWebRequest& Request) : TAbstractContentParser(Request) {
    // Records the body length as a field, e.g. "length=5" for the body "12345".
    FFields.Add("length=" + std::to_string(Request.Content().size()));
  }
  // The content type must equal "application/x-test" exactly.
  static bool CanParse(const TWebRequest& Request) { return Request.ContentType() == "application/x-test"; }
  TStrings& GetContentFields() override { return FFields; }
  TAbstractWebRequestFiles& GetFiles() override { return FFiles; }

 private:
  TStringList FFields;
  TTestFiles FFiles;
};

TEST(ContentParserRegistry, ARegisteredParserServesTheTypesItAccepts) {
  // Registered twice. The results below match a single registration: one field line and one file.
  RegisterContentParser<TTestParser>();
  RegisterContentParser<TTestParser>();

  TMemoryWebRequest Custom("POST", "/", {{"Content-Type", "application/x-test"}}, "12345");
  EXPECT_EQ(Lines(Custom.ContentFields()), std::vector<std::string>{"length=5"});
  ASSERT_EQ(Custom.Files().Count(), 1);
  EXPECT_EQ(Custom.Files().Items(0)->FileName(), "a.txt");
  // 4 is the size of the stream holding "data".
  EXPECT_EQ(Custom.Files().Items(0)->Stream()->Size(), 4);

  TMemoryWebRequest Form("POST", "/", {{"Content-Type", "application/x-www-form-urlencoded"}}, "q=1");
  // A form body is still decoded as before, so the registered parser takes over only its own type.
  EXPECT_EQ(Lines(Form.ContentFields()), std::vector<std::string>{"q=1"});
  EXPECT_EQ(Form.Files().Count(), 0);
  // An index past the end of an empty file list throws EListError.
  EXPECT_THROW(Form.Files().Items(0), EListError);
}

}  // namespace
}  // namespace korvella
