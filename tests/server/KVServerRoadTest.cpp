// The request road of the dispatcher on the in-memory request/response pair: path normalisation and routing, the
// commands on live sessions, the failure mapping, the caching tail, the dispatch events and the log notifications.
// Real sessions, registry and request execution on small test forms; the units the dispatcher hands other work to
// (files, URL map) are fakes that record what they were asked.
#include <gtest/gtest.h>

#include <new>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"
#include "tests/server/KVDispatchTestSupport.h"

namespace korvella::test {
namespace {

constexpr const char* kPeer = "10.0.0.7";

thread_local TKVApplication* tRoadSession = nullptr;

// What the test forms were asked to do, and the failures they are told to raise.
struct TFormProbe {
  std::vector<std::string>* Trace = nullptr;
  std::function<void()> ExecFailure;
  std::function<void()> RenderFailure;
  std::string Params;
  int ParamCount = 0;
  std::string Note;
  bool SessionLocked = false;
};
TFormProbe gProbe;

// A form that records its executions and renders the text "page"; it needs no form resource.
class TPlainForm : public TKVBaseForm {
 public:
  KV_CLASS(TPlainForm, TKVBaseForm)
  TClass EndFormClassType() const override { return ClassType(); }
  void ExecuteForm() override {
    gProbe.Trace->push_back("execute:" + Name());
    gProbe.Params = PostedValues().Text();
    gProbe.ParamCount = PostedValues().Count();
    gProbe.Note = PostedValues().Values("note");
    gProbe.SessionLocked = LockedElsewhere(tRoadSession);
    if (gProbe.ExecFailure) gProbe.ExecFailure();
  }
  void GenerateForm(TKVRenderStream* AStream) override {
    if (gProbe.RenderFailure) gProbe.RenderFailure();
    if (AStream != nullptr) AStream->WriteString("page");
  }
};

// A start form that renders as an HTML 4.0 page (so the start answers with the size probe).
class TProbeForm : public TKVWholePageForm<TPlainForm> {
 public:
  KV_CLASS(TProbeForm, TPlainForm)
  void SetBounds(int, int, int AWidth, int AHeight) override {
    gProbe.Trace->push_back("resize:" + std::to_string(AWidth) + "x" + std::to_string(AHeight));
    if (gProbe.ExecFailure) gProbe.ExecFailure();
  }
};

class TRecordingCompressor : public IKVCompressor {
 public:
  explicit TRecordingCompressor(int& ACalls) : FCalls(ACalls) {}
  void Compress(TObject*, TWebRequest&, TWebResponse&, bool&) override { ++FCalls; }

 private:
  int& FCalls;
};

class KVServerRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock([] { return kDispatchNow; });
    InitializeKVApplication();
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tRoadSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tRoadSession; };
    GAppType = atStandAlone;
    GServerType = stApplication;
    Folder = std::filesystem::temp_directory_path() / ("kvserver-road-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder / "content");
    std::filesystem::create_directories(Folder / "files");
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetContentPath((Folder / "content").string() + "/");
    Controller->SetFilesDir((Folder / "files").string() + "/");
    Server = TComponent::Create<TKVServer>();
    gProbe = TFormProbe{};
    gProbe.Trace = &Trace;
    gMainFormClass = &TProbeForm::StaticClass();
    // A start is the announcement of a registered session (sessions made for one request only are not registered).
    Controller->OnNewSession = [this](TKVApplication* ASession, TKVBaseForm*&) {
      if (GSessions->LookUp(ASession->AppID()) == ASession) Trace.push_back("start:");
    };
    InstallFakes();
  }

  void TearDown() override {
    gMainFormClass = nullptr;
    gProbe = TFormProbe{};
    KVServerServices() = {};
    KVServerControllerServices().ResponderRequest = nullptr;
    KVServerControllerServices().CreateCompressor = nullptr;
    Server.reset();
    Controller.reset();
    FinalizeKVApplication();
    GLogProcedure = nullptr;
    GLogBytesProcedure = nullptr;
    GMimeDecoder = nullptr;
    GSetWebApplicationThreadVar = nullptr;
    GGetWebApplicationThreadVar = nullptr;
    GAppType = atStandAlone;
    GServerType = stPage;
    SetClock(nullptr);
    std::filesystem::remove_all(Folder);
  }

  void InstallFakes() {
    TKVServerServices& s = KVServerServices();
    s.ServeFileByPath = [this](const std::string& APath, TWebRequest&, TWebResponse&) {
      Trace.push_back("file:" + APath);
      return false;
    };
    s.FindMatch = [this](const std::string& APath) {
      Trace.push_back("match:" + APath);
      return Match ? Match(APath) : TKVURLMatch{};
    };
    s.ServeStaticFile = [this](const std::string& APath, TWebRequest&, TWebResponse&) {
      Trace.push_back("static:" + APath);
      return false;
    };
    s.ServeContentFile = [this](TKVApplication*, TWebRequest&, const std::string&, const std::string&,
                                const std::string&, const std::string& APath, TWebResponse&) {
      Trace.push_back("content:" + APath);
      return false;
    };
    s.ServeInternalFile = [this](TCmdCondition ACommand, const std::string& AArgument, TWebRequest&,
                                 TWebResponse& AResponse, bool&) {
      Trace.push_back("internal:" + std::to_string(ACommand) + ":" + AArgument);
      if (InternalStatus != 0) AResponse.StatusCode = InternalStatus;
      if (InternalStream) {
        auto stream = std::make_unique<TStringStream>(std::string("abcdef"));
        stream->SetPosition(6);
        AResponse.SetContentStream(std::move(stream));
      }
    };
    s.QueueFile = [this](const std::string& AFile, bool ANotFound404, TWebRequest&, TWebResponse& AResponse) {
      Trace.push_back("queue:" + AFile + ":" + (ANotFound404 ? "404" : "-"));
      if (FoundFiles.count(AFile) != 0) {
        AResponse.Content = "file";
        AResponse.LastModified = kDispatchNow - 1;
        return true;
      }
      if (ANotFound404) {
        AResponse.StatusCode = 404;
        AResponse.SendResponse();
      }
      return false;
    };
    s.ResourceAsStream = [this](const std::string& AName) -> std::unique_ptr<TStream> {
      Trace.push_back("resource:" + AName);
      return std::make_unique<TStringStream>(std::string("icon"));
    };
    s.CreateFormInstance = [this](TComponent* AResponder, TKVApplication* ASession, TWebRequest&) {
      Trace.push_back("appform");
      AppFormResponder = AResponder;
      return TKVBaseForm::CreateForm(&TProbeForm::StaticClass(), ASession);
    };
  }

  TExchange Send(std::string AMethod, std::string ATarget, THTTPHeaders AHeaders = {}, std::string ABody = {},
                 int AServerPort = 80) {
    return Dispatch(*Server, BrowserRequest(std::move(AMethod), std::move(ATarget), std::move(AHeaders),
                                            std::move(ABody), kChromeAgent, kPeer, AServerPort));
  }
  TExchange Get(std::string ATarget, THTTPHeaders AHeaders = {}) { return Send("GET", std::move(ATarget), std::move(AHeaders)); }

  // A registered session, unlocked, with an active form named Main.
  TKVApplication* LiveSession(TClass AFormClass = &TPlainForm::StaticClass()) {
    TMemoryWebRequest request("GET", "/", {{"User-Agent", kChromeAgent}});
    TMemoryWebResponse response(request);
    TKVApplication* session = TKVServer::CreateSession(request, response, "", "", kPeer);
    session->UnInitialize();
    TKVBaseForm* form = TKVBaseForm::CreateForm(AFormClass, session);
    form->SetName("Main");
    session->SetActiveForm(form);
    GSessions->AddSessionAndLock(session);
    session->Unlock();
    return session;
  }
  // The field that proves a request comes from the session's own page ("" for no session).
  static std::string Proof(const std::string& AID) {
    TKVApplication* session = GSessions->LookUp(AID);
    return session != nullptr ? "&KV_Token=" + session->ProofToken() : std::string();
  }
  static THTTPHeaders CookiesOf(const std::string& AID, std::uint32_t ATrack = 0) {
    return {{"Cookie", "KV_CustomTrackID=" + AID + "; " + SessionCookieName() + "=" + AID + "_" +
                           std::to_string(ATrack) + "; KV_CookieCheck_=Enabled"}};
  }
  // After a request: no session of the registry is locked, and the thread serves no session any more.
  void ExpectNothingHeld() {
    EXPECT_EQ(tRoadSession, nullptr);
    std::vector<TKVApplication*> sessions;
    GSessions->GetList(sessions);
    for (TKVApplication* session : sessions) EXPECT_FALSE(LockedElsewhere(session)) << session->AppID();
  }

  std::filesystem::path Folder;
  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVServer> Server;
  // Durations pass only when a test moves the clock.
  TTestSteadyClock SteadyClock;
  std::vector<std::string> Trace;
  std::function<TKVURLMatch(const std::string&)> Match;
  std::set<std::string> FoundFiles;
  bool InternalStream = false;
  int InternalStatus = 0;
  TComponent* AppFormResponder = nullptr;
};

std::string Cmd(TCmdCondition ACommand) { return std::to_string(ACommand); }

// ---- bodies ---------------------------------------------------------------------------------------------------------

// A body its road takes none of is refused before it is read (a host asks the same before it reads it): any body
// for a road that takes no post, a form post that carries files for a road that takes no upload.
TEST_F(KVServerRoad, ABodyItsRoadTakesNoneOfIsRefusedUnread) {
  constexpr const char* kFiles = "multipart/form-data; boundary=x";
  constexpr const char* kForm = "application/x-www-form-urlencoded";
  const struct {
    const char* Method;
    const char* Path;
    const char* Type;
    int Status;
  } cases[] = {
      {"POST", "/$/ping", kForm, 413},
      {"POST", "/$/PING", "text/plain", 413},
      {"PUT", "/$/files/a.txt", kForm, 413},
      {"POST", "/$/filesnc/a.txt", kForm, 413},
      {"POST", "/$/cache/user/x/HTML1", kForm, 413},
      {"POST", "/$/gfx/Tp.gif", kForm, 413},
      {"POST", "/$/js/KVAjax.js_11.0.64", kForm, 413},
      {"POST", "/$/css/a.css", kForm, 413},
      {"POST", "/favicon.ico", kForm, 413},
      {"POST", "/$/callback", kFiles, 415},
      {"POST", "/callback", kFiles, 415},
      {"POST", "/$/resize", kFiles, 415},
      {"POST", "/$/start", kFiles, 415},
      {"POST", "/$/upload/1", kFiles, 0},
      {"POST", "/$/", kFiles, 0},
      {"POST", "/$", kFiles, 0},
      {"POST", "/", kFiles, 0},
      {"POST", "/orders/new", kFiles, 0},  // an application form's path is a submit
      {"POST", "/$/callback", kForm, 0},
      {"PUT", "/$/callback", kFiles, 0},   // only a POST is a form post carrying files
  };
  for (const auto& c : cases)
    EXPECT_EQ(TKVServer::BodyRefusal(c.Method, c.Path, c.Type), c.Status) << c.Method << " " << c.Path << " "
                                                                           << c.Type;
  const TExchange x = Send("POST", "/$/ping", {}, "a=1");
  EXPECT_EQ(x.Status(), 413);
  EXPECT_TRUE(Trace.empty());
  EXPECT_EQ(Send("POST", "/$/ping", {}, "").Status(), 200) << "an empty body is no body";
}

// ---- path normalisation and routing ----------------------------------------------------------------------------------

