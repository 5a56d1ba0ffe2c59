// The test recorder and test sessions (see KVTestFramework.h).
#include "Lib/server/KVTestFramework.h"

#include <cstdio>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The messages below go through Format, which fills each "%s" (and the "%d" of kStep) from its
// arguments in order.
constexpr std::string_view kNotInitialized = "KV application not properly initialized.";
constexpr std::string_view kBadUnitName = "\"%s\" cannot name a test: it is no C++ identifier.";
constexpr std::string_view kWrongForm = "The active form is %s, not %s: the session no longer follows the recording.";
constexpr std::string_view kNoComponent = "%s has no component named \"%s\".";
constexpr std::string_view kNotInput = "%s.%s takes no value: it is no editable input control.";
constexpr std::string_view kNotSubmit = "%s.%s cannot submit.";
constexpr std::string_view kNoCallBack =
    "%s has no callback \"%s\": no control of its rendered page registered it; the session no longer follows the "
    "recording.";
constexpr std::string_view kNotReplayedUpload =
    "%s.%s took the file \"%s\" in the recording, which kept only its name: the upload cannot be replayed.";
// Refuse wraps a step's message in this, so the third failing step reads "Step 3: ..." followed by
// that message.
constexpr std::string_view kStep = "Step %d: %s";
constexpr std::string_view kNoForm = "The test session has no active form.";
// The client address a test session is created with, in place of a browser's.
constexpr std::string_view kTestAddress = "127.0.0.1";

// The generated test, around the recorded lines (each indented by four blanks). "%s" stands for the unit name.
constexpr std::string_view kUnitHead =
    "// %s: replays a session recorded by the Korvella test recorder, without a browser.\n"
    "#include <gtest/gtest.h>\n"
    "\n"
    "#include \"Lib/server/KVTestFramework.h\"\n"
    "#include \"host/KVStart.h\"\n"
    "// add form headers here\n"
    "\n"
    "class %s : public ::testing::Test {\n"
    " protected:\n"
    "  void SetUp() override {\n"
    "    // Setup\n"
    "    Host.Start();\n"
    "  }\n"
    "  void TearDown() override {\n"
    "    // Clean up\n"
    "    Host.Stop();\n"
    "  }\n"
    "  static korvella::TKVStartOptions HostOptions() {\n"
    "    korvella::TKVStartOptions options;\n"
    "    options.Port = 0;  // an ephemeral loopback port: no browser comes\n"
    "    return options;\n"
    "  }\n"
    "  korvella::TKVStart Host{HostOptions()};\n"
    "};\n"
    "\n"
    "TEST_F(%s, Test) {\n"
    "  {\n"
    "    std::unique_ptr<korvella::TKVTestApplication> session = korvella::NewSession();\n";
// Closes the inner block opened in kUnitHead and then the TEST_F body; the session's holder is
// freed at the inner brace, so the session ends before TearDown stops the host.
constexpr std::string_view kUnitTail =
    "  }\n"
    "}\n";

// Accepts ASCII letters, digits and "_" only, with no leading digit: "LoginTest" and "_t2" pass,
// "2nd", "my-test" and "" fail.
bool IsIdentifier(std::string_view AName) {
  if (AName.empty() || (AName.front() >= '0' && AName.front() <= '9')) return false;
  for (const char c : AName)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The session answers a callback while the scope lasts.
class TCallBackScope {
 public:
  // The destructor clears the flag again even when the callback throws, so a failed step never
  // leaves the session answering callbacks.
  explicit TCallBackScope(TKVApplication& ASession) : FSession(ASession) { FSession.IsCallBack = true; }
  ~TCallBackScope() { FSession.IsCallBack = false; }
  TCallBackScope(const TCallBackScope&) = delete;
  TCallBackScope& operator=(const TCallBackScope&) = delete;

 private:
  TKVApplication& FSession;
};

// Depth-first and case-insensitive: each child is searched through before its next sibling, so a
// match nested under an earlier child wins over a later direct child of the same name.
TComponent* FindOwned(TComponent* AOwner, const std::string& AName) {
  for (int i = 0; i < AOwner->ComponentCount(); ++i) {
    TComponent* child = AOwner->Components(i);
    if (SameText(child->Name(), AName)) return child;
    if (TComponent* inner = FindOwned(child, AName)) return inner;
  }
  return nullptr;
}

}  // namespace

