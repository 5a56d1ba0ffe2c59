// The root of the layout managers: components placed on a form, region or frame that arrange the tags its
// components rendered. A manager can be switched off (Enabled) and knows the browser of the render in progress.
#pragma once

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVVCLComponent.h"

namespace korvella {

class TKVBaseLayoutComponent : public TKVVCLComponent {
 public:
  KV_CLASS(TKVBaseLayoutComponent, TKVVCLComponent)
  bool Enabled = true;
  KV_PUBLISHED_VAR(Enabled)

  // The browser kind of the render in progress.
  TKVBrowser Browser() const noexcept { return FBrowser; }

  // Whether the manager can lay out its container now: Enabled here.
  virtual bool Able();
  // Stores the browser kind of the render, then Reset.
  virtual void Initialize(TKVBrowser ABrowser);
  // Forgets what a previous render left; nothing here.
  virtual void Reset() {}

 protected:
  // Enabled, then Reset.
  void InitControl() override;
  // While designing, warns (GWarningProc) when the owner is neither a framework container, a frame, nor another
  // layout component; the manager is placed anyway.
  void InitDesignTime() override;

 private:
  TKVBrowser FBrowser = brUnknown;
};

}  // namespace korvella