TEST_F(KVServerRoad, EveryPathRuleLeadsToItsCommandOrRoute) {
  const std::string files = URLPathToFilePath(Controller->FilesDir(), "a/b.txt");
  const std::string favicon = Controller->ContentPath() + "favicon.ico";
  const struct {
    const char* Target;
    std::vector<std::string> Trace;
    int Status;
  } cases[] = {
      {"/$/ping", {}, 200},
      {"/$/PING", {}, 200},
      // "/$/js" is cut by its own rule; "/$/JS" by the general "/$" rule: both select the script command.
      {"/$/js/KVCommon.js_11.0.64", {"internal:" + Cmd(cmdJs) + ":KVCommon.js_11.0.64"}, 200},
      {"/$/JS/KVCommon.js", {"internal:" + Cmd(cmdJs) + ":KVCommon.js"}, 200},
      {"/$/javascript/KVAjax.js", {"internal:" + Cmd(cmdJs) + ":KVAjax.js"}, 200},
      {"/$/gfx/Tp.gif", {"internal:" + Cmd(cmdGfx) + ":Tp.gif"}, 200},
      {"/$/css/site.css", {"internal:" + Cmd(cmdCSS) + ":site.css"}, 200},
      // The cache argument is the whole rest of the path.
      {"/$/cache/user/abc/f.jpg", {"internal:" + Cmd(cmdCache) + ":user/abc/f.jpg"}, 200},
      // The whole path after FILES names a file of the files folder.
      {"/$/files/a/b.txt", {"queue:" + files + ":404"}, 404},
      {"/$/FilesNC/a/b.txt", {"queue:" + files + ":404"}, 404},
      {"/$/", {"start:"}, 200},
      {"/$", {"start:"}, 200},
      {"/", {"start:"}, 200},
      {"/$/start", {"start:"}, 200},
      {"/$/START", {"start:"}, 200},
      // Not a command: the files folder, the URL map, then a content page or a static file.
      {"/page.html", {"file:/page.html", "match:/page.html", "content:/page.html"}, 404},
      {"/img/logo.png", {"file:/img/logo.png", "match:/img/logo.png", "static:/img/logo.png"}, 404},
      // "/../" is cut and routing runs on "/" for a remembered "/$/start" path, which comes back as a command.
      {"/../x/$/start", {"file:/", "match:/", "content:/"}, 500},
      {"/a\\b.html", {}, 404},
      {"/$/favicon.ico", {"queue:" + favicon + ":-", "resource:KV_FAVICON"}, 200},
      {"/FAVICON.ICO", {"queue:" + favicon + ":-", "resource:KV_FAVICON"}, 200},
      {"/$/foo", {}, 500},
      // A files path that leaves the folder is refused before any file is touched: it names no file (404).
      {"/$/files/x/../../etc/passwd", {"queue::404"}, 404},
  };
  for (const auto& c : cases) {
    Trace.clear();
    const TExchange x = Get(c.Target);
    EXPECT_EQ(Trace, c.Trace) << c.Target;
    EXPECT_EQ(x.Status(), c.Status) << c.Target;
  }
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, TheFaviconIsTheContentFolderFileOrTheBuiltInOne) {
  const std::string favicon = Controller->ContentPath() + "favicon.ico";
  FoundFiles.insert(favicon);
  const TExchange x = Get("/favicon.ico");
  EXPECT_EQ(Trace, (std::vector<std::string>{"queue:" + favicon + ":-"}));
  EXPECT_EQ(x.Body(), "file");
  Trace.clear();
  FoundFiles.clear();
  const TExchange builtIn = Get("/favicon.ico");
  EXPECT_EQ(builtIn.Body(), "icon");
  EXPECT_EQ(builtIn.Header("Content-Type"), "image/x-icon");
}

TEST_F(KVServerRoad, TheRootServesTheIndexPageUnlessTheStartPageWasSubmitted) {
  std::ofstream(Folder / "content" / "index.html") << "<html></html>";
  Get("/");
  EXPECT_EQ(Trace, (std::vector<std::string>{"file:/", "match:/", "content:/"}));
  Trace.clear();
  Get("/?KV_Action=go");
  EXPECT_EQ(Trace, (std::vector<std::string>{"start:"}));
}

TEST_F(KVServerRoad, AnApplicationFormResponderStartsOnItsPath) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath.starts_with("/a/shop") || APath == "/shop/" ? TKVURLMatch{&responder, rkAppForm} : TKVURLMatch{};
  };
  // A trailing "/" goes when the path holds more than two of them.
  const struct {
    const char* Target;
    const char* AppFormURL;
  } cases[] = {{"/a/shop/", "/a/shop"}, {"/shop/", "/shop/"}};
  for (const auto& c : cases) {
    Trace.clear();
    const std::string id = Get(c.Target).Cookie("KV_CustomTrackID");
    EXPECT_EQ(Trace, (std::vector<std::string>{std::string("file:") + c.Target, std::string("match:") + c.Target,
                                               "start:", "appform"}));
    EXPECT_EQ(AppFormResponder, &responder);
    TKVApplication* session = GSessions->LookUp(id);
    ASSERT_NE(session, nullptr) << c.Target;
    EXPECT_EQ(session->AppFormURL, c.AppFormURL);
    EXPECT_NE(dynamic_cast<TProbeForm*>(session->GetActiveForm()), nullptr);
  }
  ExpectNothingHeld();
}

// What the browser tells of a page load (Sec-Fetch-Site, -Mode, -Dest): one the user asked for, one a page of this
// origin led to, one another site (or another origin of the site) led to, and something that is no page load.
const THTTPHeaders kTypedAddress = {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
const THTTPHeaders kOwnLink = {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
const THTTPHeaders kOtherSitesLink = {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
const THTTPHeaders kSiblingsLink = {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
const THTTPHeaders kOwnImage = {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}};
const THTTPHeaders kOwnFrame = {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}};

TEST_F(KVServerRoad, AnApplicationFormPathSwitchesALiveSessionOnlyOnASubmitFromItsPageOrAPageLoadOfTheUser) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/shop/" ? TKVURLMatch{&responder, rkAppForm} : TKVURLMatch{};
  };
  const struct {
    const char* Method;
    bool WithProof;
    THTTPHeaders Fetch;
    bool Switches;
    const char* What;
  } cases[] = {
      {"GET", false, {}, false, "a link from anywhere, of a browser that tells nothing: the page as it stands"},
      {"GET", true, {}, false, "a GET is no submit, whatever it carries"},
      {"POST", false, {}, false, "a post of another site's form"},
      {"POST", true, {}, true, "a submit from the session's own page"},
      {"GET", false, kTypedAddress, true, "an address the user typed, a bookmark"},
      {"GET", false, kOwnLink, true, "a link of the application's own pages"},
      {"GET", false, kOtherSitesLink, false, "a link of another site"},
      {"GET", false, kSiblingsLink, false, "a link of another origin of the site"},
      {"GET", false, kOwnImage, false, "an image, no page load"},
      {"GET", false, kOwnFrame, false, "a frame, no page of its own"},
      {"HEAD", false, kTypedAddress, false, "a HEAD changes nothing"},
      {"POST", false, kOwnLink, false, "a post without the proof, whatever the browser tells"},
  };
  for (const auto& c : cases) {
    Trace.clear();
    // A session of its own for each case, on its first form.
    const std::string id = LiveSession()->AppID();
    const std::string proof = c.WithProof ? Proof(id).substr(1) : std::string();
    const bool post = std::string(c.Method) == "POST";
    THTTPHeaders headers = CookiesOf(id);
    headers.insert(headers.end(), c.Fetch.begin(), c.Fetch.end());
    Send(c.Method, !post && c.WithProof ? "/shop/?" + proof : "/shop/", headers, post ? proof : std::string());
    const bool switched = std::find(Trace.begin(), Trace.end(), "appform") != Trace.end();
    EXPECT_EQ(switched, c.Switches) << c.What;
    EXPECT_EQ(GSessions->LookUp(id)->GetActiveForm()->ClassType() == &TProbeForm::StaticClass(), c.Switches)
        << c.What;
  }
  ExpectNothingHeld();
}

// A web-server extension's session on an application form keeps that form when its own page posts to the form's
// path again (its size probe, a submit): the form's URL is compared as it was made, without "/$".
TEST_F(KVServerRoad, AWebServerExtensionsApplicationFormStaysOnASubmitToItsOwnPath) {
  GAppType = atISAPI;
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/shop/" ? TKVURLMatch{&responder, rkAppForm} : TKVURLMatch{};
  };
  const std::string id = Get("/shop/").Cookie("KV_CustomTrackID");
  ASSERT_NE(GSessions->LookUp(id), nullptr);
  EXPECT_EQ(GSessions->LookUp(id)->AppFormURL, "/shop/");
  Trace.clear();
  Send("POST", "/shop/", CookiesOf(id), Proof(id).substr(1));
  EXPECT_EQ(std::find(Trace.begin(), Trace.end(), "appform"), Trace.end()) << "the form is not made again";
  EXPECT_NE(dynamic_cast<TProbeForm*>(GSessions->LookUp(id)->GetActiveForm()), nullptr);
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, TheClientAddressIsTheConnectionsPeerWhateverForwardingHeadersSay) {
  const TExchange x =
      Get("/$/", {{"X-Forwarded-For", "1.2.3.4"}, {"Client-IP", "5.6.7.8"}, {"HTTP_X_FORWARDED_FOR", "9.9.9.9"}});
  TKVApplication* session = GSessions->LookUp(x.Cookie("KV_CustomTrackID"));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->RemoteAddress(), kPeer);
}

TEST_F(KVServerRoad, TheSessionIdIsCutOutOfThePath) {
  TKVApplication* session = LiveSession();
  const std::string id = session->AppID();
  Get("/" + id + "/page.html", CookiesOf(id));
  EXPECT_EQ(Trace, (std::vector<std::string>{"file:/page.html", "match:/page.html", "content:/page.html"}));
  ExpectNothingHeld();
}

// ---- TLS redirect -----------------------------------------------------------------------------------------------------

TEST_F(KVServerRoad, APlainRequestIsSentToTheSecurePortWhenTheSettingSaysSo) {
  Controller->SSLOptions()->NonSSLRequest = nsRedirect;
  Controller->SSLOptions()->Port = 8443;
  const TExchange plain = Send("GET", "/$/ping", {{"Host", "example.com:8080"}}, {}, 8080);
  EXPECT_EQ(plain.Body(),
            "<META HTTP-EQUIV=\"Refresh\"CONTENT=\"0;URL=https://example.com:8443/\">\r\n"
            "<meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
            "<meta http-equiv=\"pragma\" content=\"no-cache\">");
  EXPECT_EQ(plain.Status(), 200);
  const TExchange secure = Send("GET", "/$/ping", {{"Host", "example.com:8443"}}, {}, 8443);
  EXPECT_EQ(secure.Body(), "");
}

// ---- start and the size probe -----------------------------------------------------------------------------------------

std::string SizeProbe(const std::string& AAction, const std::string& AID) {
  const TKVApplication* session = GSessions->LookUp(AID);
  const std::string token = session != nullptr ? session->ProofToken() : std::string();
  return "<HTML><HEAD><meta charset=\"utf-8\"><TITLE></TITLE><meta http-equiv=\"cache-control\" content=\"no-cache\">\r\n"
         "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n<SCRIPT>\r\n"
         "var ie4 = (document.all)? true:false;\r\nvar ns6 = (document.getElementById)? true && !ie4:false;\r\n"
         "function Initialize() {\r\nvar lWidth;\r\nvar lHeight;\r\nif (ns6) {\r\n"
         "  lWidth = window.innerWidth - 30;\r\n  lHeight = window.innerHeight - 30;\r\n} else {\r\n"
         "  lWidth = document.body.clientWidth;\r\n  lHeight = document.body.clientHeight;\r\n"
         "   if (lWidth == 0) { lWidth = undefined;}\r\n   if (lHeight == 0) { lHeight = undefined;}\r\n}\r\n"
         "document.forms[0].elements[\"KV_width\"].value = lWidth;\r\n"
         "document.forms[0].elements[\"KV_height\"].value = lHeight;\r\ndocument.forms[0].submit();\r\n"
         "}</SCRIPT></HEAD><BODY onload=\"Initialize()\">\r\n<NOSCRIPT>" +
         RSNoJSSupport + "</NOSCRIPT>\r\n<form method=post action=\"" + AAction +
         "\">\r\n<input type=hidden name=\"KV_width\">\r\n<input type=hidden name=\"KV_height\">\r\n"
         "<input type=hidden name=\"KV_SessionID_\" value=\"" + AID +
         "\">\r\n<input type=hidden name=\"KV_TrackID_\" value=\"0\">\r\n"
         "<input type=hidden name=\"KV_Token\" value=\"" + token + "\">\r\n</form></BODY></HTML>";
}

