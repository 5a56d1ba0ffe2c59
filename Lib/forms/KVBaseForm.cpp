// The form base (see KVBaseForm.h): creation, the session's form stack, the form's events and the interface queries.
#include "Lib/forms/KVBaseForm.h"

#include "Lib/forms/KVFormSession.h"
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr const char* kNotAFormClass = "Class %s is not a form class";
constexpr const char* kResourceNotFound = "%s not found.";
}

TKVBaseForm* TKVBaseForm::CreateBare(TClass AClass, TComponent* AOwner) {
  if (AClass == nullptr || !AClass->InheritsFrom(&StaticClass()))
    throw EComponentError(Format(kNotAFormClass, AClass == nullptr ? "nil" : AClass->Name));
  return static_cast<TKVBaseForm*>(TComponent::CreateComponent(AClass, AOwner));
}

TKVBaseForm* TKVBaseForm::CreateForm(TClass AClass, TComponent* AOwner) {
  TOwned<TKVBaseForm> form(CreateBare(AClass, AOwner));
  if (AClass != form->EndFormClassType() && !form->ComponentState().Contains(csDesigning)) {
    TNameSpaceWriteLock lock;
    if (!InitInheritedComponent(form.get(), &StaticClass())) throw EResNotFound(Format(kResourceNotFound, AClass->Name));
  }
  form->DoCreate();
  return form.release();
}

TClass TKVBaseForm::EndFormClassType() const { return &StaticClass(); }

TKVApplication* TKVBaseForm::GetWebApplication() {
  if (ComponentState().Contains(csDesigning)) return nullptr;
  if (FWebApplication == nullptr) {
    FWebApplication = CurrentWebApplication();
    // Kept only as long as the session lives: it tells the form when it goes.
    if (IKVFormSession* session = FormSession(FWebApplication)) FreeNotification(session->SessionComponent());
  }
  return FWebApplication;
}

void TKVBaseForm::Show() {
  if (IKVFormSession* session = FormSession(GetWebApplication())) session->SetActiveForm(this);
}

void TKVBaseForm::Hide() {
  if (IKVFormSession* session = FormSession(GetWebApplication())) session->RemoveForm(this);
}

void TKVBaseForm::Release() {
  FReleased = true;
  if (IKVFormSession* session = FormSession(GetWebApplication())) session->ReleaseForm(this);
  Hide();
}

void TKVBaseForm::DoCreate() {
  if (OnCreate && !ComponentState().Contains(csDesigning)) OnCreate(this);
}

void TKVBaseForm::DoDestroy() noexcept {
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (...) {
    ReportSwallowedFailure("OnDestroy of form " + Name());
  }
}

void TKVBaseForm::DoAfterRender() {
  if (OnAfterRender) OnAfterRender(this);
}

void TKVBaseForm::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && FWebApplication != nullptr &&
      AComponent == FormSession(FWebApplication)->SessionComponent())
    FWebApplication = nullptr;
}

void TKVBaseForm::Destroy() {
  DoDestroy();
  inherited::Destroy();
}

void TKVBaseForm::Dispose(bool AFreeing) {
  // Only the session the form knows: a form freed while the thread serves another session is not on that one's stack.
  if (IKVFormSession* session = FormSession(FWebApplication)) session->RemoveForm(this);
  inherited::Dispose(AFreeing);
}

IKVMessageForm* MessageFormInterface(TObject* AObject) { return dynamic_cast<IKVMessageForm*>(AObject); }

IKVAJAXNotificationForm* AJAXNotificationFormInterface(TObject* AObject) {
  return dynamic_cast<IKVAJAXNotificationForm*>(AObject);
}

}  // namespace korvella
