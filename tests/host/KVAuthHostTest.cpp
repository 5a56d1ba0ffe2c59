// Authentication and URL responders through the real host over a socket: a start that fails authentication leaves
// nothing usable behind (every session road with the cookies it set is refused), a start with the right Basic
// credentials works, and a redirect responder answering for an expired session during a callback.
#include "TestClient.h"

#include "Lib/addons/KVAutherList.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/core/KVStreams.h"
#include "Lib/server/KVURLResponder.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace korvella::test {
namespace {

constexpr const char* kGoodCredentials = "Authorization: Basic YWxpY2U6U2VjcmV0\r\n";  // alice:Secret
constexpr const char* kBadCredentials = "Authorization: Basic YWxpY2U6c2VjcmV0\r\n";   // alice:secret
constexpr const char* kMarker = "PROTECTED-PAGE";

std::function<void(TKVServerControllerBase&)> GConfigure;

class TAuthTestController : public TKVServerControllerBase {
 public:
  KV_CLASS(TAuthTestController, TKVServerControllerBase)
  void AfterConstruction() override {
    inherited::AfterConstruction();
    // The hook runs only after the base class has finished its own construction, so anything it
    // sets (Auther, TimeoutResponse) overrides the base defaults. An empty GConfigure is skipped.
    if (GConfigure) GConfigure(*this);
  }
};

// A protected form: not a page form, so a start goes on to its page by a redirect.
class TAuthTestForm : public TKVBaseForm {
 public:
  KV_CLASS(TAuthTestForm, TKVBaseForm)
  TClass EndFormClassType() const override { return &StaticClass(); }
  void GenerateForm(TKVRenderStream* AStream) override {
    // The tests search each reply body for this marker to tell whether the protected form was
    // actually rendered.
    if (AStream != nullptr) AStream->WriteString(kMarker);
  }
};

constexpr std::string_view kResource =
    "object AuthTestController: TAuthTestController\n  AppName = 'Auth Test'\nend\n";
// The blob is keyed by the controller's class name and registered once, in SetUpTestSuite.
const TResourceBlob kBlobs[] = {{"TAuthTestController", kResource}};

// The "name=value" pairs of the cookies a reply sets, as one Cookie header line.
std::string CookiesOf(const TResponse& AReply) {
  // Collects the cookies in header order. For example, "a=1; Path=/" and "b=2" give "Cookie: a=1;
  // b=2\r\n".
  std::string line;
  for (const auto& field : AReply)
    if (field.name_string() == "Set-Cookie") {
      const std::string value(field.value());
      // Everything from the first ';' on is dropped, which strips attributes such as Path. If
      // there is no ';', find returns npos and the whole value is kept.
      line += (line.empty() ? "" : "; ") + value.substr(0, value.find(';'));
    }
  // When the reply set no cookie, this is empty, so callers can concatenate it into headers
  // without adding a blank line.
  return line.empty() ? line : "Cookie: " + line + "\r\n";
}

class KVAuthHost : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the resource module and class are registered only once
  // however many tests run.
  static void SetUpTestSuite() {
    RegisterResourceModule("kvauthhosttest", kBlobs);
    AddFormResourceModule("kvauthhosttest");
    RegisterClass(&TAuthTestController::StaticClass());
  }
  // Each test starts with an auther that knows one user. A test that needs a different controller
  // setup replaces GConfigure before creating its host.
  void SetUp() override {
    gServerControllerClass = &TAuthTestController::StaticClass();
    gMainFormClass = &TAuthTestForm::StaticClass();
    GConfigure = [](TKVServerControllerBase& AController) {
      auto* auther = TComponent::Create<TKVAutherList>(&AController);
      auther->List()->Add("alice=Secret");
      AController.Auther = auther;
    };
  }
  // Resetting the globals keeps one test's controller and form classes from leaking into later
  // tests in the same process.
  void TearDown() override {
    GConfigure = nullptr;
    gServerControllerClass = nullptr;
    gMainFormClass = nullptr;
  }
  TKVStartOptions Options() {
    TKVStartOptions options;
    // Port 0 lets the system choose a free port; the tests read it back through host.Port().
    options.Port = 0;
    options.Threads = 4;
    // Host output goes into Console instead of the terminal.
    options.Out = &Console;
    return options;
  }
  std::ostringstream Console;
};