TEST_F(KVServerRoad, AStartAnswersTheSizeProbeWithTheNewSessionsIdsAndCookies) {
  std::vector<std::string> lines;
  GLogProcedure = [&lines](const std::string& AMsg, bool) { lines.push_back(AMsg); };
  Controller->MakeGUIActive();
  const TExchange x = Get("/$/?a=1&b=x%20y");
  const std::string id = x.Cookie("KV_CustomTrackID");
  ASSERT_EQ(id.size(), 28u);
  EXPECT_EQ(x.Body(), SizeProbe("/?a=1&b=x%20y", id));
  EXPECT_EQ(x.Cookie("Korvella_MyApplication"), id + "_0");
  EXPECT_EQ(x.Cookie("KV_CookieCheck_"), "Enabled");
  EXPECT_EQ(x.Header("Pragma"), "no-cache");
  EXPECT_DOUBLE_EQ(x.Response->Expires, kDispatchNow - 1);
  ASSERT_NE(GSessions->LookUp(id), nullptr);
  ExpectNothingHeld();
  Server->LogQueue().Drain();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "10 Mar 2026 12:00:00 New session: " + TKVServer::LogTag(id)), lines.end());
}

TEST_F(KVServerRoad, TheSizeProbeEncodesTheParametersItPostsBack) {
  const TExchange x = Get("/$/?x=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E&flag");
  EXPECT_NE(x.Body().find("action=\"/?x=%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E&flag\">"), std::string::npos);
  EXPECT_EQ(x.Body().find("<script>alert"), std::string::npos);
}

TEST_F(KVServerRoad, AStartFormThatIsNoPageIsReachedThroughARedirect) {
  gMainFormClass = &TPlainForm::StaticClass();
  const TExchange x = Get("/$/");
  EXPECT_EQ(x.Status(), 302);
  EXPECT_EQ(x.Header("Location"), "/$");
  EXPECT_FALSE(x.Cookie("KV_CustomTrackID").empty());
  ExpectNothingHeld();
}

// A start from the session's own page ends the browser's live session; a start from anywhere else (another site's
// link) leaves it to its time-out, and so does one while several sessions per user are allowed.
TEST_F(KVServerRoad, StartingAgainEndsTheBrowsersLiveSessionOnlyWithItsProof) {
  const std::string first = LiveSession()->AppID();
  Get("/$/start", CookiesOf(first));
  EXPECT_NE(GSessions->LookUp(first), nullptr) << "no proof: the session stays";
  Get("/$/start?KV_Token=" + GSessions->LookUp(LiveSession()->AppID())->ProofToken(), CookiesOf(first));
  EXPECT_NE(GSessions->LookUp(first), nullptr) << "another session's proof: the session stays";
  Get("/$/start?" + Proof(first).substr(1), CookiesOf(first));
  EXPECT_EQ(GSessions->LookUp(first), nullptr);

  Controller->AllowMultipleSessionsPerUser = true;
  const std::string second = LiveSession()->AppID();
  Get("/$/start?" + Proof(second).substr(1), CookiesOf(second));
  EXPECT_NE(GSessions->LookUp(second), nullptr);
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, CredentialsWithAStartReturnToTheLiveSessionInsteadOfStartingAnother) {
  GMimeDecoder = [](const std::string&) { return std::string("u:p"); };
  // Back on a page form through the size probe; on any other form through the application's URL.
  for (const TClass form : {&TProbeForm::StaticClass(), &TPlainForm::StaticClass()}) {
    SCOPED_TRACE(form->Name);
    TKVApplication* live = LiveSession(form);
    const std::string id = live->AppID();
    THTTPHeaders headers = CookiesOf(id);
    headers.push_back({"Authorization", "Basic dTpw"});
    const TExchange x = Get("/$/start", headers);
    EXPECT_EQ(Trace, std::vector<std::string>{});
    if (form == &TProbeForm::StaticClass()) {
      EXPECT_EQ(x.Body(), SizeProbe("/", id));
    } else {
      EXPECT_EQ(x.Status(), 302);
      EXPECT_EQ(x.Header("Location"), "/$");
    }
    EXPECT_NE(x.CookieLine("KV_CustomTrackID"), "");
    EXPECT_EQ(GSessions->LookUp(id), live);
    ExpectNothingHeld();
  }

  // A cookie of a session that is gone makes the credentials count for nothing: the request starts anew.
  THTTPHeaders stale = CookiesOf("nosuchsession");
  stale.push_back({"Authorization", "Basic dTpw"});
  Get("/$/start", stale);
  EXPECT_EQ(Trace, (std::vector<std::string>{"start:"}));
}

// ---- stop ---------------------------------------------------------------------------------------------------------------

TEST_F(KVServerRoad, StopEndsTheSessionAndRedirectsOnlyWithinItsOwnHost) {
  const struct {
    const char* Target;
    int Status;
    const char* Location;
  } cases[] = {
      {"/_s_.example.com/page", 302, "https://example.com/page"},
      {"/_S_.Example.COM:8443/page", 302, "https://Example.COM:8443/page"},
      {"/example.com/page", 302, "http://example.com/page"},
      {"//page?x=1", 302, "/page"},
      {"", 200, ""},
      // Another host, or what only looks like this one: the session ends, the browser goes nowhere.
      {"/evil.example/page", 200, ""},
      {"/_s_.evil.example/page", 200, ""},
      {"/example.com.evil.example/page", 200, ""},
      {"/example.com@evil.example/page", 200, ""},
      {"/example.com:80@evil.example/page", 200, ""},
      {"///evil.example/page", 200, ""},
  };
  for (const auto& c : cases) {
    const std::string id = LiveSession()->AppID();
    THTTPHeaders headers = CookiesOf(id, 4);
    headers.push_back({"Host", "example.com:8080"});
    const std::string separator = std::string(c.Target).find('?') == std::string::npos ? "?" : "&";
    const TExchange x = Get("/$/stop/" + id + c.Target + separator + Proof(id).substr(1), headers);
    EXPECT_EQ(x.Status(), c.Status) << c.Target;
    EXPECT_EQ(x.Header("Location"), c.Location) << c.Target;
    EXPECT_EQ(GSessions->LookUp(id), nullptr) << c.Target;
    // The session cookie comes back expired, so that the browser drops it.
    EXPECT_EQ(x.Cookie("Korvella_MyApplication"), id + "_0") << c.Target;
    EXPECT_EQ(tRoadSession, nullptr);
  }
  // The next request on this thread starts without a session.
  Get("/$/ping");
  EXPECT_EQ(tRoadSession, nullptr);
}

// ---- proof of origin on every road -------------------------------------------------------------------------------------

// What a road may do to the session, and the request that asks for it: with or without the session's cookies, with
// its proof, another session's proof or none, by GET or POST, from the session's own page or another origin. Only
// the session's own page (its cookies and its proof) makes anything happen; everything else leaves the session as
// it was (a submit without the proof shows the page as it stands, the other roads are refused).
TEST_F(KVServerRoad, OnlyARequestWithTheSessionsProofExecutesAnythingOnAnyRoad) {
  enum TCookies { NoCookies, OwnCookies, OtherCookies };
  enum TProof { NoProof, OwnProof, OtherProof };
  struct TCase {
    const char* Road;
    const char* Method;
    std::string Target;  // "{id}" stands for the session's id
    std::string Body;
    TCookies Cookies;
    TProof Proof;
    bool ForeignOrigin;
    bool Effect;  // the road's effect on the session happened
    int Status;
  };
  const std::string submit = "KV_TrackID_=0&KV_FormName=Main";
  const std::string size = "KV_SessionID_={id}&KV_TrackID_=1&KV_width=640&KV_height=480";
  const TCase cases[] = {
      {"submit", "POST", "/$/", submit, OwnCookies, OwnProof, false, true, 200},
      {"submit", "POST", "/$/", submit, OwnCookies, NoProof, false, false, 200},
      {"submit", "POST", "/$/", submit, OwnCookies, OtherProof, false, false, 200},
      {"submit", "POST", "/$/", submit, OwnCookies, NoProof, true, false, 200},
      {"submit", "POST", "/$/", submit, OtherCookies, OwnProof, false, false, 200},
      {"submit", "POST", "/$/", submit, NoCookies, OwnProof, true, false, 200},
      {"submit", "GET", "/$/?" + submit, "", OwnCookies, NoProof, true, false, 200},
      {"submit", "GET", "/$/?" + submit, "", OwnCookies, OwnProof, false, false, 200},
      {"callback", "POST", "/$/callback", "callback=Main.Go", OwnCookies, OwnProof, false, true, 200},
      {"callback", "GET", "/$/callback?callback=Main.Go", "", OwnCookies, OwnProof, false, true, 200},
      {"callback", "POST", "/$/callback", "callback=Main.Go", OwnCookies, NoProof, true, false, 403},
      {"callback", "GET", "/$/callback?callback=Main.Go", "", OwnCookies, OtherProof, true, false, 403},
      {"callback", "POST", "/$/callback", "callback=Main.Go", OtherCookies, OwnProof, false, false, 403},
      {"update", "POST", "/$/update", submit, OwnCookies, OwnProof, false, true, 200},
      {"update", "POST", "/$/update", submit, OwnCookies, NoProof, true, false, 403},
      {"update", "GET", "/$/update?" + submit, "", OwnCookies, NoProof, true, false, 403},
      {"upload", "POST", "/$/upload", submit, OwnCookies, OwnProof, false, true, 200},
      {"upload", "POST", "/$/upload", submit, OwnCookies, OtherProof, true, false, 403},
      {"resize", "GET", "/$/resize?" + size, "", OwnCookies, OwnProof, false, true, 200},
      {"resize", "GET", "/$/resize?" + size, "", OwnCookies, NoProof, true, false, 403},
      {"resize", "GET", "/$/resize?" + size, "", NoCookies, OwnProof, false, false, 500},
      {"resize", "GET", "/$/resize?" + size, "", OtherCookies, OwnProof, false, false, 500},
      {"stop", "GET", "/$/stop/{id}", "", OwnCookies, OwnProof, false, true, 200},
      {"stop", "GET", "/$/stop/{id}", "", OwnCookies, NoProof, true, false, 403},
      {"stop", "POST", "/$/stop/{id}", "x=1", OwnCookies, OtherProof, true, false, 403},
      {"start", "GET", "/$/start", "", OwnCookies, OwnProof, false, true, 200},
      {"start", "GET", "/$/start", "", OwnCookies, NoProof, true, false, 200},
      {"start", "GET", "/$/start", "", OwnCookies, OtherProof, true, false, 200},
  };
  for (const TCase& c : cases) {
    TKVApplication* session = LiveSession(&TProbeForm::StaticClass());
    const std::string id = session->AppID();
    const std::string other = LiveSession()->AppID();
    std::string target = KVStringReplace(c.Target, "{id}", id);
    std::string body = KVStringReplace(c.Body, "{id}", id);
    const std::string proof = c.Proof == OwnProof ? Proof(id) : c.Proof == OtherProof ? Proof(other) : "";
    if (std::string_view(c.Method) == "POST")
      body += proof;
    else if (!proof.empty())
      target += (target.find('?') == std::string::npos ? "?" : "&") + proof.substr(1);
    THTTPHeaders headers = c.Cookies == NoCookies ? THTTPHeaders{} : CookiesOf(c.Cookies == OwnCookies ? id : other);
    if (c.ForeignOrigin) {
      headers.push_back({"Origin", "http://evil.example"});
      headers.push_back({"Referer", "http://evil.example/attack.html"});
    }
    session->RegisterCallBack("Main.Go", [this](TStringList&) { Trace.push_back("callback"); });
    Trace.clear();
    const TExchange x = Send(c.Method, target, headers, body);
    const std::string what = std::string(c.Road) + " " + c.Method + " " + target + " cookies " +
                             std::to_string(c.Cookies) + " proof " + std::to_string(c.Proof) +
                             (c.ForeignOrigin ? " foreign" : "");
    TKVApplication* after = GSessions->LookUp(id);
    const bool executed = std::find(Trace.begin(), Trace.end(), "execute:Main") != Trace.end();
    const bool resized = std::find(Trace.begin(), Trace.end(), "resize:640x480") != Trace.end();
    const bool effect = after == nullptr || executed || resized;
    EXPECT_EQ(effect, c.Effect) << what;
    EXPECT_EQ(x.Status(), c.Status) << what << ": " << x.Body();
    if (after != nullptr && !c.Effect) {
      EXPECT_EQ(after->TrackID, 0u) << what;
    }
    ExpectNothingHeld();
    GSessions->Clear();
  }
}

