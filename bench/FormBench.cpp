// Page forms: the whole page of a form with 20 controls (10 texts, 9 edits, a button), and a complete submit of that
// form through the dispatcher on the in-memory request pair (the request parsed, the session found and locked, the
// values applied, the button run, the page rendered). Every reply counted is checked (status 200, the page's form,
// the greeting the submit set); the counter "wrong" says how many were not right.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVControl.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr const char* kChrome =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
constexpr int kEdits = 9;
constexpr int kTexts = 10;

thread_local TKVApplication* tSession = nullptr;

class TBenchEdit : public TKVControl {
 public:
  KV_CLASS(TBenchEdit, TKVControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "text");
    tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
    return tag;
  }
  void SetValue(const std::string& AValue) override {
    inherited::SetValue(AValue);
    SetText(AValue);
  }
};

class TBenchText : public TKVCustomControl {
 public:
  KV_CLASS(TBenchText, TKVCustomControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
    tag->Contents().AddText(TextToHTML(Text(), true, false));
    return tag;
  }
};

class TBenchButton : public TKVControl {
 public:
  KV_CLASS(TBenchButton, TKVControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "submit");
    tag->AddStringParam("value", "Go");
    return tag;
  }
  void SetValue(const std::string&) override {}
  void Submit(const std::string& AParam) override;
};

// A form of 20 controls made in code (it needs no form resource).
class TBenchForm : public TKVAppForm {
 public:
  KV_CLASS(TBenchForm, TKVAppForm)
  TClass EndFormClassType() const override { return ClassType(); }
  TBenchText* Greeting = nullptr;
  TBenchEdit* First = nullptr;

 protected:
  void InitControl() override {
    inherited::InitControl();
    SetName("BenchForm");
    SetBounds(0, 0, 800, 600);
    for (int i = 0; i < kTexts; ++i) {
      TBenchText* text = Add<TBenchText>("Text" + IntToStr(i), 10, 10 + i * 25);
      text->SetText("Label number " + IntToStr(i));
      if (i == 0) Greeting = text;
    }
    for (int i = 0; i < kEdits; ++i) {
      TBenchEdit* edit = Add<TBenchEdit>("Edit" + IntToStr(i), 200, 10 + i * 25);
      edit->SetText("value " + IntToStr(i));
      if (i == 0) First = edit;
    }
    Add<TBenchButton>("Go", 200, 300);
  }

 private:
  template <class T>
  T* Add(const std::string& AName, int ALeft, int ATop) {
    T* control = TComponent::Create<T>(this);
    control->SetName(AName);
    control->SetParent(this);
    control->SetBounds(ALeft, ATop, 150, 20);
    return control;
  }
};

void TBenchButton::Submit(const std::string& AParam) {
  inherited::Submit(AParam);
  auto* form = static_cast<TBenchForm*>(Owner());
  form->Greeting->SetText("Hello, " + form->First->Text());
}

// The runtime with a controller, a dispatcher and the bench form as the main form.
class TRuntime {
 public:
  TRuntime() {
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tSession = ASession; };
    GGetWebApplicationThreadVar = [] { return tSession; };
    GAppType = atStandAlone;
    GServerType = stApplication;
    InitializeKVGlobal();
    InitializeKVApplication();
    InitializeKVServer();
    InitializeKVAppForm();
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Server = TComponent::Create<TKVServer>();
    TKVAppForm::SetAsMainForm(&TBenchForm::StaticClass());
  }
  ~TRuntime() {
    Server.reset();
    Controller.reset();
    FinalizeKVAppForm();
    FinalizeKVServer();
    FinalizeKVApplication();
    FinalizeKVGlobal();
  }

  std::unique_ptr<TMemoryWebResponse> Send(const std::string& AMethod, const std::string& ATarget,
                                           const std::string& ACookies, const std::string& ABody,
                                           std::unique_ptr<TMemoryWebRequest>& VRequest) {
    TWebRequestInfo info;
    info.Method = AMethod;
    info.Target = ATarget;
    info.Headers = {{"User-Agent", kChrome}, {"Cookie", ACookies}};
    if (AMethod == "POST") info.Headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    info.Content = ABody;
    info.RemoteAddr = "10.0.0.7";
    VRequest = std::make_unique<TMemoryWebRequest>(std::move(info));
    auto response = std::make_unique<TMemoryWebResponse>(*VRequest);
    Server->HandleRequest(*VRequest, *response);
    if (!response->Sent()) response->SendResponse();
    return response;
  }

  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVServer> Server;
};

// The whole page of the form, rendered again and again for one session.
void BM_PageOf20Controls(benchmark::State& AState) {
  TRuntime runtime;
  TOwned<TKVApplication> session(TKVApplication::Create({brChrome, brsNone}, kChrome, "10.0.0.7", "", "", "", nullptr, "/$"));
  tSession = session.get();
  TKVBaseForm* form = TKVBaseForm::CreateForm(&TBenchForm::StaticClass(), session.get());
  form->Show();
  int wrong = 0;
  std::size_t bytes = 0;
  for (auto _ : AState) {
    TKVRenderStream stream;
    form->GenerateForm(&stream);
    const std::string page = stream.Extract();
    bytes = page.size();
    if (page.find("name=\"SubmitForm\"") == std::string::npos || page.find("EDIT8") == std::string::npos) ++wrong;
  }
  tSession = nullptr;
  AState.counters["wrong"] = wrong;
  AState.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageOf20Controls)->Unit(benchmark::kMicrosecond);

// A submit of the form through the dispatcher: parse, execute, render.
void BM_CompleteSubmit(benchmark::State& AState) {
  TRuntime runtime;
  std::unique_ptr<TMemoryWebRequest> request;
  // The start and the size probe's post.
  std::unique_ptr<TMemoryWebResponse> start = runtime.Send("GET", "/", "", "", request);
  // The cookies of the start, sent back as a browser does.
  std::string id;
  std::string cookies = "KV_CookieCheck_=Enabled";
  for (const std::string& line : start->Captured().HeaderValues("Set-Cookie")) {
    const std::string pair = line.substr(0, line.find(';'));
    if (pair.starts_with("KV_CookieCheck_")) continue;
    cookies += "; " + pair;
    if (pair.starts_with("KV_CustomTrackID=")) id = pair.substr(17);
  }
  runtime.Send("POST", "/", cookies, "KV_width=800&KV_height=600&KV_SessionID_=" + id + "&KV_TrackID_=0", request);
  std::uint32_t track = 1;
  int wrong = 0;
  for (auto _ : AState) {
    const std::string body = "EDIT0=Ada&EDIT1=x&EDIT2=y&KV_Action=GO&KV_ActionParam=&KV_FormName=BenchForm&KV_TrackID_=" +
                             std::to_string(track);
    std::unique_ptr<TMemoryWebResponse> reply = runtime.Send("POST", "/$", cookies, body, request);
    const std::string& page = reply->Captured().Body;
    if (reply->Captured().StatusCode != 200 || page.find("Hello, Ada") == std::string::npos ||
        page.find("name=\"SubmitForm\"") == std::string::npos) {
      ++wrong;
    }
    ++track;
  }
  AState.counters["wrong"] = wrong;
}
BENCHMARK(BM_CompleteSubmit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