TEST_F(KVAuthHost, AFailedStartLeavesNoUsableSession) {
  TKVStart host(Options());
  host.Start();
  TTestClient client(host.Port());
  auto start = client.Exchange(Get("/", std::string(kChromeAgentHeader) + kBadCredentials));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->result_int(), 401);
  EXPECT_EQ((*start)["WWW-Authenticate"], "Basic realm=\"AuthTest\"");
  // The session cookies handed out by the rejected start are replayed on every road below, to show
  // they open nothing.
  const std::string cookies = CookiesOf(*start);
  // Every session road with what the failed start handed out, without credentials and with the wrong ones.
  const struct {
    const char* Method;
    const char* Target;
  } roads[] = {
      {"GET", "/$"},          {"POST", "/$"},          {"GET", "/$/"},
      {"GET", "/callback?callback=X"}, {"POST", "/callback?callback=X"}, {"POST", "/$/update"},
      {"POST", "/$/upload"},  {"POST", "/$/resize"},   {"GET", "/$/call/1"},
      {"POST", "/$/stop"},
  };
  // The empty string sends no Authorization header at all; the second pass sends the rejected
  // credentials again.
  for (const char* credentials : {"", kBadCredentials}) {
    for (const auto& road : roads) {
      const std::string headers = std::string(kChromeAgentHeader) + cookies + credentials;
      const std::string body = "KV_width=800&KV_height=600";
      auto reply = client.Exchange(std::string(road.Method) == "GET" ? Get(road.Target, headers)
                                                                     : Post(road.Target, body, headers));
      ASSERT_TRUE(reply) << road.Target;
      // A road counts as refused only if the status is not 200 and the body shows neither the
      // form's marker nor a KV_Token.
      EXPECT_NE(reply->result_int(), 200) << road.Method << " " << road.Target << ": " << reply->body();
      EXPECT_EQ(reply->body().find(kMarker), std::string::npos) << road.Method << " " << road.Target;
      EXPECT_EQ(reply->body().find("KV_Token"), std::string::npos) << road.Method << " " << road.Target;
    }
  }
}

TEST_F(KVAuthHost, TheRightCredentialsOpenTheProtectedForm) {
  TKVStart host(Options());
  host.Start();
  TTestClient client(host.Port());
  auto start = client.Exchange(Get("/", std::string(kChromeAgentHeader) + kGoodCredentials));
  ASSERT_TRUE(start);
  // The form is not a page form, so a successful start answers with a redirect rather than the
  // page itself.
  ASSERT_EQ(start->result_int(), 302) << start->body();
  const std::string cookies = CookiesOf(*start);
  // The start's cookies carry the session, and the credentials are sent again with them.
  auto page = client.Exchange(Get("/$", std::string(kChromeAgentHeader) + cookies + kGoodCredentials));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result_int(), 200);
  EXPECT_NE(page->body().find(kMarker), std::string::npos) << page->body();
}

TEST_F(KVAuthHost, ARedirectResponderAnswersACallbackOfAnExpiredSessionWithScript) {
  GConfigure = [](TKVServerControllerBase& AController) {
    auto* redirect = TComponent::Create<TKVURLResponderRedirect>(&AController);
    // The quote and "</literal>" in the URL check escaping. In the script the quote becomes \" and
    // < and > become \x3C and \x3E, so the URL cannot close the literal element early.
    redirect->URL = "/again/\"</literal>";
    AController.TimeoutResponse = redirect;
  };
  TKVStart host(Options());
  host.Start();
  TTestClient client(host.Port());
  const std::string gone =
      std::string(kChromeAgentHeader) +
      "Cookie: Korvella_AuthTest=nosuchsession_1; KV_CookieCheck_=Enabled; KV_CustomTrackID=nosuchsession\r\n";
  auto callback = client.Exchange(Get("/callback?callback=X", gone));
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->body(),
            "<response><execute><literal>window.location.href=\"/again/\\\"\\x3C/literal\\x3E\"</literal></execute>"
            "</response>");
  // For an ordinary page request the same responder answers with a 302, and Location carries the
  // URL unescaped.
  auto page = client.Exchange(Post("/$", "KV_TrackID=2", gone));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result_int(), 302);
  EXPECT_EQ((*page)["Location"], "/again/\"</literal>");
}

}  // namespace
}  // namespace korvella::test
