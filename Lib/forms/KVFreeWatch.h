// Hears that components are freed. The platform skips free notification between components of one owner (the owner
// tells them, except while it frees them all at once), so objects that must forget a component whatever owns it
// watch it through this owner-less component.
#pragma once

#include <functional>

#include "platform/classes/Classes.h"

namespace korvella {

class TKVFreeWatch : public TComponent {
 public:
  KV_CLASS(TKVFreeWatch, TComponent)
  KV_NOTIFIED_OF_REMOVALS
  // Called with each watched component as it is freed.
  std::function<void(TComponent*)> OnFreed;

  void Watch(TComponent* AComponent) { FreeNotification(AComponent); }
  void Unwatch(TComponent* AComponent) { RemoveFreeNotification(AComponent); }

  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove && AComponent != nullptr && OnFreed) OnFreed(AComponent);
    inherited::Notification(AComponent, Operation);
  }
};

}  // namespace korvella
