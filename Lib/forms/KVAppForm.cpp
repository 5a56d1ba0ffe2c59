// The application form and the message form (see KVAppForm.h), with the list of fixed URLs.
#include "Lib/forms/KVAppForm.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVProgressIndicator.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Appended to the class name in SetURL, so a second URL for TMyForm raises "TMyForm already has a
// default URL.".
constexpr std::string_view kAlreadyHasURL = " already has a default URL.";
constexpr std::string_view kNoMainForm = "No main form is defined.";
constexpr std::string_view kNoMessageControls = "The message form needs the control classes TKVText and TKVButton.";
constexpr std::string_view kTextClass = "TKVText";
constexpr std::string_view kButtonClass = "TKVButton";
constexpr std::string_view kShowMessageClass = "TKVShowMessage";
// InitControl applies this width and height and keeps the Left and Top the inherited defaults
// left.
constexpr int kDefaultWidth = 300;
constexpr int kDefaultHeight = 200;

// One record per form class. SetURL refuses a second record for the same class, so GetURL's first
// match is the only one.
struct TFixedURL {
  std::string Path;
  std::string Document;
  TClass FormClass;
};

// The fixed URLs of form classes, filled at start-up.
std::vector<TFixedURL>& FixedURLList() {
  // A function-local static is built on its first call, so SetURL calls made from other units'
  // start-up code find the list ready whatever order the units start in.
  static std::vector<TFixedURL> list;
  return list;
}

// Guards both the list and the registrar. Because of this, a URL given to SetURL is either
// replayed by a later SetURLRegistrar or registered directly, never both and never neither.
std::mutex& FixedURLLock() {
  static std::mutex lock;
  return lock;
}

// Stays empty until SetURLRegistrar installs a registrar; SetURL then only records the URL.
TKVURLRegistrar& URLRegistrar() {
  static TKVURLRegistrar registrar;
  return registrar;
}

// Writes an ordinal published property by name. It does nothing when the control's class lacks the
// property or has no ordinal setter for it.
void SetOrd(TObject* AObject, std::string_view AName, std::int64_t AValue) {
  if (const TPropInfo* prop = FindPropInfo(AObject->ClassType(), AName); prop != nullptr && prop->SetOrd)
    prop->SetOrd(AObject, AValue);
}

// Writes a string published property by name, with the same silent skip as SetOrd.
void SetStr(TObject* AObject, std::string_view AName, const std::string& AValue) {
  if (const TPropInfo* prop = FindPropInfo(AObject->ClassType(), AName); prop != nullptr && prop->SetStr)
    prop->SetStr(AObject, AValue);
}

// A control of the class named AClassName on AForm, named and placed.
TControl* MakeControl(TKVShowMessage& AForm, std::string_view AClassName, const std::string& AName, int ALeft,
                      int ATop, int AWidth, int AHeight) {
  // The control class is looked up by its registered name, so an unregistered class raises
  // kNoMessageControls instead of failing at link time.
  const TClass controlClass = GetClass(AClassName);
  if (controlClass == nullptr) throw EKVException(std::string(kNoMessageControls));
  auto* control = dynamic_cast<TControl*>(TComponent::CreateComponent(controlClass, &AForm));
  // A registered class that is not a TControl raises the same error.
  if (control == nullptr) throw EKVException(std::string(kNoMessageControls));
  control->SetName(AName);
  control->SetParent(&AForm);
  control->SetBounds(ALeft, ATop, AWidth, AHeight);
  return control;
}

}  // namespace

// ---- TKVAppForm ---------------------------------------------------------------------------------------------------

void TKVAppForm::InitControl() {
  inherited::InitControl();
  SetBounds(Left(), Top(), kDefaultWidth, kDefaultHeight);
}

void TKVAppForm::SetAsMainForm(TClass AClass) {
  // Once registrations are refused, the main form class keeps its current value.
  if (!RegistrationsRefused()) gMainFormClass = AClass;
}

void TKVAppForm::SetURL(TClass AClass, const std::string& APath, const std::string& ADocument) {
  if (RegistrationsRefused()) return;
  std::lock_guard lock(FixedURLLock());
  auto& list = FixedURLList();
  const bool known =
      std::any_of(list.begin(), list.end(), [AClass](const TFixedURL& AEntry) { return AEntry.FormClass == AClass; });
  if (known) throw EKVException(std::string(AClass->Name) + std::string(kAlreadyHasURL));
  // The registrar runs before the record is added. If the URL map throws for a path, the exception
  // leaves before push_back, so nothing is recorded.
  if (URLRegistrar()) URLRegistrar()(APath, ADocument, AClass);
  list.push_back({APath, ADocument, AClass});
}

std::string TKVAppForm::GetURL(TClass AClass) {
  std::lock_guard lock(FixedURLLock());
  for (const TFixedURL& entry : FixedURLList())
    if (entry.FormClass == AClass) return entry.Path + entry.Document;
  return {};
}

