// The design-time package's test fixtures, and the runtime registered for the whole program.
#include "tests/design/DesignTestSupport.h"

#include "Lib/controls/KVControls.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVVCLBaseContainer.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/controls/Controls.h"

namespace korvella::test {

namespace {

// Each Initialize call in SetUp has a Finalize call in TearDown, and TearDown runs them in the
// reverse order. A unit is therefore finalized only after every unit started after it has been
// finalized.
struct TRuntimeRegistration : ::testing::Environment {
  void SetUp() override {
    InitializeKVGlobal();
    InitializeKVColor();
    InitializeKVControls();
    InitializeKVDBStdCtrls();
    InitializeKVDBChoiceControls();
    InitializeKVDBGrids();
    InitializeKVDBNavigator();
  }
  void TearDown() override {
    FinalizeKVDBNavigator();
    FinalizeKVDBGrids();
    FinalizeKVDBChoiceControls();
    FinalizeKVDBStdCtrls();
    FinalizeKVControls();
    FinalizeKVColor();
    FinalizeKVGlobal();
  }
};

// This is registered as a global environment, so gtest runs SetUp once before the program's first
// test and TearDown once after its last. gtest owns the object made with new.
[[maybe_unused]] ::testing::Environment* const kRegistration =
    ::testing::AddGlobalTestEnvironment(new TRuntimeRegistration);

}  // namespace

// The environment exists before the package is loaded into it. Root is named before the designer
// is built on it, and the designer keeps a reference to Root.
void TDesignFixture::SetUp() {
  Environment = std::make_unique<TIDEEnvironment>();
  Package = TDesignPackage::Load(kDesignPackage);
  Root = TComponent::Create<TComponent>();
  Root->SetName("Form1");
  Designer = std::make_unique<TFormDesigner>(*Root);
}

// Teardown reverses SetUp: the designer goes before the Root it refers to, and the package is
// unloaded before its environment goes. Clearing IDEUser drops any ShowModal hook a test
// installed, so it cannot answer a later test's dialog.
void TDesignFixture::TearDown() {
  Designer.reset();
  Root.reset();
  if (Package) Package->Unload();
  Package.reset();
  Environment.reset();
  IDEUser() = {};
}

// Puts the control at the origin and fills the picture with kBackdrop. If no painter is registered
// for the class name, or the component has no base interface, the picture comes back untouched.
std::unique_ptr<TBitmap> PaintControl(TComponent* AControl, int AWidth, int AHeight) {
  if (auto* control = ObjectAs<TControl>(AControl)) control->SetBounds(0, 0, AWidth, AHeight);
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(AWidth, AHeight);
  TCanvas canvas(*picture);
  canvas.Brush.Color = kBackdrop;
  canvas.FillRect(canvas.ClipRect());
  TOwned<TKVPaintHandler> painter = TKVBaseControl::CreatePaintHandler(AControl->ClassName(), AControl);
  IKVBaseControl* base = BaseControlInterface(AControl);
  if (!painter || base == nullptr) return picture;
  // While this binding lives, the control's own canvas draws onto the local canvas, so the
  // painter's output lands in the picture.
  TKVCanvasBinding binding(*base->get_Canvas(), &canvas);
  painter->Paint();
  return picture;
}

// Unlike PaintControl, this keeps the control's Left and Top and changes only its size. A
// component that is neither kind of control stays as plain backdrop.
std::unique_ptr<TBitmap> PaintOnSurface(TComponent* AControl, int AWidth, int AHeight) {
  if (auto* control = ObjectAs<TControl>(AControl))
    control->SetBounds(control->Left(), control->Top(), AWidth, AHeight);
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(AWidth, AHeight);
  TCanvas canvas(*picture);
  canvas.Brush.Color = kBackdrop;
  canvas.FillRect(canvas.ClipRect());
  if (auto* control = ObjectAs<TKVVCLBaseControl>(AControl))
    control->WMPaint(&canvas);
  else if (auto* container = ObjectAs<TKVBaseContainer>(AControl))
    container->WMPaint(&canvas);
  return picture;
}

}  // namespace korvella::test
