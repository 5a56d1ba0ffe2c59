// A layout manager bound to its container.
#include "Lib/forms/KVBaseContainerLayout.h"

#include "Lib/forms/KVBaseInterfaces.h"

namespace korvella {

void TKVBaseContainerLayout::InitControl() {
  inherited::InitControl();
  // The head text is emptied when the control is set up, so nothing is written into the page head
  // until the form sets it for a render.
  HeadContent.clear();
}

void TKVBaseContainerLayout::SetContainer(TComponent* AContainer) {
  if (AContainer == FContainer) return;
  // Stop hearing from the previous container, so that freeing it later cannot reach this manager
  // and clear the new binding.
  if (FContainer != nullptr) RemoveFreeNotification(FContainer);
  FContainer = AContainer;
  if (FContainer != nullptr) FreeNotification(FContainer);
}

IKVBaseContainer* TKVBaseContainerLayout::CurrentContainer() const noexcept { return BaseContainerInterface(FContainer); }

void TKVBaseContainerLayout::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The bound container is being freed: forget it, so CurrentContainer answers null instead of
  // pointing at a freed object.
  if (Operation == opRemove && AComponent == FContainer) FContainer = nullptr;
}

void TKVBaseContainerLayout::Dispose(bool Freeing) {
  SetContainer(nullptr);
  inherited::Dispose(Freeing);
}

}  // namespace korvella
