// The form base (see KVBaseForm.h): creation, the session's form stack, the form's events and the interface queries.
#include "Lib/forms/KVBaseForm.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Lib/forms/KVBaseInterfaces.h"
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
  // Checked before creating anything, so the static_cast below always casts a descendant of
  // TKVBaseForm.
  if (AClass == nullptr || !AClass->InheritsFrom(&StaticClass()))
    throw EComponentError(Format(kNotAFormClass, AClass == nullptr ? "nil" : AClass->Name));
  return static_cast<TKVBaseForm*>(TComponent::CreateComponent(AClass, AOwner));
}

TKVBaseForm* TKVBaseForm::CreateForm(TClass AClass, TComponent* AOwner) {
  // Held by TOwned while resources are read and OnCreate runs; release() hands the form to the
  // caller only when both succeed.
  TOwned<TKVBaseForm> form(CreateBare(AClass, AOwner));
  // A form of exactly its EndFormClassType class has no resource to read, and a form being
  // designed is not read here.
  if (AClass != form->EndFormClassType() && !form->ComponentState().Contains(csDesigning)) {
    TNameSpaceReadLock lock;
    // InitInheritedComponent answers false when no resource is found for any class from
    // TKVBaseForm down to AClass.
    if (!InitInheritedComponent(form.get(), &StaticClass())) throw EResNotFound(Format(kResourceNotFound, AClass->Name));
  }
  form->DoCreate();
  return form.release();
}

TClass TKVBaseForm::EndFormClassType() const { return &StaticClass(); }

namespace {

bool IsLiteralChar(unsigned char AChar) {
  // Only ASCII bytes can match, so every byte from 0x80 up goes to CodePointAt to be decoded as
  // UTF-8.
  return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || (AChar >= '0' && AChar <= '9') ||
         AChar == ',' || AChar == '-' || AChar == '.' || AChar == '_';
}

// The code point of the UTF-8 sequence at AText[AAt], with its length in VLength; an invalid byte stands for itself.
std::uint32_t CodePointAt(std::string_view AText, std::size_t AAt, std::size_t& VLength) {
  const auto byte = [&AText](std::size_t AIndex) { return static_cast<unsigned char>(AText[AIndex]); };
  const unsigned char lead = byte(AAt);
  VLength = 1;
  // The lead byte gives the length: F0-F4 four bytes, E0 and up three, C2 and up two, anything
  // else one. Bytes above F4 are rejected on the next line.
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  // ASCII, stray continuation bytes, C0/C1, bytes above F4 and sequences cut off by the end of the
  // text stand for themselves, with length 1.
  if (lead < 0x80 || length == 1 || lead > 0xF4 || AAt + length > AText.size()) return lead;
  // Keeps the lead's payload bits. For example, "é" is C3 A9: C3 & 0x1F = 0x03, then (0x03 << 6) |
  // 0x29 = 0xE9 = 233, written as "&#233;".
  std::uint32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    // A missing continuation byte makes the lead stand alone; the caller then looks at the
    // following byte afresh.
    if ((byte(AAt + i) & 0xC0) != 0x80) return lead;
    value = (value << 6) | (byte(AAt + i) & 0x3F);
  }
  // Overlong two-byte forms are already excluded by the C2 minimum. Here three- and four-byte
  // overlongs, surrogates and values above 10FFFF are refused.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return lead;
  VLength = length;
  return value;
}

}  // namespace

void TKVBaseForm::ResetTabOrders(TWinControl* AContainer, TKVTabSortType ASortType, int ALevel) {
  if (AContainer == nullptr) return;
  std::vector<TControl*> controls;
  // Only controls that have a tab order are numbered, but nested containers are visited below
  // whether or not they have one.
  for (int i = 0; i < AContainer->ControlCount(); ++i)
    if (TControl* control = AContainer->Controls(i); TabOrderInterface(control) != nullptr) controls.push_back(control);
  const auto key = [ASortType](const TControl* AControl) {
    return ASortType == stXY ? std::pair(AControl->Left(), AControl->Top()) : std::pair(AControl->Top(), AControl->Left());
  };
  // stable_sort keeps the container's own control order for controls at the same position.
  std::stable_sort(controls.begin(), controls.end(),
                   [&key](const TControl* A, const TControl* B) { return key(A) < key(B); });
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // Computed in 64 bits so that a large ALevel cannot overflow int before the check. Level 32
    // allows indices 0-767; index 768 gives 32768 and raises ERangeError.
    const std::int64_t order = std::int64_t{ALevel} * 1000 + static_cast<std::int64_t>(i);
    if (order > 32767) throw ERangeError("Range check error");
    TabOrderInterface(controls[i])->set_TabOrder(static_cast<int>(order));
  }
  for (int i = 0; i < AContainer->ControlCount(); ++i)
    if (auto* nested = dynamic_cast<TWinControl*>(AContainer->Controls(i)); nested != nullptr && isBaseContainer(nested))
      ResetTabOrders(nested, ASortType, ALevel + 1);
}

std::string TKVBaseForm::TextToHTMLStringLiteral(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (std::size_t at = 0; at < AText.size();) {
    const unsigned char c = static_cast<unsigned char>(AText[at]);
    if (IsLiteralChar(c)) {
      result += static_cast<char>(c);
      ++at;
      continue;
    }
    std::size_t length = 1;
    const std::uint32_t code = CodePointAt(AText, at, length);
    result += "&#" + std::to_string(code) + ";";
    at += length;
  }
  return result;
}

TKVApplication* TKVBaseForm::GetWebApplication() {
  // While designing there is no session, so Show, Hide and Release do nothing.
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
  // Flagged before the session queues the form, and Hide then takes every occurrence of it off the
  // stack.
  FReleased = true;
  if (IKVFormSession* session = FormSession(GetWebApplication())) session->ReleaseForm(this);
  Hide();
}

void TKVBaseForm::DoCreate() {
  if (OnCreate && !ComponentState().Contains(csDesigning)) OnCreate(this);
}

void TKVBaseForm::DoDestroy() noexcept {
  if (!OnDestroy) return;
  // DoDestroy is noexcept, so an exception escaping OnDestroy would terminate the program; it is
  // caught and reported instead.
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
  // Only the end of the session component this form registered with clears the cache; the next
  // GetWebApplication then fetches the thread's current session again.
  if (Operation == opRemove && AComponent != nullptr && FWebApplication != nullptr &&
      AComponent == FormSession(FWebApplication)->SessionComponent())
    FWebApplication = nullptr;
}

void TKVBaseForm::Destroy() {
  // OnDestroy runs before the inherited teardown.
  DoDestroy();
  inherited::Destroy();
}

void TKVBaseForm::Dispose(bool AFreeing) {
  // Only the session the form knows: a form freed while the thread serves another session is not on that one's stack.
  if (IKVFormSession* session = FormSession(FWebApplication)) session->RemoveForm(this);
  inherited::Dispose(AFreeing);
}

// dynamic_cast gives null for a null object or one without the interface.
IKVMessageForm* MessageFormInterface(TObject* AObject) { return dynamic_cast<IKVMessageForm*>(AObject); }

IKVAJAXNotificationForm* AJAXNotificationFormInterface(TObject* AObject) {
  // Asked of the active form by every callback: the cross-cast through a form's many bases is answered from the
  // class's cached interface offset.
  return KVInterface<IKVAJAXNotificationForm>(AObject);
}

}  // namespace korvella
