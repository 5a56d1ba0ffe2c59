// The bridge to the external HTML layout editor, with a recording editor standing in for the editor library.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVLayoutMgrHTML.h"
#include "Lib/server/KVDataModulePool.h"
#include "design/KVDsnHTMLMgr.h"
#include "platform/graphics/JpegImage.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {

// A form that reports the deletion of one of its controls while it is being destroyed, as the designer does when a
// whole form goes.
class TDyingForm : public TComponent {
 public:
  KV_CLASS(TDyingForm, TComponent)
  std::function<void()> OnDying;
  void Destroy() override {
    if (OnDying) OnDying();
    inherited::Destroy();
  }
};

namespace {

namespace fs = std::filesystem;

// The editor's designer: records every call as a line.
struct TRecordingEditor : IKVHTMLDesigner {
  std::vector<std::string> Calls;
  // What the editor does when told that a component changed, after recording the call.
  std::function<void(const std::string&)> OnChanged;
  void Release() override { Calls.push_back("release"); }
  void ComponentChanged(const std::string& AName) override {
    Calls.push_back("changed " + AName);
    if (OnChanged) OnChanged(AName);
  }
  void ComponentsInserted(int ACount, const std::string& ANames) override {
    Calls.push_back("inserted " + std::to_string(ACount) + " " + ANames);
  }
  void ComponentDeleted(const std::string& AName) override { Calls.push_back("deleted " + AName); }
  void Select(const std::string& AName) override { Calls.push_back("select " + AName); }
  void AddPaletteItem(const std::string& APage, const std::string& AClassName, void* /*AModule*/) override {
    Calls.push_back("palette " + APage + " " + AClassName);
  }
  void NameChanged(const std::string& AOldName, const std::string& ANewName) override {
    Calls.push_back("renamed " + AOldName + " " + ANewName);
  }
};

TRecordingEditor* gEditor = nullptr;
void* gAskedWith = nullptr;
int gReleased = 0;

class KVDsnHTMLMgrTest : public test::TDesignFixture {
 protected:
  void SetUp() override {
    TDesignFixture::SetUp();
    gEditor = &Editor;
    gReleased = 0;
    GLayoutMgrGetManager = [](void* AHandle) -> IKVHTMLDesigner* {
      gAskedWith = AHandle;
      return gEditor;
    };
    GLayoutMgrReleaseManager = [] { ++gReleased; };
    Work = fs::temp_directory_path() / ("kv-design-work-" + std::to_string(::getpid()));
    fs::create_directories(Work);
    Layout = TComponent::Create<TKVLayoutMgrHTML>(Root.get());
    Layout->SetName("Layout1");
    Edit = Make<TKVEdit>("Edit1");
    Edit->SetBounds(0, 0, 80, 22);
    Manager = TKVHTMLManager::Create(Layout, Designer.get(), Work.string());
  }
  void TearDown() override {
    Manager.reset();
    GLayoutMgrGetManager = nullptr;
    GLayoutMgrReleaseManager = nullptr;
    fs::remove_all(Work);
    TDesignFixture::TearDown();
  }

