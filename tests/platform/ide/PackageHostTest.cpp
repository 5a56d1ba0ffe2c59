// A design package loaded as an environment loads one: by its library's file name alone (this program links nothing
// of the package), registered, worked through the palette, the form designer and the object inspector, and unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/Controls.h"
#include "platform/ide/ComponentPalette.h"
#include "platform/ide/DesignEditors.h"
#include "platform/ide/DesignIntf.h"
#include "platform/ide/IDEServices.h"
#include "platform/ide/ObjectInspector.h"
#include "platform/rtl/Resources.h"

namespace korvella::test {
namespace {

// The package's library, as the build made it.
constexpr const char* kPackage = KORVELLA_DESIGN_PACKAGE;

class PackageHostTest : public ::testing::Test {
 protected:
  void SetUp() override { Package = TDesignPackage::Load(kPackage); }
  void TearDown() override {
    Designer.reset();
    Form.reset();
    if (Package) Package->Unload();
  }

  // A new form of the class that the package gave a design surface for application forms, open in the designer.
  void OpenForm() {
    TClass formClass = nullptr;
    for (const TCustomModuleRegistration& r : IDERegistry().CustomModules)
      if (std::string_view(r.ModuleClass->Name) == "TKVAppForm") formClass = r.ModuleClass;
    ASSERT_NE(formClass, nullptr);
    Form.reset(TComponent::CreateComponent(formClass, nullptr, {csDesigning}));
    Form->SetName("KVForm1");
    if (auto* control = ObjectAs<TControl>(Form.get())) control->SetBounds(0, 0, 640, 480);
    Designer = std::make_unique<TFormDesigner>(*Form);
  }

  // The palette entry of the class of that name.
  TComponentPalette::TEntry Entry(std::string_view AClassName) const {
    for (const TComponentPalette::TEntry& entry : Palette.Entries())
      if (AClassName == entry.ComponentClass->Name) return entry;
    ADD_FAILURE() << AClassName << " is on no palette page";
    return {};
  }

  TIDEEnvironment Environment;
  std::unique_ptr<TDesignPackage> Package;
  TComponentPalette Palette;
  TOwned<TComponent> Form;
  std::unique_ptr<TFormDesigner> Designer;
};

// The pixels of a picture, to tell pictures apart.
std::vector<TColor> PixelsOf(const TBitmap& APicture) {
  std::vector<TColor> pixels;
  for (int y = 0; y < APicture.Height(); ++y)
    for (int x = 0; x < APicture.Width(); ++x) pixels.push_back(APicture.Pixels(x, y));
  return pixels;
}

// Whether anything was drawn on the design surface's tile (silver where nothing is).
bool Drawn(const TBitmap& APicture) {
  const std::vector<TColor> pixels = PixelsOf(APicture);
  return std::any_of(pixels.begin(), pixels.end(), [](TColor c) { return c != 0xC0C0C0; });
}

TEST_F(PackageHostTest, TheEnvironmentSeesEverythingThePackageRegisters) {
  const TIDERegistry& registry = IDERegistry();
  struct TPage {
    const char* Name;
    std::size_t Count;
  };
  const TPage pages[] = {{"KV Standard", 37}, {"KV Data", 14}, {"KV Control", 9}, {"KV URL Responders", 3},
                         {"KV Authentication", 3}};
  ASSERT_EQ(registry.Palette.size(), std::size(pages));
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    EXPECT_EQ(registry.Palette[i].Page, pages[i].Name);
    EXPECT_EQ(registry.Palette[i].Classes.size(), pages[i].Count) << pages[i].Name;
  }
  EXPECT_EQ(registry.PropertyEditors.size(), 25u);
  EXPECT_EQ(registry.ComponentEditors.size(), 6u);
  EXPECT_EQ(registry.CustomModules.size(), 3u);
  EXPECT_EQ(Environment.Services.WizardServices()->Wizards().size(), 8u);
  EXPECT_EQ(Environment.Splash.Entries().size(), 1u);
  EXPECT_EQ(Environment.Services.AboutBoxServices()->Entries().size(), 1u);
  EXPECT_NE(GetClass("TKVTabPage"), nullptr);

