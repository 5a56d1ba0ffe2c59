// What the design-time package's tests share: the runtime registered as a host registers it, the package loaded
// into a stand-in environment (through its library, as an environment loads it), controls made on a designed form,
// and painting a control into a picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Lib/forms/KVBaseControl.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/DesignIntf.h"
#include "platform/ide/IDEServices.h"

namespace korvella::test {

// The package's library, as the build made it.
inline constexpr const char* kDesignPackage = KORVELLA_DESIGN_PACKAGE;

// An environment with the package loaded, and a designed form (Root) to make components on.
class TDesignFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A component of T owned by Root, made as the designer makes it.
  template <class T>
  T* Make(const std::string& AName, TComponent* AParent = nullptr) {
    return static_cast<T*>(Designer->CreateComponent(&T::StaticClass(), AParent, 0, 0, 0, 0, AName));
  }

  std::unique_ptr<TIDEEnvironment> Environment;
  std::unique_ptr<TDesignPackage> Package;
  TOwned<TComponent> Root;
  std::unique_ptr<TFormDesigner> Designer;
};

// The colour of a picture's pixels that no painter touched.
inline constexpr TColor kBackdrop = 0x00FF00FF;

// AControl painted by the painter registered for its class, at AWidth x AHeight, on a picture filled with kBackdrop.
std::unique_ptr<TBitmap> PaintControl(TComponent* AControl, int AWidth, int AHeight);
// AControl (a control or a container) painted on the design surface as the designer paints it: its own paint
// message, through the painter it made when it was created, at AWidth x AHeight on a picture filled with kBackdrop.
std::unique_ptr<TBitmap> PaintOnSurface(TComponent* AControl, int AWidth, int AHeight);

}  // namespace korvella::test