// Binding by tag, when the controller allows it, opens the tagged session in the browser that asks (its page and
// its cookies) and executes nothing; a post, a tag of another name, and every road but the start never bind.
TEST_F(KVServerRoad, ATagOpensItsSessionOnlyWhenAllowedAndExecutesNothing) {
  TKVApplication* session = LiveSession(&TProbeForm::StaticClass());
  const std::string id = session->AppID();
  const std::string tag = session->TaggedSessionName();
  const struct {
    const char* Name;
    bool Allowed;
    const char* Method;
    std::string Target;
    bool Opens;
  } cases[] = {
      {"binding not allowed", false, "GET", "/?bind=" + tag, false},
      {"allowed", true, "GET", "/?bind=" + tag + "&KV_FormName=Main&x=1", true},
      {"a post", true, "POST", "/?bind=" + tag, false},
      {"a name of its own choosing", true, "GET", "/?bind=attacker-chosen", false},
      {"the stop road", true, "GET", "/$/stop/" + id + "?bind=" + tag, false},
  };
  for (const auto& c : cases) {
    Controller->AllowBindByTag = c.Allowed;
    Trace.clear();
    const TExchange x = Send(c.Method, c.Target, {}, std::string_view(c.Method) == "POST" ? "KV_TrackID_=0" : "");
    EXPECT_EQ(x.Cookie("KV_CustomTrackID") == id, c.Opens) << c.Name;
    EXPECT_EQ(x.Body() == "page", c.Opens) << c.Name << ": " << x.Body();
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "execute:Main"), 0) << c.Name;
    EXPECT_NE(GSessions->LookUp(id), nullptr) << c.Name;
    EXPECT_EQ(session->TrackID, 0u) << c.Name;
    ExpectNothingHeld();
  }
  Controller->AllowBindByTag = false;
}

// ---- what session replies carry -----------------------------------------------------------------------------------

// A session's pages and replies are the user's alone and change with every request: no cache keeps them, no page of
// another origin frames them (unless the application allows it), and each cookie comes once.
TEST_F(KVServerRoad, SessionRepliesAreNeitherStoredNorFramedAndSetEachCookieOnce) {
  for (const bool allowFraming : {false, true}) {
    Controller->AllowFraming = allowFraming;
    const std::string id = LiveSession()->AppID();
    const std::string token = Proof(id);
    const struct {
      const char* Road;
      const char* Method;
      std::string Target;
      std::string Body;
    } roads[] = {
        {"start", "GET", "/$/", ""},
        {"submit", "POST", "/$/", "KV_TrackID_=1&KV_FormName=Main" + token},
        {"submit out of step", "POST", "/$/", "KV_TrackID_=0&KV_FormName=Main" + token},
        {"page shown again", "GET", "/$/", ""},
        {"callback", "POST", "/$/callback", "x=1" + token},
        {"refused", "POST", "/$/update", "x=1"},
    };
    GSessions->LookUp(id)->TrackID = 1;
    GSessions->LookUp(id)->PageHandedOut();
    for (const auto& road : roads) {
      const THTTPHeaders cookies = road.Road == std::string("start") ? THTTPHeaders{} : CookiesOf(id, 1);
      const TExchange x = Send(road.Method, road.Target, cookies, road.Body);
      const std::string what = std::string(road.Road) + (allowFraming ? " (framing allowed)" : "");
      EXPECT_EQ(x.Header("Cache-Control"), "no-store") << what;
      EXPECT_DOUBLE_EQ(x.Response->Expires, kDispatchNow - 1) << what << ": nothing ahead";
      EXPECT_EQ(x.Header("Content-Security-Policy"), allowFraming ? "" : "frame-ancestors 'self'") << what;
      EXPECT_EQ(x.Header("X-Frame-Options"), allowFraming ? "" : "SAMEORIGIN") << what;
      std::set<std::string> names;
      const std::vector<std::string> lines = x.Reply().HeaderValues("Set-Cookie");
      for (const std::string& line : lines) names.insert(line.substr(0, line.find('=')));
      EXPECT_EQ(names.size(), lines.size()) << what << ": a cookie set twice";
    }
  }
  Controller->AllowFraming = false;
  // Files that are the same for everyone stay cacheable.
  EXPECT_EQ(Get("/$/gfx/Tp.gif").Header("Cache-Control"), "");
}

// Clients see the framework's own texts only: a client the framework cannot make a session for still gets the
// time-out page when its session is gone, and an error of the run-time layer (whose text may name the server's
// files or repeat request data) reaches the log, while the page says something general.
TEST_F(KVServerRoad, ClientsSeeOnlyTheFrameworksOwnTexts) {
  const TExchange stop = Dispatch(*Server, BrowserRequest("GET", "/$/stop/gone?KV_Token=x", CookiesOf("gone"), {},
                                                          "curl/8.0", kPeer));
  EXPECT_EQ(stop.Status(), 500);
  EXPECT_EQ(stop.Body().find(RSUnknownBrowserType), std::string::npos) << stop.Body();
  EXPECT_NE(stop.Body().find("time-out"), std::string::npos) << stop.Body();

  std::vector<std::string> warnings;
  GWarningProc = [&warnings](const std::string& AMsg) { warnings.push_back(AMsg); };
  gProbe.RenderFailure = [] { throw EFOpenError("Cannot open file \"/srv/app/secret.cfg\""); };
  const std::string id = LiveSession()->AppID();
  const TExchange x = Send("POST", "/$/", CookiesOf(id), "KV_TrackID_=0&KV_FormName=Main" + Proof(id));
  GWarningProc = nullptr;
  EXPECT_EQ(x.Status(), 500);
  EXPECT_EQ(x.Body().find("secret"), std::string::npos) << x.Body();
  EXPECT_NE(x.Body().find(RSUnexpectedError), std::string::npos) << x.Body();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("/srv/app/secret.cfg"), std::string::npos) << warnings[0];
}

// ---- submits on a live session ----------------------------------------------------------------------------------------

TEST_F(KVServerRoad, ASubmitRunsOnTheLockedSessionAndDropsValuesOfAnotherForm) {
  std::vector<std::string> lines;
  GLogProcedure = [&lines](const std::string& AMsg, bool) { lines.push_back(AMsg); };
  Controller->MakeGUIActive();
  TKVApplication* session = LiveSession();
  session->TrackID = 3;
  session->PageHandedOut();
  const std::string id = session->AppID();
  Send("POST", "/$/", CookiesOf(id), "KV_TrackID_=3&KV_FormName=Main&x=1" + Proof(id));
  EXPECT_EQ(Trace, (std::vector<std::string>{"execute:Main"}));
  EXPECT_EQ(gProbe.Params, "KV_TrackID_=3\r\nKV_FormName=Main\r\nx=1\r\n") << "the proof is no posted value";
  EXPECT_TRUE(gProbe.SessionLocked);
  Trace.clear();
  Send("POST", "/$/", CookiesOf(id), "KV_TrackID_=4&KV_FormName=Other&x=1" + Proof(id));
  EXPECT_EQ(Trace, (std::vector<std::string>{"execute:Main"}));
  EXPECT_EQ(gProbe.Params, "");
  ExpectNothingHeld();
  Server->LogQueue().Drain();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Execute: " + TKVServer::LogTag(id)), lines.end());
}

TEST_F(KVServerRoad, APostedValueWithALineBreakStaysOneValue) {
  Controller->CharSet = "UTF-8";
  const std::string id = LiveSession()->AppID();
  Send("POST", "/$/", CookiesOf(id), "KV_TrackID_=0&KV_FormName=Main&note=a%0D%0AKV_FormName%3Devil" + Proof(id));
  EXPECT_EQ(gProbe.ParamCount, 3);
  EXPECT_EQ(gProbe.Note, "a\r\nKV_FormName=evil");
}

// A number from a request outside its range is as malformed as text that is none: it counts 0, and no client ever
// sees a range error's text.
TEST_F(KVServerRoad, TrackIdsOutsideTheirRangeCountAsMalformed) {
  const std::string id = LiveSession()->AppID();
  for (const char* target : {"/$/", "/$/callback", "/$/update"}) {
    for (const char* track : {"4294967296", "4294967297", "-1", "99999999999999999999", "x"}) {
      Trace.clear();
      const TExchange x = Send("POST", target, CookiesOf(id), std::string("KV_TrackID_=") + track + Proof(id));
      EXPECT_EQ(x.Status(), 200) << target << " " << track;
      EXPECT_EQ(Trace, std::vector<std::string>{"execute:Main"}) << target << " " << track;
      EXPECT_EQ(x.Body().find("Range"), std::string::npos) << x.Body();
      TKVApplication* session = GSessions->LookUp(id);
      session->TrackID = 0;
      session->PageHandedOut();
    }
  }
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, AnExpiredSessionGetsTheTimeOutReplyAndAPlainRequestStartsAgain) {
  const THTTPHeaders cookies = CookiesOf("nosuchsession");
  const TExchange submit = Send("POST", "/$/", cookies, "KV_TrackID_=1");
  EXPECT_EQ(submit.Status(), 500);
  EXPECT_EQ(submit.Reply().Reason, "Server error");
  EXPECT_EQ(submit.Header("Pragma"), "no-cache");
  EXPECT_EQ(Trace, std::vector<std::string>{});

  // A callback's script reads the reply as XML: the page goes as the character data of its "html" element.
  const TExchange callback = Send("POST", "/$/callback", cookies, "KV_TrackID_=1");
  EXPECT_EQ(callback.Body(), "<response><html><![CDATA[" + submit.Body() + "]]></html></response>");

  Get("/$/", cookies);
  EXPECT_EQ(Trace, (std::vector<std::string>{"start:"}));
  ExpectNothingHeld();
}

// A session past its time-out is refused by the lookup even before the sweep frees it: the submit with its proof
// gets the time-out reply and runs nothing, and the session ends there.
TEST_F(KVServerRoad, ASessionPastItsTimeOutIsRefusedBeforeTheSweepCame) {
  TKVApplication* session = LiveSession();
  session->SessionTimeOut = 10;
  const std::string id = session->AppID();
  const std::string proof = Proof(id);
  AdvanceSteady(std::chrono::minutes(11));
  const TExchange submit = Send("POST", "/$/", CookiesOf(id, 0), "KV_TrackID_=0&KV_FormName=Main" + proof);
  EXPECT_EQ(submit.Status(), 500);
  EXPECT_EQ(Trace, std::vector<std::string>{});
  EXPECT_EQ(GSessions->LookUp(id), nullptr);
  EXPECT_EQ(GSessions->Count(), 0) << "ended at once, not left to the sweep";
  ExpectNothingHeld();
}