// ---- the recorder -------------------------------------------------------------------------------------------------

std::string CppStringLiteral(std::string_view AText) {
  std::string literal = "\"";
  char previous = '\0';
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    // "??" followed by one of nine characters is a trigraph to older compilers: the second "?" is escaped.
    const bool escaped = c == '"' || c == '\\' || (c == '?' && previous == '?');
    previous = c;
    if (escaped) {
      literal += '\\';
      literal += c;
    } else if (c == '\n') {
      literal += "\\n";
    } else if (byte >= 0x20 && byte < 0x7F) {
      literal += c;
    } else {
      // Three octal digits always end the escape, whatever follows; UTF-8 bytes come out as the same bytes.
      char escape[5];
      // One backslash, three octal digits and the terminator fill the five bytes; e.g. byte 0xC3
      // becomes "\303" and a tab becomes "\011".
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    }
  }
  return literal + "\"";
}

void TKVTestFramework::SubmitForm(TKVBaseForm* AForm, TComponent* ASubmitControl, const std::string& AParameter) {
  IKVSubmitControl* submit = SubmitInterface(ASubmitControl);
  // An absent form or control is named by an empty string in the message rather than dereferenced.
  if (submit == nullptr)
    throw Exception(Format(kNotSubmit, AForm != nullptr ? AForm->ClassName() : std::string(),
                           ASubmitControl != nullptr ? ASubmitControl->Name() : std::string()));
  // A submit control without a submit procedure does nothing and raises nothing.
  if (TKVSubmitProc proc = submit->getSubmitProc()) proc(AParameter);
}

void TKVTestFramework::RecordValueSet(const std::string& AFormClass, const std::string& AControlName,
                                      const std::string& AValue) {
  // The atomic flag is read before any literal is built, so nothing is formatted while recording
  // is off.
  if (!FRecording) return;
  Append("session->SetValue(" + CppStringLiteral(AFormClass) + ", " + CppStringLiteral(AControlName) + ", " +
         CppStringLiteral(AValue) + ");");
}

void TKVTestFramework::RecordFormSubmit(const std::string& AFormClass, const std::string& AComponentName,
                                        const std::string& AParameter) {
  if (!FRecording) return;
  Append("session->Submit(" + CppStringLiteral(AFormClass) + ", " + CppStringLiteral(AComponentName) + ", " +
         CppStringLiteral(AParameter) + ");");
}

void TKVTestFramework::RecordCallBack(const std::string& AFormClass, const std::string& ACallBack,
                                      const TCallBackParams& AParams) {
  if (!FRecording) return;
  std::string params;
  for (const auto& [name, value] : AParams)
    params += (params.empty() ? "{" : ", {") + CppStringLiteral(name) + ", " + CppStringLiteral(value) + "}";
  Append("session->CallBack(" + CppStringLiteral(AFormClass) + ", " + CppStringLiteral(ACallBack) + ", {" + params +
         "});");
}

void TKVTestFramework::RecordUpload(const std::string& AFormClass, const std::string& AControlName,
                                    const std::string& AFileName) {
  if (!FRecording) return;
  Append("session->Upload(" + CppStringLiteral(AFormClass) + ", " + CppStringLiteral(AControlName) + ", " +
         CppStringLiteral(AFileName) + ");");
}

void TKVTestFramework::Append(std::string ALine) {
  std::lock_guard lock(FLock);
  FLines.push_back(std::move(ALine));
}

void TKVTestFramework::ClearRecording() {
  std::lock_guard lock(FLock);
  FLines.clear();
}

// Returns a copy, so GenereateTestUnit formats the unit without holding FLock while request
// threads keep appending.
std::vector<std::string> TKVTestFramework::Lines() const {
  std::lock_guard lock(FLock);
  return FLines;
}

