// The control-library base: settings, the refresh flag, the submit parameter and posted values.
#include "Lib/forms/KVControl.h"

#include "Lib/core/KVResourceStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr int kDefaultSize = 24;
constexpr std::string_view kClientObjectSuffix = "KVCL";
}  // namespace

// ---- TKVHTMLControlImplementation ---------------------------------------------------------------------------------

TKVHTMLControlImplementation::TKVHTMLControlImplementation(TKVBaseHTMLControl* AControl)
    : TKVBaseHTMLControlImplementation(AControl), FStyleRenderOptions(std::make_unique<TKVStyleRenderOptions>()) {}

std::string TKVHTMLControlImplementation::GetKVCLName() const {
  return getHTMLName() + std::string(kClientObjectSuffix);
}

bool TKVHTMLControlImplementation::WantsSubmitValidation() const {
  const auto* control = dynamic_cast<const TKVCustomControl*>(Control());
  return control != nullptr && control->DoSubmitValidation;
}

// ---- TKVCustomControl: life ---------------------------------------------------------------------------------------

std::unique_ptr<TKVBaseHTMLControlImplementation> TKVCustomControl::InitializeImplementation() {
  return std::make_unique<TKVHTMLControlImplementation>(this);
}

void TKVCustomControl::InitControl() {
  inherited::InitControl();
  set_ControlEncode(ceNone);
  SetBounds(Left(), Top(), kDefaultSize, kDefaultSize);
  set_Visible(true);
  Confirmation.clear();
  StatusText.clear();
  DoSubmitValidation = true;
  FSubmitOnAsyncEvent = SupportsInput();
}

void TKVCustomControl::Dispose(bool Freeing) {
  if (Freeing) HTMLImplementation()->DoFreeNotification();
  inherited::Dispose(Freeing);
}

void TKVCustomControl::SetName(const std::string& NewName) {
  // The rename may be refused: FriendlyName follows only a name that was taken.
  const std::string oldName = Name();
  inherited::SetName(NewName);
  if (FFriendlyName.empty() || SameText(FFriendlyName, oldName)) FFriendlyName = NewName;
}

// ---- TKVCustomControl: refresh flag -------------------------------------------------------------------------------

void TKVCustomControl::Invalidate() {
  inherited::Invalidate();
  FDoRefreshControl = true;
}

void TKVCustomControl::set_Editable(bool AValue) {
  if (AValue == get_Editable()) return;
  inherited::set_Editable(AValue);
  FDoRefreshControl = true;
}

void TKVCustomControl::set_Visible(bool AValue) {
  if (AValue == get_Visible()) return;
  inherited::set_Visible(AValue);
  FDoRefreshControl = true;
}

void TKVCustomControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height()) FDoRefreshControl = true;
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKVCustomControl::set_UseFrame(bool AValue) {
  if (AValue == FUseFrame) return;
  FUseFrame = AValue;
  FDoRefreshControl = true;
}

void TKVCustomControl::set_SubmitOnAsyncEvent(bool AValue) {
  if (AValue == FSubmitOnAsyncEvent) return;
  FSubmitOnAsyncEvent = AValue;
  Invalidate();
}

bool TKVCustomControl::get_RenderSize() const { return HTMLControlImplementation()->StyleRenderOptions()->RenderSize; }

void TKVCustomControl::set_RenderSize(bool AValue) {
  TKVHTMLControlImplementation* delegate = HTMLControlImplementation();
  // The last value given starts false while the style options start with the size on: a first "false" must still
  // reach the options, or a stored RenderSize = False would be lost when the form resource is read.
  if (AValue == delegate->RenderSize && AValue == delegate->StyleRenderOptions()->RenderSize) return;
  delegate->RenderSize = AValue;
  delegate->StyleRenderOptions()->RenderSize = AValue;
  Invalidate();
}

TKVStyleRenderOptions* TKVCustomControl::get_StyleRenderOptions() const {
  return HTMLControlImplementation()->StyleRenderOptions();
}

void TKVCustomControl::set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) {
  TKVStyleRenderOptions* own = HTMLControlImplementation()->StyleRenderOptions();
  if (AValue == own) return;
  own->Assign(AValue);
  Invalidate();
  set_RenderSize(own->RenderSize);
}

// ---- TKVCustomControl: stored settings ----------------------------------------------------------------------------

int TKVCustomControl::get_ZIndex() const { return HTMLControlImplementation()->ZIndex; }
void TKVCustomControl::set_ZIndex(int AValue) { HTMLControlImplementation()->ZIndex = AValue; }
bool TKVCustomControl::get_Clip() const { return HTMLControlImplementation()->Clip; }
void TKVCustomControl::set_Clip(bool AValue) { HTMLControlImplementation()->Clip = AValue; }
std::string TKVCustomControl::get_Css() const { return HTMLControlImplementation()->Css; }
void TKVCustomControl::set_Css(const std::string& AValue) { HTMLControlImplementation()->Css = AValue; }
std::string TKVCustomControl::get_SkinId() const { return HTMLControlImplementation()->SkinId; }
void TKVCustomControl::set_SkinId(const std::string& AValue) { HTMLControlImplementation()->SkinId = AValue; }
TKVCursor TKVCustomControl::get_WebCursor() const { return HTMLControlImplementation()->Cursor; }
void TKVCustomControl::set_WebCursor(TKVCursor AValue) { HTMLControlImplementation()->Cursor = AValue; }
bool TKVCustomControl::get_SupportsPartial() const { return HTMLControlImplementation()->SupportsPartial; }
void TKVCustomControl::set_SupportsPartial(bool AValue) { HTMLControlImplementation()->SupportsPartial = AValue; }

// ---- TKVCustomControl: input and submit ---------------------------------------------------------------------------

void TKVCustomControl::GetInputControlNames(TStrings* ANames) {
  ANames->Clear();
  ANames->Add(get_HTMLName());
}

bool TKVCustomControl::IsForThisControl(const std::string& AName) { return AName == get_HTMLName(); }

void TKVCustomControl::SetFileValue(TAbstractWebRequestFile* /*AFile*/) {}

void TKVCustomControl::Submit(const std::string& AParam) { FSubmitParam = AParam; }

TKVSubmitProc TKVCustomControl::getSubmitProc() {
  return [this](const std::string& AParam) { Submit(AParam); };
}

// ---- TKVCustomControl: focus and rendering defaults ---------------------------------------------------------------

void TKVCustomControl::SetFocus() {
  if (!FFocusable) throw Exception(RSCannotReceiveFocus);
  SetActiveControl(Parent(), this);
}

TOwned<TKVXMLTag> TKVCustomControl::RenderAsync(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVXMLTag> TKVCustomControl::RenderAsyncComponent(TKVCompContext* AContext) { return RenderAsync(AContext); }

bool TKVCustomControl::WantsSubmitValidation() { return HTMLControlImplementation()->WantsSubmitValidation(); }

// ---- TKVControl -----------------------------------------------------------------------------------------------------

void TKVControl::SetValue(const std::string& AValue) {
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  Invalidate();
}

}  // namespace korvella
