// The root of the layout managers.
#include "Lib/forms/KVBaseLayoutComponent.h"

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseInterfaces.h"
#include "platform/controls/Forms.h"

namespace korvella {

bool TKVBaseLayoutComponent::Able() { return Enabled; }

void TKVBaseLayoutComponent::Initialize(TKVBrowser ABrowser) {
  // Stored before Reset, so that an override of Reset can already read the Browser() of the new
  // render.
  FBrowser = ABrowser;
  Reset();
}

void TKVBaseLayoutComponent::InitControl() {
  inherited::InitControl();
  Enabled = true;
  // Reset runs after Enabled is set; FBrowser stays brUnknown until Initialize is called.
  Reset();
}

void TKVBaseLayoutComponent::InitDesignTime() {
  inherited::InitDesignTime();
  TComponent* owner = Owner();
  if (!GetDesignMode() || owner == nullptr) return;
  // Ownerless or run-time components were let through above; only a design-time owner of another
  // kind draws the warning.
  if (isBaseContainer(owner) || owner->Is<TFrame>() || owner->Is<TKVBaseLayoutComponent>()) return;
  Warning(RSCanUseKVControlOnVCLForm);
}

}  // namespace korvella