  Package->Unload();
  EXPECT_TRUE(registry.Palette.empty());
  EXPECT_TRUE(Environment.Services.WizardServices()->Wizards().empty());
}

// What the package hands the runtime's registries lives in the package's memory: it leaves them with the package.
TEST_F(PackageHostTest, NothingOfTheUnloadedPackageStaysInTheResourceRegistry) {
  TIDEProject* project = Environment.Services.ModuleServices()->OpenProject("App/App.cpp");
  TIDEWizard* wizard = Environment.Services.WizardServices()->FindWizard("Holvex.KVTestUnitWizard");
  ASSERT_NE(wizard, nullptr);
  wizard->Execute();
  ASSERT_EQ(project->GetModuleCount(), 1) << "a test unit made from the package's templates";
  EXPECT_FALSE(ResourceNames("korvelladsn").empty());
  Package->Unload();
  EXPECT_TRUE(ResourceNames("korvelladsn").empty()) << "the templates";
  EXPECT_TRUE(ResourceNames("korvelladsn_pictures").empty()) << "the palette pictures";
}

// Every class of every palette page is placed on a new application form through the palette, and shows on the design
// surface: a control paints itself, any other component shows its palette picture. Every class has a picture of its
// own. A tab control shows its tabs once it has a page, which its component editor's first verb adds; the containers
// and the bound label paint through their painters like every other control.
TEST_F(PackageHostTest, ThePaletteMakesEveryRegisteredClassOnAFormWhereItPaints) {
  OpenForm();
  std::set<std::vector<TColor>> pictures;
  const std::vector<TComponentPalette::TEntry> entries = Palette.Entries();
  ASSERT_EQ(entries.size(), 66u);
  for (const TComponentPalette::TEntry& entry : entries) {
    SCOPED_TRACE(entry.ComponentClass->Name);
    EXPECT_TRUE(Palette.Offered(*Designer, entry));
    TComponent* component = Palette.Place(*Designer, entry, 8, 8);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->ClassType(), entry.ComponentClass);
    EXPECT_EQ(component->Owner(), Form.get());
    EXPECT_EQ(Designer->Selection(), std::vector<TPersistent*>{component});
    const TBitmap* picture = Palette.Picture(entry);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 24);
    EXPECT_EQ(picture->Height(), 24);
    pictures.insert(PixelsOf(*picture));
    if (std::string_view(entry.ComponentClass->Name) == "TKVTabControl") {
      TOwned<TDefaultEditor> editor = TDefaultEditor::NewEditor(
          IDERegistry().FindComponentEditor(entry.ComponentClass), component, Designer.get());
      ASSERT_EQ(editor->GetVerb(0), "Add page");
      editor->ExecuteVerb(0);
    }
    EXPECT_TRUE(Drawn(*Designer->PaintComponent(component)));
  }
  EXPECT_EQ(pictures.size(), entries.size()) << "a picture shared by two classes";
}

TEST_F(PackageHostTest, AFormTakesOnlyWhatItsDesignSurfaceAccepts) {
  OpenForm();
  const TComponentPalette::TEntry control{"Other", &TWinControl::StaticClass()};
  EXPECT_FALSE(Palette.Offered(*Designer, control)) << "a visual control that is no framework control";
  const int before = Form->ComponentCount();
  EXPECT_THROW(Palette.Place(*Designer, control, 0, 0), EDesignError);
  EXPECT_EQ(Form->ComponentCount(), before);
}