std::string TKVTestFramework::GenereateTestUnit(const std::string& AUnitName) const {
  if (!IsIdentifier(AUnitName)) throw Exception(Format(kBadUnitName, AUnitName));
  // kUnitHead holds three "%s": the header comment, the fixture class and TEST_F's first argument.
  std::string unit = Format(kUnitHead, AUnitName, AUnitName, AUnitName);
  // Four blanks place each recorded call inside the inner block that holds the session variable.
  for (const std::string& line : Lines()) unit += "    " + line + "\n";
  return unit + std::string(kUnitTail);
}

// ---- test sessions ------------------------------------------------------------------------------------------------

TKVTestApplication::TKVTestApplication(TKVApplication* ASession) : FSession(ASession) {}

TKVTestApplication::~TKVTestApplication() {
  // The ID is read first so that Terminate can name the session after it has been uninitialized
  // and unlocked, the reverse of the order NewSession sets it up in.
  const std::string id = FSession->AppID();
  FSession->UnInitialize();
  if (GSetWebApplicationThreadVar) GSetWebApplicationThreadVar(nullptr);
  FSession->Unlock();
  GSessions->Terminate(id);
}

TKVBaseForm* TKVTestApplication::ActiveForm() const {
  TKVBaseForm* form = FSession->GetActiveForm();
  if (form == nullptr) Refuse(std::string(kNoForm));
  return form;
}

void TKVTestApplication::Refuse(const std::string& AWhy) const {
  // Outside any step (e.g. ActiveForm called right after NewSession) the message stands bare.
  if (FStep == 0) throw Exception(AWhy);
  throw Exception(Format(kStep, {FStep, AWhy}));
}

TKVBaseForm* TKVTestApplication::ActiveFormOf(const std::string& AFormClass) const {
  TKVBaseForm* form = ActiveForm();
  // SameText ignores case, so a recorded "tloginform" matches the class TLoginForm.
  if (!SameText(form->ClassName(), AFormClass)) Refuse(Format(kWrongForm, form->ClassName(), AFormClass));
  return form;
}

TComponent* TKVTestApplication::Component(const std::string& AFormClass, const std::string& AName) const {
  TComponent* component = FindOwned(ActiveFormOf(AFormClass), AName);
  if (component == nullptr) Refuse(Format(kNoComponent, AFormClass, AName));
  return component;
}

void TKVTestApplication::SetValue(const std::string& AFormClass, const std::string& AControlName,
                                  const std::string& AValue) {
  Step();
  TComponent* control = Component(AFormClass, AControlName);
  IKVInputControl* input = InputInterface(control);
  // Refuse never returns, so input is dereferenced only when it is an editable input control.
  if (input == nullptr || !input->get_Editable()) Refuse(Format(kNotInput, AFormClass, AControlName));
  input->SetValue(AValue);
  // As submit processing records the values it hands out.
  if (GTestFramework && GTestFramework->IsRecording())
    GTestFramework->RecordValueSet(ActiveForm()->ClassName(), control->Name(), AValue);
}

void TKVTestApplication::Submit(const std::string& AFormClass, const std::string& AComponentName,
                                const std::string& AParameter) {
  Step();
  TComponent* component = Component(AFormClass, AComponentName);
  if (SubmitInterface(component) == nullptr) Refuse(Format(kNotSubmit, AFormClass, AComponentName));
  const auto* html = dynamic_cast<const IKVBaseHTMLComponent*>(component);
  TStringList fields;
  // A component with an HTML name is named by it, as the browser would post it; any other by its
  // component name.
  fields.Add(std::string(ActionField) + "=" + (html != nullptr ? html->get_HTMLName() : component->Name()));
  fields.Add(std::string(ActionParamField) + "=" + AParameter);
  Execute(fields);
}