void TKVAppForm::SetURLRegistrar(TKVURLRegistrar ARegistrar) {
  std::lock_guard lock(FixedURLLock());
  URLRegistrar() = std::move(ARegistrar);
  // An empty registrar clears the map's hook, and nothing is replayed.
  if (!URLRegistrar()) return;
  // The forms that were given their URL before the URL map started.
  for (const TFixedURL& entry : FixedURLList()) URLRegistrar()(entry.Path, entry.Document, entry.FormClass);
}

bool TKVAppForm::RequestAuth(TWebRequest& /*ARequest*/, std::string& /*AUser*/) const {
  const IKVControllerSettings* settings = ServerControllerSettings();
  // Without a server controller no authentication is required. The request and the user name play
  // no part here.
  return settings != nullptr && settings->GetAuthRestrictsAll();
}

void TKVAppForm::DoURLRequest(TWebRequest& ARequest) {
  if (OnURLRequest) OnURLRequest(this, ARequest);
}

TClass TKVAppForm::EndFormClassType() const { return &TKVAppForm::StaticClass(); }

TClass TKVAppForm::MessageForm() const { return &TKVShowMessage::StaticClass(); }

void TKVAppForm::GenerateForm(TKVRenderStream* AStream) {
  // The form action comes from the session only when the application has one; otherwise the form
  // keeps its current action.
  if (IKVFormSession* session = FormSession(GetWebApplication())) SetFormAction(session->GetFormAction());
  inherited::GenerateForm(AStream);
}

// ---- TKVShowMessage -------------------------------------------------------------------------------------------------

void TKVShowMessage::InitializeAndShow(const std::string& AMessage, const std::string& ATemplate,
                                       TKVShowMessageType AType) {
  // A message template of the template folder lays the message out.
  const IKVControllerSettings* settings = ServerControllerSettings();
  std::string path;
  // A template is used only when a name is given, a controller exists, the name resolves inside
  // the template folder and the file exists. Otherwise the form keeps its layout.
  if (!ATemplate.empty() && settings != nullptr && TryResolveContained(settings->GetTemplateDir(), ATemplate, path) &&
      FileExists(path)) {
    auto* processor = TComponent::Create<TKVTemplateProcessorHTML>(this);
    processor->Templates()->Default = ATemplate;
    set_LayoutMgr(processor);
  }
  // Fixed positions: the text ends at 8+121=129, and the button starts at 136, below it.
  TControl* text = MakeControl(*this, kTextClass, "textMessage", 8, 8, 337, 121);
  // The message goes in through the published Lines property, and only when that property holds a
  // TStrings.
  if (const TPropInfo* lines = FindPropInfo(text->ClassType(), "Lines"); lines != nullptr && lines->GetObj)
    if (auto* list = dynamic_cast<TStrings*>(lines->GetObj(text))) list->SetText(AMessage);
  if (AType == smSameWindowFrame) SetOrd(text, "UseFrame", 1);
  TControl* button = MakeControl(*this, kButtonClass, "butnOk", 136, 136, 75, 25);
  SetStr(button, "Caption", "Ok");
  if (const TPropInfo* onClick = FindPropInfo(button->ClassType(), "OnClick"); onClick != nullptr && onClick->SetMethod)
    onClick->SetMethod(button, TMethodRef{this, FindMethodInfo(ClassType(), "ShowMessageOnClick"), true});
  Show();
}

void TKVShowMessage::ShowMessageOnClick(TObject* /*Sender*/) {
  TKVApplication* application = GetWebApplication();
  IKVFormSession* session = FormSession(application);
  if (session == nullptr) return;
  TKVBaseForm* active = session->GetActiveForm();
  // Acts only when the session's active form is a message form; the class name is compared
  // ignoring case.
  if (active == nullptr || !SameText(active->ClassName(), kShowMessageClass)) return;
  active->Release();
  // When releasing the message leaves another form active, that form is shown again. A new main
  // form is made only when no form is left.
  if (session->GetActiveForm() != nullptr) return;
  if (gMainFormClass == nullptr) throw Exception(std::string(kNoMainForm));
  TKVBaseForm::CreateForm(gMainFormClass, session->SessionComponent())->Show();
}

// ---- the unit -------------------------------------------------------------------------------------------------------

void InitializeKVAppForm() {
  RegisterKVFormType(&TKVAppForm::StaticClass());
  RegisterClasses({&TKVForm::StaticClass(), &TKVAppForm::StaticClass(), &TKVShowMessage::StaticClass(),
                   &TKVProgressIndicator::StaticClass()});
}

void FinalizeKVAppForm() {
  std::lock_guard lock(FixedURLLock());
  // The registrar is left as it is; only the recorded URLs go.
  FixedURLList().clear();
}

}  // namespace korvella