// The object inspector offers, for the properties the package registered editors for, those editors (reached on
// components of the palette, their nested objects and a collection's items); for others, the environment's own.
TEST_F(PackageHostTest, TheObjectInspectorFindsTheEditorsThePackageRegistered) {
  OpenForm();
  struct TCase {
    const char* Class;
    const char* Property;
    const char* Editor;
  };
  const TCase cases[] = {
      {"TKVButton", "Color", "TKVColorEditor"},
      {"TKVButton", "Font.Color", "TKVColorEditor"},
      {"TKVButton", "Font.FontFamily", "TKVFontFamilyProperty"},
      {"TKVButton", "Caption", "TStringProperty"},
      {"TKVButton", "Enabled", "TEnumProperty"},
      {"TKVEdit", "ScriptEvents", "TKVScriptEventsProperty"},
      {"TKVTreeView", "TreeNodes", "TTreeViewItemsProperty"},
      {"TKVDBLookupComboBox", "KeyField", "TKVKeyFieldProperty"},
      {"TKVDBLookupComboBox", "ListField", "TKVDataListFieldProperty"},
      {"TKVDBLookupListBox", "KeyField", "TKVKeyFieldProperty"},
      {"TKVRectangle", "BorderOptions.Color", "TKVColorEditor"},
      {"TKVRegion", "Color", "TKVColorEditor"},
      {"TKVRegion", "BorderOptions.Color", "TKVColorEditor"},
      {"TKVMenu", "MainMenuStyle.BGColor", "TKVColorEditor"},
      {"TKVMenu", "SubMenuStyle.BorderColor", "TKVColorEditor"},
      {"TKVGrid", "BorderColors.Dark", "TKVColorEditor"},
      {"TKVProgressIndicator", "BoxColor", "TKVColorEditor"},
      {"TKVImageFile", "ImageFile.Filename", "TFilenameReferenceProperty"},
  };
  TObjectInspector& inspector = *Environment.Services.ObjectInspector();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + "." + c.Property);
    TComponent* component = Palette.Place(*Designer, Entry(c.Class), 0, 0);
    inspector.Inspect(Designer.get(), {component});
    const TObjectInspector::TRow* row = inspector.FindRow(c.Property);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Editor->ClassName(), c.Editor);
  }

  // A grid column is a collection item: the inspector shows it when it is chosen in its collection.
  TComponent* grid = Palette.Place(*Designer, Entry("TKVDBGrid"), 0, 0);
  inspector.Inspect(Designer.get(), {grid});
  const TObjectInspector::TRow* columns = inspector.FindRow("Columns");
  ASSERT_NE(columns, nullptr);
  auto* collection = ObjectAs<TCollection>(columns->Editor->GetObjValue());
  ASSERT_NE(collection, nullptr);
  inspector.Inspect(Designer.get(), {collection->Add()});
  for (const char* field : {"DataField", "LinkField"}) {
    const TObjectInspector::TRow* row = inspector.FindRow(field);
    ASSERT_NE(row, nullptr) << field;
    EXPECT_EQ(row->Editor->ClassName(), "TKVDataGridColumnFieldProperty") << field;
  }
}

// An editor found through the inspector edits the property: a colour is shown by name and set by name.
TEST_F(PackageHostTest, AnInspectedPropertyIsEditedThroughItsEditor) {
  OpenForm();
  TComponent* button = Palette.Place(*Designer, Entry("TKVButton"), 0, 0);
  TObjectInspector& inspector = *Environment.Services.ObjectInspector();
  inspector.Inspect(Designer.get(), {button});
  const TObjectInspector::TRow* color = inspector.FindRow("Color");
  ASSERT_NE(color, nullptr);
  const int modified = Designer->ModifiedCount();
  color->Editor->SetValue("clWebALICEBLUE");
  EXPECT_EQ(color->Editor->GetValue(), "clWebALICEBLUE");
  EXPECT_EQ(Designer->ModifiedCount(), modified + 1);
}

// Several components selected: the inspector lists only what all of them publish alike, and its editor sets all.
TEST_F(PackageHostTest, TheInspectorShowsWhatTheSelectedComponentsShare) {
  OpenForm();
  TComponent* button = Palette.Place(*Designer, Entry("TKVButton"), 0, 0);
  TComponent* edit = Palette.Place(*Designer, Entry("TKVEdit"), 0, 0);
  TObjectInspector& inspector = *Environment.Services.ObjectInspector();
  inspector.Inspect(Designer.get(), {button, edit});
  EXPECT_EQ(inspector.FindRow("Caption"), nullptr) << "a button's own";
  const TObjectInspector::TRow* left = inspector.FindRow("Left");
  ASSERT_NE(left, nullptr);
  left->Editor->SetValue("12");
  EXPECT_EQ(ObjectAs<TControl>(button)->Left(), 12);
  EXPECT_EQ(ObjectAs<TControl>(edit)->Left(), 12);
}

}  // namespace
}  // namespace korvella::test
