// The two life-cycle roots of the framework's non-visual classes.
//
// TKVVCLComponent (base of the session object and the layout components) is made by TComponent::Create, which
// runs InitControl and then InitDesignTime. TKVDataModule (base of the server controller) is a data module: the
// platform's data-module construction runs neither hook, because a derived class calls them itself at the points
// its own construction needs (InitControl before its form resource is read, InitDesignTime after loading).
#pragma once

#include "platform/classes/Classes.h"

namespace korvella {

class TKVVCLComponent : public TComponent {
 public:
  KV_CLASS(TKVVCLComponent, TComponent)
  // True while the component is being designed.
  bool GetDesignMode() const noexcept { return ComponentState().Contains(csDesigning); }

 protected:
  void InitControl() override {}
  void InitDesignTime() override {}
};

class TKVDataModule : public TDataModule {
 public:
  KV_CLASS(TKVDataModule, TDataModule)
  // True while the data module is being designed.
  bool GetDesignMode() const noexcept { return ComponentState().Contains(csDesigning); }

 protected:
  void InitDesignTime() override {}
  void InitControl() override {}
};

}  // namespace korvella