  TRecordingEditor Editor;
  fs::path Work;
  TKVLayoutMgrHTML* Layout = nullptr;
  TKVEdit* Edit = nullptr;
  TOwned<TKVHTMLManager> Manager;
};

TEST_F(KVDsnHTMLMgrTest, TheBridgeJoinsTheLayoutManagerAndTheEditor) {
  EXPECT_EQ(Layout->GetHTMLEditor(), Manager.get());
  EXPECT_EQ(Manager->GetHTMLDesigner(), &Editor);
  EXPECT_EQ(gAskedWith, ApplicationHandle());
  EXPECT_EQ(Manager->GetComponentList(), "Edit1\r\n") << "only framework controls, not the layout manager";
  Manager->ShowObjectInspector();
  EXPECT_EQ(Environment->Services.ObjectInspector()->ShowCount(), 1);
  Manager->RenameComponent("Edit1", "Name");
  EXPECT_EQ(Editor.Calls, std::vector<std::string>{"renamed Edit1 Name"});
}

TEST_F(KVDsnHTMLMgrTest, TheEditorWorksOnControlsByName) {
  const std::string made = Manager->CreateComponent("TKVEdit");
  ASSERT_FALSE(made.empty());
  EXPECT_NE(Root->FindComponent(made), nullptr);

  EXPECT_EQ(Manager->SelectComponent("Nothing"), "");
  EXPECT_EQ(Manager->SelectComponent("Edit1"), "Edit1");
  EXPECT_EQ(Designer->Selection(), std::vector<TPersistent*>{Edit});
  EXPECT_EQ(Manager->SelectComponent(""), "");
  EXPECT_TRUE(Designer->Selection().empty());

  const int modified = Designer->ModifiedCount();
  Manager->ResizeComponent("Nothing", 10, 10);
  EXPECT_EQ(Designer->ModifiedCount(), modified);
  Manager->ResizeComponent("Edit1", 150, 30);
  EXPECT_EQ(Edit->Width(), 150);
  EXPECT_EQ(Edit->Height(), 30);
  EXPECT_EQ(Designer->ModifiedCount(), modified + 1);

  Manager->DeleteComponent("Nothing");
  Manager->DeleteComponent(made);
  EXPECT_EQ(Root->FindComponent(made), nullptr);
  EXPECT_NE(Root->FindComponent("Edit1"), nullptr);
}

TEST_F(KVDsnHTMLMgrTest, TheDesignersNewsReachTheEditor) {
  Designer->SelectComponent(Edit);
  auto* second = Make<TKVEdit>("Edit2");
  auto* pool = Make<TKVDataModulePool>("Pool1");
  Designer->SetSelection({Edit, second});
  Designer->SelectComponent(pool);
  Designer->DeleteComponent(second);
  Designer->DeleteComponent(pool);
  EXPECT_EQ(Editor.Calls, (std::vector<std::string>{"select Edit1", "inserted 0 ", "select ", "select ",
                                                      "deleted Edit2"}));
}

TEST_F(KVDsnHTMLMgrTest, AModifiedSelectedControlIsRepaintedForTheEditor) {
  Designer->SelectComponent(Edit);
  Editor.Calls.clear();
  Designer->Modified();
  EXPECT_EQ(Editor.Calls, std::vector<std::string>{"changed Edit1"});
  TJPEGImage picture;
  picture.LoadFromFile((Work / "Edit1.jpg").string());
  EXPECT_EQ(picture.Width(), 80);
  EXPECT_EQ(picture.Height(), 22);

  fs::remove_all(Work);  // a picture that cannot be written is skipped
  EXPECT_NO_THROW(Manager->RepaintComponent("Edit1"));
  EXPECT_FALSE(fs::exists(Work / "Edit1.jpg"));
}

// An editor that fits a changed control to its cell resizes it; the resize marks the form modified, which brings
// the designer's notification back into the repaint on the same thread.
TEST_F(KVDsnHTMLMgrTest, AnEditorThatResizesAChangedControlIsToldOfItAgain) {
  Designer->SelectComponent(Edit);
  Editor.Calls.clear();
  Editor.OnChanged = [this](const std::string& AName) {
    if (Edit->Width() != 120) Manager->ResizeComponent(AName, 120, 30);
  };
  Designer->Modified();
  EXPECT_EQ(Editor.Calls, (std::vector<std::string>{"changed Edit1", "changed Edit1"}));
  TJPEGImage picture;
  picture.LoadFromFile((Work / "Edit1.jpg").string());
  EXPECT_EQ(picture.Width(), 120) << "the picture shows the new size";
  EXPECT_EQ(picture.Height(), 30);
}

// An editor that fits a changed control to its box whenever their sizes differ, on an auto-sized label whose every
// repaint sizes it to its caption again: the resize made while the editor is told of the change is told once, after
// it, and the exchange ends there. (The editor stops by itself after a few rounds, so that a loop fails here instead of
// overflowing the stack.)
TEST_F(KVDsnHTMLMgrTest, AChangeMadeWhileTheEditorIsToldOfOneIsToldOnceAfterIt) {
  auto* label = Make<TKVLabel>("Label1");
  label->SetCaption("A caption");
  label->SetAutoSize(true);
  Designer->SelectComponent(label);
  Editor.Calls.clear();
  int told = 0;
  Editor.OnChanged = [&](const std::string& AName) {
    if (++told > 10) return;
    if (label->Width() != 200 || label->Height() != 40) Manager->ResizeComponent(AName, 200, 40);
  };
  Designer->Modified();
  EXPECT_EQ(Editor.Calls, (std::vector<std::string>{"changed Label1", "changed Label1"}));
}

TEST_F(KVDsnHTMLMgrTest, TheEditedPageBecomesTheTemplate) {
  Manager->SetResult("<p><img id=\"Edit1\" src=\"Edit1.jpg\"></p>");
  EXPECT_NE(Layout->GetHTML()->Text().find("{%Edit1%}"), std::string::npos) << Layout->GetHTML()->Text();
  const std::string before = Layout->GetHTML()->Text();
  Manager->ReleaseComponent();
  Manager->SetResult("<p>other</p>");
  EXPECT_EQ(Layout->GetHTML()->Text(), before) << "without designer nothing is written back";
}

TEST_F(KVDsnHTMLMgrTest, ReleasingTellsTheEditorAndFreesItsLibrary) {
  GLayoutMgrDLL = dlopen(test::kDesignPackage, RTLD_NOW);
  ASSERT_NE(GLayoutMgrDLL, nullptr);
  Manager->ReleaseComponent();
  EXPECT_EQ(Editor.Calls, std::vector<std::string>{"release"});
  EXPECT_EQ(gReleased, 1);
  EXPECT_EQ(GLayoutMgrDLL, nullptr);
  EXPECT_EQ(GLayoutMgrGetManager, nullptr);
  EXPECT_EQ(Manager->GetHTMLDesigner(), nullptr);
  Designer->SelectComponent(Edit);
  EXPECT_EQ(Editor.Calls.size(), 1u) << "no more notifications";
}

TEST_F(KVDsnHTMLMgrTest, DeletingAWholeFormSendsNoDeletionsForItsControls) {
  TOwned<TDyingForm> form = TComponent::Create<TDyingForm>();
  auto* control = TComponent::Create<TKVEdit>(form.get());
  control->SetName("Inner");
  form->OnDying = [&] { Manager->ItemDeleted(Designer.get(), control); };
  form.reset();
  Manager->ItemDeleted(Designer.get(), Edit);
  EXPECT_EQ(Editor.Calls, std::vector<std::string>{"deleted Edit1"});
}

// A control renamed on a designed form whose HTML layout manager is being edited: the editor is told, so that its
// page keeps naming the control. A rename the form refuses, a control joining the form and a form that is not
// being designed tell it nothing.
TEST_F(KVDsnHTMLMgrTest, RenamingAControlOfTheDesignedFormTellsTheEditor) {
  for (const bool designing : {true, false}) {
    SCOPED_TRACE(designing ? "designing" : "at run time");
    const TComponentState state = designing ? TComponentState{csDesigning} : TComponentState{};
    TOwned<TComponent> made(TComponent::CreateComponent(&TKVAppForm::StaticClass(), nullptr, state));
    auto* form = static_cast<TKVAppForm*>(made.get());
    auto* layout = static_cast<TKVLayoutMgrHTML*>(
        TComponent::CreateComponent(&TKVLayoutMgrHTML::StaticClass(), form, state));
    form->set_LayoutMgr(layout);
    auto* edit = static_cast<TKVEdit*>(TComponent::CreateComponent(&TKVEdit::StaticClass(), form, state));
    edit->SetName("Edit1");
    auto* other = static_cast<TKVEdit*>(TComponent::CreateComponent(&TKVEdit::StaticClass(), form, state));
    other->SetName("Other");
    TOwned<TKVHTMLManager> manager = TKVHTMLManager::Create(layout, Designer.get(), Work.string());
    Editor.Calls.clear();

    edit->SetName("NameEdit");
    EXPECT_THROW(other->SetName("NameEdit"), EComponentError);
    auto* joining = static_cast<TKVEdit*>(TComponent::CreateComponent(&TKVEdit::StaticClass(), form, state));
    joining->SetName("Joining");
    EXPECT_EQ(Editor.Calls, designing ? std::vector<std::string>{"renamed Edit1 NameEdit"} : std::vector<std::string>{});
    manager.reset();
    form->set_LayoutMgr(nullptr);
  }
}

TEST_F(KVDsnHTMLMgrTest, PalettePagesKeepEachVisualClassOnceInFirstOrder) {
  int module = 0;
  TKVHTMLManager::RegisterComponents("Mine", &module, {&TKVEdit::StaticClass(), &TKVButton::StaticClass()});
  TKVHTMLManager::RegisterComponents("MINE", &module, {&TKVButton::StaticClass(), &TKVMemo::StaticClass()});
  TKVHTMLManager::RegisterComponents("Quiet", &module, {&TKVDataModulePool::StaticClass()});
  const THTMLPaletteItem* mine = nullptr;
  const THTMLPaletteItem* quiet = nullptr;
  for (const THTMLPaletteItem* item : TKVHTMLManager::PaletteItems()) {
    if (item->ModuleInstance != &module) continue;
    (item->PageName == "Quiet" ? quiet : mine) = item;
  }
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(mine->ClassNames.CommaText(), "TKVEdit,TKVButton,TKVMemo");
  EXPECT_EQ(quiet->ClassNames.Count(), 0) << "non-visual components are not offered";

  Manager->BuildPalette();
  EXPECT_NE(std::find(Editor.Calls.begin(), Editor.Calls.end(), "palette MINE TKVMemo"), Editor.Calls.end());
  EXPECT_NE(std::find(Editor.Calls.begin(), Editor.Calls.end(), "palette KV Standard TKVButton"), Editor.Calls.end());
  EXPECT_EQ(std::find(Editor.Calls.begin(), Editor.Calls.end(), "palette KV Control TKVDataModulePool"),
            Editor.Calls.end());
}

}  // namespace
}  // namespace korvella