// An access log keeps the addresses of a session's files (its pictures, its upload frame's page) beside the browser's
// User-Agent. Nothing in such an address opens the session: cookies made of any of its segments name no session, and
// the page asked for with them is a new session's.
TEST_F(KVServerRoad, TheAddressesOfASessionsFilesOpenNoSession) {
  TKVApplication* session = LiveSession();
  const std::string id = session->AppID();
  tRoadSession = session;
  std::string address = session->GetUserCacheURL() + "HTMLA1B2C3";
  tRoadSession = nullptr;
  ASSERT_NE(address.find("/user/"), std::string::npos) << address;
  while (!address.empty()) {
    const std::string segment = Fetch(address, "/");
    if (segment.empty()) continue;
    SCOPED_TRACE(segment);
    Trace.clear();
    const TExchange x = Get("/", CookiesOf(segment));
    EXPECT_EQ(Trace, std::vector<std::string>{"start:"});
    EXPECT_NE(x.Cookie("KV_CustomTrackID"), id);
  }
  ExpectNothingHeld();
}

// After a time-out and before the sweep, a browser is led to a new session without a loop: a reload (a GET of "/",
// no body) starts one at once; a submit gets the time-out reply once, and the request that reply sends the browser
// on to (a redirect to "/", as the demonstration's responder answers) starts one. The session that timed out counts
// as gone for the start as it does for the submit.
TEST_F(KVServerRoad, AfterATimeOutAReloadOrASubmitLeadsToANewSessionWithoutALoop) {
  TComponent responder;
  Controller->TimeoutResponse = &responder;
  int timeOutReplies = 0;
  KVServerControllerServices().ResponderRequest = [&](TComponent*, TKVApplication*, TWebRequest&,
                                                      TWebResponse& AResponse) {
    ++timeOutReplies;
    TKVServer::SendRedirect("/", AResponse);
    return true;
  };
  const struct {
    const char* Label;
    const char* Method;
    const char* Target;
    bool WithBody;
    int TimeOutReplies;
  } cases[] = {
      {"a reload", "GET", "/", false, 0},
      {"a submit", "POST", "/$/", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string id = LiveSession()->AppID();
    GSessions->LookUp(id)->SessionTimeOut = 10;
    Get("/", CookiesOf(id));  // the browser shows the session's page
    AdvanceSteady(std::chrono::minutes(11));
    Trace.clear();
    timeOutReplies = 0;
    const std::string body = c.WithBody ? "KV_TrackID_=1&KV_FormName=Main" + Proof(id) : std::string();
    TExchange x = Send(c.Method, c.Target, CookiesOf(id), body);
    // The browser follows redirects with the cookies it holds, the timed-out session's, as long as none replaces them.
    for (int hop = 0; hop < 3 && x.Status() == 302 && x.Cookie(SessionCookieName()).empty(); ++hop)
      x = Get(x.Header("Location"), CookiesOf(id));
    EXPECT_EQ(x.Status(), 200);
    EXPECT_EQ(Trace, std::vector<std::string>{"start:"});
    EXPECT_EQ(timeOutReplies, c.TimeOutReplies);
    EXPECT_EQ(GSessions->Count(), 1) << "the new session only";
    GSessions->Clear();
    ExpectNothingHeld();
  }
}

// Another page of the same host (another port, a sibling name, plain HTTP) can plant the session cookies of its
// own session in the user's browser; the browser then sends both, the planted ones first. Such a request is refused
// and its reply sets no cookie; a request that does not prove it comes from the session's page is shown the page
// without any cookie either, so that planted cookies are never written over the browser's own.
TEST_F(KVServerRoad, PlantedSessionCookiesNeverReplaceTheBrowsersOwn) {
  const std::string victim = LiveSession()->AppID();
  const std::string attacker = LiveSession()->AppID();
  GSessions->LookUp(victim)->TrackID = 1;
  GSessions->LookUp(victim)->PageHandedOut();
  const std::string both = "KV_CustomTrackID=" + attacker + "; " + SessionCookieName() + "=" + attacker +
                           "_0; KV_CustomTrackID=" + victim + "; " + SessionCookieName() + "=" + victim +
                           "_1; KV_CookieCheck_=Enabled";
  const std::string attackers = "KV_CustomTrackID=" + attacker + "; " + SessionCookieName() + "=" + attacker +
                                "_0; KV_CookieCheck_=Enabled";
  const struct {
    const char* Name;
    const char* Method;
    const char* Target;
    std::string Cookies;
    std::string Body;
    bool Refused;
  } cases[] = {
      {"submit with both", "POST", "/$/", both, "KV_TrackID_=1&KV_FormName=Main" + Proof(victim), true},
      {"callback with both", "POST", "/$/callback", both, "x=1" + Proof(victim), true},
      {"page with both", "GET", "/$/", both, "", true},
      {"forced start with both", "GET", "/$/start", both, "", true},
      {"submit with the planted ones only", "POST", "/$/", attackers, "KV_TrackID_=1&KV_FormName=Main" + Proof(victim),
       false},
      {"page with the planted ones only", "GET", "/$/", attackers, "", false},
  };
  for (const auto& c : cases) {
    const int sessions = GSessions->Count();
    const TExchange x = Send(c.Method, c.Target, {{"Cookie", c.Cookies}}, c.Body);
    EXPECT_EQ(x.Reply().HeaderValues("Set-Cookie"), std::vector<std::string>{}) << c.Name;
    EXPECT_EQ(x.Body().find(RSConflictingCookies) != std::string::npos, c.Refused) << c.Name;
    EXPECT_EQ(Trace, std::vector<std::string>{}) << c.Name << ": nothing ran, nothing started";
    EXPECT_EQ(GSessions->Count(), sessions) << c.Name;
  }
  EXPECT_EQ(GSessions->LookUp(victim)->TrackID, 1u);
  ExpectNothingHeld();
}

// A request another origin made (a form of another site posted as the whole page, an image, a frame) carries none
// of the browser's SameSite=Lax cookies: the session it starts gets no cookies, so the browser's own stay. A link
// followed from another site (a top-level navigation by GET) carries them, and so may set them; so may the
// application's own pages, whatever the scheme a balancer ended.
TEST_F(KVServerRoad, ARequestOfAnotherOriginNeverSetsTheSessionCookies) {
  const THTTPHeaders navigation{{"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
  const auto with = [&navigation](std::initializer_list<THTTPHeader> AHeaders, bool ANavigation = true) {
    THTTPHeaders headers{{"Host", "app.example:8080"}};
    if (ANavigation) headers.insert(headers.end(), navigation.begin(), navigation.end());
    headers.insert(headers.end(), AHeaders.begin(), AHeaders.end());
    return headers;
  };
  const struct {
    const char* Name;
    const char* Method;
    THTTPHeaders Headers;
    bool SetsCookies;
  } cases[] = {
      {"a form of another site", "POST", with({{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.example"}}),
       false},
      {"a form of another port of this host", "POST",
       with({{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://app.example:8081"}}), false},
      {"another origin, told by Origin alone", "POST", with({{"Origin", "http://evil.example"}}), false},
      {"an opaque origin", "POST", with({{"Origin", "null"}}), false},
      {"an image of another site", "GET", with({{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "image"}}, false),
       false},
      {"a frame of another site", "GET",
       with({{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "iframe"}}, false),
       false},
      {"a link followed from another site", "GET", with({{"Sec-Fetch-Site", "cross-site"}}), true},
      {"the application's own form", "POST", with({{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://app.example:8080"}}),
       true},
      {"its own form, told by Origin alone", "POST", with({{"Origin", "http://APP.example:8080"}}), true},
      {"its own form behind a balancer that ended TLS", "POST",
       with({{"Sec-Fetch-Site", "same-origin"}, {"Origin", "https://app.example:8080"}}), true},
      {"typed into the address bar", "GET", with({{"Sec-Fetch-Site", "none"}}), true},
      {"a browser that tells nothing", "POST", with({}, false), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Trace.clear();
    const TExchange x = Send(c.Method, "/$/", c.Headers, c.Method == std::string("POST") ? "x=1" : "");
    EXPECT_EQ(Trace, (std::vector<std::string>{"start:"})) << x.Body();
    EXPECT_EQ(!x.Reply().HeaderValues("Set-Cookie").empty(), c.SetsCookies);
  }
  // The public host names the application's origin too.
  Controller->PublicHost = "https://www.example.com";
  Trace.clear();
  const TExchange own = Send("POST", "/$/", {{"Host", "10.0.0.1:8080"}, {"Origin", "https://www.example.com"}}, "x=1");
  EXPECT_FALSE(own.Reply().HeaderValues("Set-Cookie").empty());
}

// Another page of this host (another port) can give a browser the cookies of a session its owner started, and see
// what the user does in it. Cookies naming a session that a browser with another User-Agent started were not set for
// this browser: they name no session, so the page starts a session of the browser's own (whose cookies replace the
// planted ones) and the planted session's page and proof never reach it. The same browser at another address (a
// phone changing networks) keeps its session.
TEST_F(KVServerRoad, CookiesOfASessionAnotherBrowserStartedNameNoSessionHere) {
  constexpr const char* kFirefox = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
  const std::string planted = LiveSession()->AppID();
  const auto send = [this](const char* AMethod, const char* ATarget, const THTTPHeaders& AHeaders,
                           const std::string& ABody, const char* AAgent, const char* APeer) {
    return Dispatch(*Server, BrowserRequest(AMethod, ATarget, AHeaders, ABody, AAgent, APeer));
  };
  const std::string submit = "KV_TrackID_=0&KV_FormName=Main" + Proof(planted);
  const struct {
    const char* Name;
    const char* Method;
    const char* Target;
    std::string Body;
    const char* Agent;
    const char* Peer;
    std::vector<std::string> Trace;  // what ran: a start of the browser's own, or the planted session's submit
    int Status;
  } cases[] = {
      {"the page, another browser", "GET", "/$/", "", kFirefox, "192.0.2.1", {"start:"}, 200},
      {"a forced start, another browser", "GET", "/$/start", "", kFirefox, "192.0.2.1", {"start:"}, 200},
      {"a submit with the session's proof, another browser", "POST", "/$/", submit, kFirefox, "192.0.2.1",
       {"start:"}, 200},
      {"a callback, another browser", "POST", "/$/callback?callback=x", "x=1" + Proof(planted), kFirefox, "192.0.2.1",
       {}, 500},
      {"the page, the same browser at another address", "GET", "/$/", "", kChromeAgent, "192.0.2.1", {}, 200},
      {"a submit, the same browser at another address", "POST", "/$/", submit, kChromeAgent, "192.0.2.1",
       {"execute:Main"}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Trace.clear();
    const TExchange x = send(c.Method, c.Target, CookiesOf(planted), c.Body, c.Agent, c.Peer);
    EXPECT_EQ(x.Status(), c.Status) << x.Body();
    EXPECT_EQ(Trace, c.Trace);
    const std::string token = GSessions->LookUp(planted)->ProofToken();
    if (c.Trace == std::vector<std::string>{"start:"}) {
      // (A request that carries the token itself may get it back: the size probe posts the parameters again.)
      if (c.Body.find(token) == std::string::npos) {
        EXPECT_EQ(x.Body().find(token), std::string::npos) << "the planted session's proof never goes out";
      }
      EXPECT_NE(x.Cookie("KV_CustomTrackID"), "") << "the browser's own session's cookies replace the planted ones";
      EXPECT_NE(x.Cookie("KV_CustomTrackID"), planted);
    }
  }
  ExpectNothingHeld();
}

// The roads of paths without a command (raw responders, content pages, the unhandled-request responder) find the
// browser's session by its cookie too: planted cookies are refused there as well, never served by their first value.
TEST_F(KVServerRoad, PlantedSessionCookiesAreRefusedOnThePathRoadsToo) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/raw" ? TKVURLMatch{&responder, rkRaw} : TKVURLMatch{};
  };
  std::vector<std::string> served;
  KVServerControllerServices().ResponderRequest = [&](TComponent*, TKVApplication* ASession, TWebRequest&,
                                                      TWebResponse& AResponse) {
    served.push_back(ASession->AppID());
    AResponse.Content = "raw";
    return true;
  };
  const std::string victim = LiveSession()->AppID();
  const std::string attacker = LiveSession()->AppID();
  // The session cookie planted before the browser's own, or the track-id cookie.
  const THTTPHeaders sessionTwice{{"Cookie", SessionCookieName() + "=" + attacker + "_0; " + SessionCookieName() +
                                                 "=" + victim + "_0; KV_CustomTrackID=" + victim}};
  const THTTPHeaders trackTwice{{"Cookie", "KV_CustomTrackID=" + attacker + "; KV_CustomTrackID=" + victim}};
  const THTTPHeaders sameTwice{{"Cookie", "KV_CustomTrackID=" + victim + "; KV_CustomTrackID=" + victim}};
  const struct {
    const char* Name;
    const char* Target;
    THTTPHeaders Headers;
    bool Refused;
  } cases[] = {
      {"raw responder, track id twice", "/raw", trackTwice, true},
      {"raw responder, session cookie twice", "/raw", sessionTwice, true},
      {"content page, track id twice", "/page.html", trackTwice, true},
      {"content page, session cookie twice", "/page.html", sessionTwice, true},
      {"unhandled request, track id twice", "/none.png", trackTwice, true},
      {"raw responder, one value twice", "/raw", sameTwice, false},
      {"content page, the browser's own", "/page.html", CookiesOf(victim), false},
  };
  const auto content = [](const std::string& AStep) { return AStep.starts_with("content:"); };
  for (const auto& c : cases) {
    Trace.clear();
    served.clear();
    const TExchange x = Get(c.Target, c.Headers);
    EXPECT_EQ(x.Body().find(RSConflictingCookies) != std::string::npos, c.Refused) << c.Name;
    EXPECT_EQ(x.Reply().HeaderValues("Set-Cookie"), std::vector<std::string>{}) << c.Name;
    if (!c.Refused) continue;
    EXPECT_EQ(served, std::vector<std::string>{}) << c.Name;
    EXPECT_EQ(std::count_if(Trace.begin(), Trace.end(), content), 0) << c.Name;
  }
  EXPECT_EQ(served, std::vector<std::string>{}) << "the last case is a content page";
  Trace.clear();
  EXPECT_EQ(Get("/raw", sameTwice).Body(), "raw");
  EXPECT_EQ(served, std::vector<std::string>{victim});
  ExpectNothingHeld();
}

// A forced start ("/$/start") from a link or an image of another site arrives with the cookies of the user's live
// session but without its proof: it shows that session's page instead of replacing its cookies with a new session
// and orphaning it. With the proof the user really starts again.
TEST_F(KVServerRoad, AForcedStartWithoutTheProofOfTheLiveSessionShowsThatSession) {
  const std::string id = LiveSession()->AppID();
  const TExchange shown = Get("/$/start", CookiesOf(id));
  EXPECT_EQ(shown.Body(), "page");
  EXPECT_EQ(shown.Reply().HeaderValues("Set-Cookie"), std::vector<std::string>{});
  EXPECT_EQ(Trace, std::vector<std::string>{});
  EXPECT_NE(GSessions->LookUp(id), nullptr);

  Get("/$/start?x=1" + Proof(id), CookiesOf(id));
  EXPECT_EQ(Trace, std::vector<std::string>{"start:"});
  EXPECT_EQ(GSessions->LookUp(id), nullptr) << "ended by its own page's start";
  ExpectNothingHeld();
}

// Whoever reads the log must not learn a session id (with one, a GET opens the session's page with its proof): the
// log names sessions by a tag that tells them apart and cannot be turned back into the id.
TEST_F(KVServerRoad, TheLogNamesSessionsByATagAndNeverByTheirId) {
  std::vector<std::string> lines;
  GLogProcedure = [&lines](const std::string& AMsg, bool) { lines.push_back(AMsg); };
  Controller->MakeGUIActive();
  const std::string id = LiveSession()->AppID();
  const std::string other = LiveSession()->AppID();
  Send("POST", "/$/", CookiesOf(id, 0), "KV_TrackID_=0&KV_FormName=Main" + Proof(id));
  Send("POST", "/$/update", CookiesOf(id, 0), "KV_TrackID_=0" + Proof(id));
  Get("/$/nosuchcommand", CookiesOf(id));
  Get("/$/");  // a new session
  std::vector<TKVApplication*> sessions;
  GSessions->GetList(sessions);
  ASSERT_EQ(sessions.size(), 3u);
  std::vector<std::string> ids;
  for (const TKVApplication* session : sessions) ids.push_back(session->AppID());
  Get("/$/stop/" + other + "/?x=1" + Proof(other), CookiesOf(other));
  Server->LogQueue().Drain();
  GLogProcedure = nullptr;
  const auto contains = [](const std::string& AText, const std::string& APart) {
    return AText.find(APart) != std::string::npos;
  };
  EXPECT_GE(lines.size(), 5u);
  for (const std::string& line : lines)
    for (const std::string& secret : ids) EXPECT_FALSE(contains(line, secret)) << line;
  int tagged = 0;
  for (const std::string& line : lines) tagged += contains(line, TKVServer::LogTag(id));
  EXPECT_GE(tagged, 2) << "the submit and the update name their session";
  EXPECT_NE(TKVServer::LogTag(id), TKVServer::LogTag(other));
  EXPECT_EQ(TKVServer::LogTag(id).size(), 9u);
  EXPECT_EQ(TKVServer::LogTag(""), "");
}

// A post of more fields than the web layer takes is refused as too large and says so; one at the cap is served.
TEST_F(KVServerRoad, APostWithTooManyFieldsIsRefusedAsTooLarge) {
  const std::string id = LiveSession()->AppID();
  const auto post = [&](int AFields) {
    std::string body = "KV_TrackID_=0&KV_FormName=Main" + Proof(id);
    for (int i = 3; i < AFields; ++i) body += "&note=x";
    return Send("POST", "/$/", CookiesOf(id, 0), body);
  };
  const TExchange refused = post(MaxRequestFields + 1);
  EXPECT_EQ(refused.Status(), 413);
  EXPECT_NE(refused.Body().find("Too many fields in request"), std::string::npos);
  EXPECT_EQ(Trace, std::vector<std::string>{});

  const TExchange joined = post(MaxRequestFields);
  EXPECT_EQ(joined.Status(), 200);
  EXPECT_EQ(Trace, std::vector<std::string>{"execute:Main"});
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, TheTimeOutResponderAnswersInsteadWithAFreshSession) {
  TComponent responder;
  Controller->TimeoutResponse = &responder;
  bool callBack = false;
  KVServerControllerServices().ResponderRequest = [&](TComponent* AResponder, TKVApplication* ASession,
                                                      TWebRequest&, TWebResponse& AResponse) {
    EXPECT_EQ(AResponder, &responder);
    callBack = ASession->IsCallBack;
    EXPECT_EQ(GSessions->LookUp(ASession->AppID()), nullptr);  // made for this request only
    AResponse.Content = "timed out";
    return true;
  };
  const TExchange x = Send("POST", "/$/callback", CookiesOf("nosuchsession"), "KV_TrackID_=1");
  EXPECT_EQ(x.Body(), "timed out");
  EXPECT_TRUE(callBack);
  EXPECT_EQ(GSessions->Count(), 0);
}

TEST_F(KVServerRoad, ARequestWithoutTheCookieCheckGetsTheErrorPageUncached) {
  const TExchange x = Send("POST", "/callback", {}, "KV_TrackID_=1");
  EXPECT_EQ(x.Status(), 200);
  EXPECT_NE(x.Body().find(RSNoCookieSupport), std::string::npos);
  EXPECT_EQ(x.Header("Pragma"), "no-cache");
  EXPECT_DOUBLE_EQ(x.Response->Expires, kDispatchNow - 1);
}

// ---- no road leaves a session locked ----------------------------------------------------------------------------------

TEST_F(KVServerRoad, EveryRoadReleasesTheSessionItHolds) {
  const auto boom = [] { throw EKVException("boom"); };
  const struct {
    const char* Name;
    const char* Target;
    TClass Form;
    std::function<void()> ExecFailure;
    std::function<void()> RenderFailure;
    int Status;
  } cases[] = {
      {"exec answers", "/$/", &TPlainForm::StaticClass(), nullptr, nullptr, 200},
      // The execution's own exception becomes a message, which a form without a message form cannot show.
      {"exec raises", "/$/", &TPlainForm::StaticClass(), boom, nullptr, 500},
      {"exec raises a foreign object", "/$/", &TPlainForm::StaticClass(),
       [] { throw std::runtime_error("foreign"); }, nullptr, 500},
      {"render raises", "/$/", &TPlainForm::StaticClass(), nullptr, boom, 500},
      {"update raises", "/$/update", &TPlainForm::StaticClass(), nullptr, boom, 500},
      {"resize raises", "/$/resize", &TProbeForm::StaticClass(), boom, nullptr, 500},
      {"callback", "/$/callback", &TPlainForm::StaticClass(), nullptr, nullptr, 200},
      {"callback raises", "/$/callback", &TPlainForm::StaticClass(), nullptr, boom, 500},
  };
  for (const auto& c : cases) {
    const std::string id = LiveSession(c.Form)->AppID();
    gProbe.ExecFailure = c.ExecFailure;
    gProbe.RenderFailure = c.RenderFailure;
    const TExchange x = Send("POST", c.Target, CookiesOf(id), "KV_TrackID_=0&KV_FormName=Main" + Proof(id));
    EXPECT_EQ(x.Status(), c.Status) << c.Name;
    ExpectNothingHeld();
  }
}

TEST_F(KVServerRoad, AStartThatFailsAfterRegisteringLeavesItsSessionUnlocked) {
  Controller->OnNewSession = [](TKVApplication*, TKVBaseForm*&) { throw EKVException("form failed"); };
  const TExchange x = Get("/$/");
  EXPECT_EQ(x.Status(), 500);
  EXPECT_EQ(GSessions->Count(), 1);
  ExpectNothingHeld();
}

// A start that finds no memory for its session is refused as busy, with nothing held, and the next one starts.
TEST_F(KVServerRoad, AStartThatRunsOutOfMemoryIsRefusedAsBusy) {
  bool noMemory = true;
  Controller->OnNewSession = [&noMemory](TKVApplication*, TKVBaseForm*&) {
    if (noMemory) throw std::bad_alloc();
  };
  const TExchange refused = Get("/$/");
  EXPECT_EQ(refused.Status(), 503);
  EXPECT_EQ(refused.Header("Retry-After"), "2");
  ExpectNothingHeld();
  noMemory = false;
  EXPECT_EQ(Get("/$/").Status(), 200);
}

TEST_F(KVServerRoad, ARawResponderWorksOnTheBrowsersSessionUnderItsLock) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/raw" ? TKVURLMatch{&responder, rkRaw} : TKVURLMatch{};
  };
  TKVApplication* live = LiveSession();
  TKVApplication* seen = nullptr;
  bool locked = false;
  KVServerControllerServices().ResponderRequest = [&](TComponent*, TKVApplication* ASession, TWebRequest&,
                                                      TWebResponse& AResponse) {
    seen = ASession;
    locked = LockedElsewhere(ASession);
    EXPECT_EQ(tRoadSession, ASession);
    AResponse.Content = "raw";
    return true;
  };
  EXPECT_EQ(Get("/raw", CookiesOf(live->AppID())).Body(), "raw");
  EXPECT_EQ(seen, live);
  EXPECT_TRUE(locked);
  ExpectNothingHeld();

  // Without a live session the responder gets one made for this request, freed afterwards.
  EXPECT_EQ(Get("/raw").Body(), "raw");
  EXPECT_NE(seen, live);
  EXPECT_EQ(GSessions->Count(), 1);
  ExpectNothingHeld();
}

// ---- failures ------------------------------------------------------------------------------------------------------------

// The page of an unknown command says so in the framework's own words; what the client sent goes to the log only.
TEST_F(KVServerRoad, AnUnknownCommandIsAServerErrorThatRepeatsNothingTheClientSent) {
  std::vector<std::string> lines;
  GLogProcedure = [&lines](const std::string& AMsg, bool) { lines.push_back(AMsg); };
  Controller->MakeGUIActive();
  for (const char* word : {"%3Cimg%20src=x%20onerror=alert(1)%3E", "a%00b%0d%0aX-Evil:%201"}) {
    const TExchange x = Get(std::string("/$/") + word);
    EXPECT_EQ(x.Status(), 500);
    EXPECT_EQ(x.Reply().Reason, "Server error");
    EXPECT_EQ(x.Header("Pragma"), "no-cache");
    EXPECT_NE(x.Body().find("Unrecognized Command"), std::string::npos) << x.Body();
    for (const char* echo : {"IMG", "img", "EVIL"})
      EXPECT_EQ(x.Body().find(echo), std::string::npos) << word << ": " << x.Body();
    EXPECT_EQ(x.Body().find('\0'), std::string::npos);
  }
  Server->LogQueue().Drain();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("<IMG SRC=X ONERROR=ALERT(1)>"), std::string::npos) << "the log keeps the word";
}

TEST_F(KVServerRoad, TheMessageUnitWritesTheErrorPageWhenItIsThere) {
  std::string name, message;
  bool withException = false;
  KVServerServices().ServeMessage = [&](TWebRequest&, const std::string& AName, const Exception* AException,
                                        const std::string&, const std::string& AMessage) {
    name = AName;
    message = AMessage;
    withException = AException != nullptr;
    return std::string("template page");
  };
  EXPECT_EQ(Get("/$/foo").Body(), "template page");
  EXPECT_EQ(name, "Error");
  EXPECT_EQ(message, "Unrecognized Command");
  EXPECT_TRUE(withException);
}

TEST_F(KVServerRoad, OnExceptionDecidesWhetherTheServerErrorReplyIsWritten) {
  for (const bool handle : {true, false}) {
    std::string seen;
    Controller->OnException = [&](TKVApplication*, Exception& E, bool& Handled) {
      seen = E.Message;
      Handled = handle;
    };
    const TExchange x = Get("/$/foo");
    EXPECT_EQ(seen, "Unrecognized Command");
    EXPECT_EQ(x.Status(), handle ? 200 : 500);
  }
}

// A render or a dispatch event that raises something that is not the framework's: OnException sees it, the browser
// gets the general server-error page, never the exception's own text.
TEST_F(KVServerRoad, AForeignExceptionReachesOnExceptionAndTheClientSeesAGeneralPage) {
  const auto foreign = [] { throw std::runtime_error("secret <internals>"); };
  enum TWhere { wRender, wBeforeDispatch, wAfterDispatch };
  for (const TWhere where : {wRender, wBeforeDispatch, wAfterDispatch}) {
    SCOPED_TRACE(static_cast<int>(where));
    std::vector<std::string> seen;
    Controller->OnException = [&](TKVApplication*, Exception& E, bool& Handled) {
      const auto* unexpected = dynamic_cast<EKVUnexpectedException*>(&E);
      seen.push_back(unexpected != nullptr ? unexpected->Detail() : E.Message);
      Handled = false;
    };
    gProbe.RenderFailure = where == wRender ? std::function<void()>(foreign) : nullptr;
    Controller->OnBeforeDispatch = [&](TObject*, TWebRequest&, TWebResponse&, bool&) {
      if (where == wBeforeDispatch) foreign();
    };
    Controller->OnAfterDispatch = [&](TObject*, TWebRequest&, TWebResponse&, bool&) {
      if (where == wAfterDispatch) foreign();
    };
    const std::string id = LiveSession()->AppID();
    const TExchange x = Send("POST", "/$/", CookiesOf(id), "KV_TrackID_=0&KV_FormName=Main");
    EXPECT_EQ(seen, std::vector<std::string>{"secret <internals>"});
    EXPECT_EQ(x.Status(), 500);
    EXPECT_NE(x.Body().find(RSUnexpectedError), std::string::npos) << x.Body();
    EXPECT_EQ(x.Body().find("secret"), std::string::npos) << x.Body();
    ExpectNothingHeld();
  }
  Controller->OnBeforeDispatch = nullptr;
  Controller->OnAfterDispatch = nullptr;
}

TEST_F(KVServerRoad, AStartWithoutAFormForTheDeviceShowsTheErrorPage) {
  gMainFormClass = nullptr;
  const TExchange x = Get("/$/");
  EXPECT_EQ(x.Status(), 200);
  EXPECT_NE(x.Body().find(RSDeviceNotSupported), std::string::npos);
  ExpectNothingHeld();
}

TEST_F(KVServerRoad, ARoadWhoseUnitIsMissingAnswersNotImplemented) {
  TComponent responder;
  Match = [&responder](const std::string&) { return TKVURLMatch{&responder, rkAppForm}; };
  KVServerServices().CreateFormInstance = nullptr;
  const TExchange x = Get("/shop");
  EXPECT_EQ(x.Status(), 501);
  EXPECT_NE(x.Body().find("application-form URL responders"), std::string::npos);
  EXPECT_EQ(x.Response->Expires, -1);  // no caching tail
  EXPECT_EQ(GSessions->Count(), 0);
}

// ---- caching tail -----------------------------------------------------------------------------------------------------

TEST_F(KVServerRoad, TheTailSetsExpiryAndMovesTheModificationTimeIntoItsHeader) {
  const std::string file = URLPathToFilePath(Controller->FilesDir(), "a.txt");
  FoundFiles.insert(file);
  const struct {
    const char* Target;
    int ServerPort;
    TDateTime Expires;
    bool LastModified;
    const char* Pragma;
  } cases[] = {
      {"/$/files/a.txt", 80, kDispatchNow + 120.0 / 1440, true, ""},
      {"/$/filesnc/a.txt", 80, kDispatchNow - 1, false, "no-cache"},
      // Over TLS the no-cache header is left out.
      {"/$/filesnc/a.txt", 8443, kDispatchNow - 1, false, ""},
  };
  Controller->SSLOptions()->Port = 8443;
  for (const auto& c : cases) {
    const TExchange x = Send("GET", c.Target, {}, {}, c.ServerPort);
    EXPECT_DOUBLE_EQ(x.Response->Expires, c.Expires) << c.Target;
    EXPECT_EQ(x.Response->LastModified, -1) << c.Target;
    EXPECT_EQ(!x.Header("Last-Modified").empty(), c.LastModified) << c.Target;
    EXPECT_EQ(x.Header("Pragma"), c.Pragma) << c.Target;
  }
  // A built-in file is cacheable, unless its status is not 200 (a 304 answer).
  EXPECT_DOUBLE_EQ(Get("/$/gfx/Tp.gif").Response->Expires, kDispatchNow + 120.0 / 1440);
  InternalStatus = 304;
  const TExchange unchanged = Get("/$/gfx/Tp.gif");
  EXPECT_DOUBLE_EQ(unchanged.Response->Expires, kDispatchNow - 1);
  EXPECT_EQ(unchanged.Header("Pragma"), "no-cache");
}

TEST_F(KVServerRoad, TheLastModifiedHeaderIsTheInternetDateOfTheFileTime) {
  const std::string file = URLPathToFilePath(Controller->FilesDir(), "a.txt");
  FoundFiles.insert(file);
  EXPECT_EQ(Get("/$/files/a.txt").Header("Last-Modified"), TKVServer::DateTimeToInternetStr(kDispatchNow - 1, true));
}

TEST_F(KVServerRoad, AContentStreamIsRewoundAndMeasured) {
  InternalStream = true;
  const TExchange x = Get("/$/gfx/Tp.gif");
  EXPECT_EQ(x.Body(), "abcdef");
  EXPECT_EQ(x.Response->ContentLength(), 6);
  EXPECT_EQ(x.Response->ContentStream()->Position(), 0);
}

// ---- dispatch events, compression and log notifications ----------------------------------------------------------------

TEST_F(KVServerRoad, BeforeDispatchCanAnswerAloneAndAfterDispatchStillRuns) {
  int after = 0;
  Controller->OnBeforeDispatch = [](TObject*, TWebRequest&, TWebResponse& AResponse, bool& Handled) {
    AResponse.Content = "early";
    Handled = true;
  };
  Controller->OnAfterDispatch = [&after](TObject*, TWebRequest&, TWebResponse&, bool&) { ++after; };
  EXPECT_EQ(Get("/$/").Body(), "early");
  EXPECT_EQ(Trace, std::vector<std::string>{});
  EXPECT_EQ(after, 1);
}

TEST_F(KVServerRoad, CompressionSkipsRepliesMarkedAsUncompressed) {
  int compressed = 0;
  KVServerControllerServices().CreateCompressor = [&compressed](TKVCompressionLevel) {
    return std::make_unique<TRecordingCompressor>(compressed);
  };
  Controller->Compression()->SetEnabled(true);
  Get("/$/ping");
  EXPECT_EQ(compressed, 1);
  const TExchange start = Get("/$/");  // a start marks its reply to leave uncompressed
  EXPECT_EQ(compressed, 1);
  EXPECT_TRUE(start.Response->NoCompression);
  EXPECT_EQ(start.Response->CustomHeaders.IndexOf("no-compression"), -1) << "no marker among the headers";
  Controller->Compression()->SetEnabled(false);
}

TEST_F(KVServerRoad, LogNotificationsWaitForTheGUIAndArriveInOrder) {
  std::vector<std::string> lines;
  std::vector<int> counts;
  GLogProcedure = [&lines](const std::string& AMsg, bool ADetailed) {
    EXPECT_TRUE(ADetailed);
    lines.push_back(AMsg);
  };
  GLogBytesProcedure = [&counts](int ABytes) { counts.push_back(ABytes); };
  Get("/$/foo");
  EXPECT_EQ(Server->LogQueue().Count(), 0u);  // nothing is posted before the GUI is active

  Controller->MakeGUIActive();
  const TExchange x = Get("/$/foo");
  Server->LogQueue().Drain();
  EXPECT_EQ(lines, (std::vector<std::string>{"Unrecognized Command: FOO:", ""}));
  EXPECT_EQ(counts, (std::vector<int>{0, static_cast<int>(x.Body().size())}));

  // Without a line receiver nothing is delivered, byte counts neither.
  GLogProcedure = nullptr;
  counts.clear();
  Get("/$/ping");
  Server->LogQueue().Drain();
  EXPECT_EQ(counts, std::vector<int>{});
}

// ---- authentication ------------------------------------------------------------------------------------------------------

class KVServerRoadAuth : public KVServerRoad {
 protected:
  void SetUp() override {
    KVServerRoad::SetUp();
    Controller->Auther = &Auther;
    Controller->SetAppName("My App");
    GMimeDecoder = [](const std::string& AText) {
      return AText == "dTpw" ? std::string("u:p") : AText == "dTp4" ? std::string("u:x") : std::string();
    };
    KVServerServices().CheckUser = [](TComponent*, const std::string& AUser, const std::string& APass) {
      return AUser == "u" && APass == "p";
    };
  }
  void TearDown() override {
    Controller->Auther = nullptr;
    KVServerRoad::TearDown();
  }
  static void ExpectAuthFailed(const TExchange& x) {
    EXPECT_EQ(x.Status(), 401);
    EXPECT_EQ(x.Body(), "<html><body><b>Authentication Failed.</b></body></html>");
    EXPECT_EQ(x.Header("WWW-Authenticate"), "Basic realm=\"MyApp\"");
  }
  TComponent Auther;
};

TEST_F(KVServerRoadAuth, AWebServerExtensionAsksForCredentialsBeforeAnythingElse) {
  GAppType = atISAPI;
  ExpectAuthFailed(Get("/$/ping"));
  EXPECT_EQ(Get("/$/ping", {{"Authorization", "Basic dTpw"}}).Status(), 200);
}

TEST_F(KVServerRoadAuth, CredentialsAreCheckedBeforeASessionStarts) {
  Controller->AuthBeforeNewSession = true;
  ExpectAuthFailed(Get("/$/"));
  ExpectAuthFailed(Get("/$/", {{"Authorization", "Basic dTp4"}}));
  EXPECT_EQ(Trace, std::vector<std::string>{});
  Get("/$/", {{"Authorization", "Basic dTpw"}});
  EXPECT_EQ(Trace, (std::vector<std::string>{"start:"}));
}

TEST_F(KVServerRoadAuth, WithoutACheckerAnAssignedAuthenticatorRefusesEveryone) {
  Controller->AuthBeforeNewSession = true;
  KVServerServices().CheckUser = nullptr;
  ExpectAuthFailed(Get("/$/", {{"Authorization", "Basic dTpw"}}));
}

// Guessing passwords: after the allowed failures an address is answered 429 with Retry-After at once, without the
// authenticator being asked (nothing waits, so no thread is held), while the real user at another address signs in.
TEST_F(KVServerRoadAuth, FailedChecksLockTheAddressOutWhileTheRightPasswordPassesElsewhere) {
  Controller->AuthBeforeNewSession = true;
  Controller->MaxFailedSignIns = 3;
  int checks = 0;
  KVServerServices().CheckUser = [&checks](TComponent*, const std::string& AUser, const std::string& APass) {
    ++checks;
    return AUser == "u" && APass == "p";
  };
  const auto from = [this](const char* APeer, const char* ACredentials) {
    return Dispatch(*Server, BrowserRequest("GET", "/$/", {{"Authorization", ACredentials}}, {}, kChromeAgent, APeer));
  };
  for (int i = 0; i < 3; ++i) ExpectAuthFailed(from(kPeer, "Basic dTp4"));
  for (int i = 0; i < 20; ++i) {
    const TExchange x = from(kPeer, "Basic dTp4");
    EXPECT_EQ(x.Status(), 429);
    EXPECT_EQ(x.Header("Retry-After"), "60");
    EXPECT_NE(x.Body().find("Too many"), std::string::npos) << x.Body();
  }
  EXPECT_EQ(from(kPeer, "Basic dTpw").Status(), 429) << "the guessing address is locked out for the right password too";
  EXPECT_EQ(checks, 3) << "no check ran for a locked-out address";
  EXPECT_EQ(Trace, std::vector<std::string>{});
  const TExchange user = from("10.0.0.8", "Basic dTpw");
  EXPECT_EQ(user.Status(), 200);
  EXPECT_EQ(Trace, (std::vector<std::string>{"start:"}));
}

TEST_F(KVServerRoadAuth, AStopWithWrongCredentialsEndsTheSession) {
  const std::string id = LiveSession()->AppID();
  THTTPHeaders headers = CookiesOf(id);
  headers.push_back({"Authorization", "Basic dTp4"});
  ExpectAuthFailed(Get("/$/stop/" + id + "?" + Proof(id).substr(1), headers));
  EXPECT_EQ(GSessions->LookUp(id), nullptr);
  ExpectNothingHeld();
}

// A page load the user asked for switches the live session to an application form that needs credentials (the
// session's own form needs none): the new form's page goes out only to a request whose credentials pass; the others
// get the 401 reply and nothing of it.
TEST_F(KVServerRoadAuth, ANavigationToAFormThatNeedsCredentialsShowsItOnlyWithPassingOnes) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/shop/" ? TKVURLMatch{&responder, rkAppForm} : TKVURLMatch{};
  };
  KVServerServices().RequestAuth = [](TKVBaseForm* AForm, TWebRequest&) {
    return dynamic_cast<TProbeForm*>(AForm) != nullptr;
  };
  const struct {
    const char* Credentials;
    int Status;
  } cases[] = {{"", 401}, {"Basic dTp4", 401}, {"Basic dTpw", 200}};
  for (const auto& c : cases) {
    const std::string id = LiveSession()->AppID();
    THTTPHeaders headers = CookiesOf(id);
    headers.insert(headers.end(), kTypedAddress.begin(), kTypedAddress.end());
    if (*c.Credentials != '\0') headers.push_back({"Authorization", c.Credentials});
    const TExchange x = Get("/shop/", headers);
    EXPECT_EQ(x.Status(), c.Status) << c.Credentials;
    EXPECT_EQ(x.Body() == "page", c.Status == 200) << c.Credentials << ": " << x.Body();
    EXPECT_EQ(dynamic_cast<TProbeForm*>(GSessions->LookUp(id)->GetActiveForm()) != nullptr, true) << c.Credentials;
  }
  ExpectNothingHeld();
}

// An authenticator whose session keeps the password on request.
class TKeepingAuther : public TKVAuther {
 public:
  KV_CLASS(TKeepingAuther, TKVAuther)
  bool Check(const std::string&, const std::string&) override { return false; }
};

// Every road that works with the browser's live session, with no credentials, wrong ones and right ones, with the
// check before sessions are looked up or not: the session authenticated as "u" changes its user only on a road whose
// check passed, and keeps the password only when the authenticator asks for it. Roads that check nothing for an
// authenticated session record nothing.
TEST_F(KVServerRoadAuth, CredentialsReachTheSessionOnlyAfterAPassedCheckOnEveryRoad) {
  GMimeDecoder = [](const std::string& AText) {
    return AText == "right" ? std::string("admin:pw") : AText == "wrong" ? std::string("admin:x") : std::string();
  };
  KVServerServices().CheckUser = [](TComponent*, const std::string& AUser, const std::string& APass) {
    return (AUser == "u" && APass == "p") || (AUser == "admin" && APass == "pw");
  };
  KVServerServices().ServeContentFile = [](TKVApplication*, TWebRequest&, const std::string&, const std::string&,
                                           const std::string&, const std::string& APath, TWebResponse& AResponse) {
    if (APath != "/page.html") return false;
    AResponse.Content = "content";
    return true;
  };
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/raw" ? TKVURLMatch{&responder, rkRaw} : TKVURLMatch{};
  };
  KVServerControllerServices().ResponderRequest = [](TComponent*, TKVApplication*, TWebRequest&, TWebResponse& AResponse) {
    AResponse.Content = "raw";
    return true;
  };
  TOwned<TKeepingAuther> keeping(TComponent::Create<TKeepingAuther>());
  keeping->KeepPassword = true;
  // The table sends many wrong credentials from one address: the sign-in lock-out would answer the later right ones.
  Controller->MaxFailedSignIns = 0;
  const std::string form = "KV_TrackID_=0&KV_FormName=Main";
  const struct {
    const char* Road;
    const char* Method;
    std::string Target;  // "{id}" stands for the session's id, "{proof}" for its proof field
    std::string Body;
    bool Checks;                    // the road checks the credentials of an authenticated session
    bool ChecksBeforeSession;       // it does with the check before sessions
    bool GoneWithoutTheRightOnes;   // a failed check ends the session on this road
  } roads[] = {
      {"content page", "GET", "/page.html", "", false, true, false},
      {"missing page (404)", "GET", "/missing.html", "", false, true, false},
      {"static file", "GET", "/picture.png", "", false, true, false},
      {"raw responder", "GET", "/raw", "", true, true, false},
      {"page view", "GET", "/$/", "", false, false, false},
      {"submit", "POST", "/$/", form + "{proof}", true, true, false},
      {"callback", "POST", "/$/callback", "callback=Main.Go{proof}", false, false, false},
      {"update", "POST", "/$/update", form + "{proof}", false, false, false},
      {"upload", "POST", "/$/upload", form + "{proof}", true, true, true},
      {"size report", "GET", "/$/resize?KV_SessionID_={id}&KV_TrackID_=1&KV_width=640&KV_height=480{proof}", "",
       false, false, false},
      {"start", "GET", "/$/start", "", true, true, false},
  };
  const struct {
    const char* Name;
    const char* Authorization;
    bool Passes;
  } credentials[] = {{"none", "", false}, {"wrong", "Basic wrong", false}, {"right", "Basic right", true}};
  for (const bool before : {false, true}) {
    Controller->AuthBeforeNewSession = before;
    for (const bool keepPassword : {false, true}) {
      Controller->Auther = keepPassword ? static_cast<TComponent*>(keeping.get()) : &Auther;
      for (const auto& road : roads) {
        for (const auto& given : credentials) {
          TKVApplication* session = LiveSession(&TProbeForm::StaticClass());
          session->Authenticated = true;
          session->SetUserNameAndPassword("u", keepPassword ? "p" : "");
          session->RegisterCallBack("Main.Go", [](TStringList&) {});
          const std::string id = session->AppID();
          const std::string proof = Proof(id);
          const std::string target = KVStringReplace(KVStringReplace(road.Target, "{id}", id), "{proof}", proof);
          const std::string body = KVStringReplace(road.Body, "{proof}", proof);
          THTTPHeaders headers = CookiesOf(id);
          if (*given.Authorization != '\0') headers.push_back({"Authorization", given.Authorization});
          Send(road.Method, target, headers, body);
          const std::string what = std::string(road.Road) + ", credentials " + given.Name +
                                   (before ? ", checked before sessions" : "") +
                                   (keepPassword ? ", password kept" : "");
          const bool recorded = given.Passes && (road.Checks || (before && road.ChecksBeforeSession));
          TKVApplication* after = GSessions->LookUp(id);
          if (road.GoneWithoutTheRightOnes && !given.Passes) {
            EXPECT_EQ(after, nullptr) << what;
          } else {
            ASSERT_EQ(after, session) << what;
            EXPECT_EQ(after->UserName(), recorded ? "admin" : "u") << what;
            EXPECT_EQ(after->Password(), !keepPassword ? "" : recorded ? "pw" : "p") << what;
            EXPECT_TRUE(after->Authenticated) << what;
          }
          ExpectNothingHeld();
          GSessions->Clear();
        }
      }
    }
  }
  Controller->Auther = &Auther;
}

// No form answers for a raw responder or a file: the authenticator's policy says whether they are protected. A raw
// responder is checked on every request; static and content files only with the check before sessions (without it
// they are served like any file, as a start's check has not run yet).
TEST_F(KVServerRoadAuth, ThePolicyDecidesWhetherRespondersAndFilesNeedCredentials) {
  TComponent responder;
  Match = [&responder](const std::string& APath) {
    return APath == "/raw" ? TKVURLMatch{&responder, rkRaw} : TKVURLMatch{};
  };
  KVServerControllerServices().ResponderRequest = [](TComponent*, TKVApplication*, TWebRequest&, TWebResponse& AResponse) {
    AResponse.Content = "raw";
    return true;
  };
  KVServerServices().ServeContentFile = [](TKVApplication*, TWebRequest&, const std::string&, const std::string&,
                                           const std::string&, const std::string&, TWebResponse& AResponse) {
    AResponse.Content = "content";
    return true;
  };
  KVServerServices().ServeStaticFile = [](const std::string&, TWebRequest&, TWebResponse& AResponse) {
    AResponse.Content = "static";
    return true;
  };
  TOwned<TKeepingAuther> auther(TComponent::Create<TKeepingAuther>());
  Controller->Auther = auther.get();
  const struct {
    const char* Target;
    const char* Answer;
    bool CheckedAfterTheSession;  // checked also without the check before sessions
  } roads[] = {{"/raw", "raw", true}, {"/page.html", "content", false}, {"/picture.png", "static", false}};
  for (const TAutherPolicy policy : {apRestrictAll, apRestrictNone}) {
    auther->AutherPolicy = policy;
    for (const bool before : {false, true}) {
      Controller->AuthBeforeNewSession = before;
      for (const auto& road : roads) {
        const std::string what = std::string(road.Target) + (policy == apRestrictAll ? ", all restricted" : ", none") +
                                 (before ? ", checked before sessions" : "");
        const bool protectedRoad = policy == apRestrictAll && (before || road.CheckedAfterTheSession);
        const TExchange bare = Get(road.Target);
        if (protectedRoad) {
          ExpectAuthFailed(bare);
        } else {
          EXPECT_EQ(bare.Body(), road.Answer) << what;
        }
        EXPECT_EQ(Get(road.Target, {{"Authorization", "Basic dTpw"}}).Body(), road.Answer) << what;
        if (protectedRoad) ExpectAuthFailed(Get(road.Target, {{"Authorization", "Basic dTp4"}}));
        ExpectNothingHeld();
      }
    }
  }
  Controller->Auther = &Auther;
}

}  // namespace
}  // namespace korvella::test