void TKVTestApplication::CallBack(const std::string& AFormClass, const std::string& ACallBack,
                                  const std::vector<std::pair<std::string, std::string>>& AParams) {
  Step();
  const std::string formName = ActiveFormOf(AFormClass)->Name();
  // The callback is looked up before anything runs, so an unknown one fails the step without
  // touching the form.
  if (FSession->CallBacks().Find(ACallBack) == nullptr) Refuse(Format(kNoCallBack, AFormClass, ACallBack));
  TStringList fields;
  for (const auto& [name, value] : AParams) fields.Add(name + "=" + value);
  fields.Add(std::string(CallbackQueryKey) + "=" + ACallBack);
  bool sameForm = false;
  {
    // As the server runs a callback request: its reply starts empty, and the form answers with its update.
    const TCallBackScope callback(*FSession);
    FSession->CallBackResponse()->Initialize();
    FSession->ExecuteActiveForm(fields);
    const TKVBaseForm* form = FSession->GetActiveForm();
    // sameForm compares form names from before and after: a terminated session, no active form or
    // another active form all lead to a full page below instead of an update.
    sameForm = !FSession->Terminated && form != nullptr && form->Name() == formName;
    if (sameForm) FSession->GenerateActiveForm(nullptr);
  }
  // Otherwise the browser loads the page of the form the callback showed.
  if (!sameForm) RenderPage();
}

void TKVTestApplication::Upload(const std::string& AFormClass, const std::string& AControlName,
                                const std::string& AFileName) {
  Step();
  // Called only for its checks, so a wrong form or missing control is reported as that rather than
  // as the upload message.
  Component(AFormClass, AControlName);
  Refuse(Format(kNotReplayedUpload, AFormClass, AControlName, AFileName));
}

void TKVTestApplication::Post(const std::vector<std::pair<std::string, std::string>>& AFields) {
  Step();
  TStringList fields;
  for (const auto& [name, value] : AFields) fields.Add(name + "=" + value);
  Execute(fields);
}

void TKVTestApplication::Execute(const TStringList& AFields) {
  // A submit that follows a callback must not run in callback mode.
  FSession->IsCallBack = false;
  FSession->ExecuteActiveForm(AFields);
  RenderPage();
}

void TKVTestApplication::RenderPage() {
  if (FSession->Terminated || !FSession->RedirectURL.empty()) return;
  FSession->IsCallBack = false;
  // The stream is local and dropped at the end of the method: only the rendering's effects on the
  // session are kept.
  TKVRenderStream page;
  FSession->GenerateActiveForm(&page);
}

std::unique_ptr<TKVTestApplication> NewSession(const std::string& ARunParams) {
  // Both are checked before any session is made, so this failure leaves nothing to end.
  if (gServerController == nullptr || !GSetWebApplicationThreadVar) throw Exception(std::string(kNotInitialized));
  TStringList runParams;
  // Parameters are one per line; with none, Create gets a null list rather than an empty one.
  runParams.SetText(ARunParams);
  TKVApplication* session =
      TKVApplication::Create(TKVBrowserType{brChrome, brsNone}, {}, std::string(kTestAddress), {}, {}, {},
                             ARunParams.empty() ? nullptr : &runParams, std::string(KVExecPath));
  GSessions->AddSessionAndLock(session);
  // Added, locked and made current here; the destructor undoes these in reverse order.
  GSetWebApplicationThreadVar(session);
  // From here the holder ends the session, also when no main form can be made.
  std::unique_ptr<TKVTestApplication> test(new TKVTestApplication(session));
  TKVBaseForm* form = nullptr;
  // The controller may supply the main form through the out-parameter; otherwise gMainFormClass is
  // used.
  gServerController->DoNewSession(session, form);
  if (form == nullptr) {
    if (gMainFormClass == nullptr) throw Exception(std::string(RSNoMainForm));
    form = TKVBaseForm::CreateForm(gMainFormClass, session);
  }
  form->Show();
  // Kept after Show, so MainForm stays the first form even when later steps make another form
  // active.
  test->FMainForm = form;
  test->RenderPage();
  return test;
}

void InitializeKVTestFramework() {
  // Repeated calls keep the recorder already installed and its recorded lines.
  if (!GTestFramework) GTestFramework = std::make_shared<TKVTestFramework>();
}

// Holders of other copies of the shared pointer keep the recorder alive after this.
void FinalizeKVTestFramework() { GTestFramework.reset(); }

}  // namespace korvella
