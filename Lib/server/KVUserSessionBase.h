// The base of the per-session user data module: an application derives it (with its own form resource) to keep
// data that belongs to one browser user; the session owns one instance.
#pragma once

#include "platform/classes/Classes.h"

namespace korvella {

class TKVUserSessionBase : public TDataModule {
 public:
  KV_CLASS(TKVUserSessionBase, TDataModule)
 protected:
  // Raises OnDestroy; whatever the handler raises is dropped, so that freeing the session always finishes.
  void DoDestroy() override;
};

}  // namespace korvella
