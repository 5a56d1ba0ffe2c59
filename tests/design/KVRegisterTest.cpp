// Loading the design package into the environment: what it registers, its editors and design surfaces, and what
// its unloading leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVTreeview.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVUserSessionBase.h"
#include "Lib/core/KVFileReference.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/forms/KVFont.h"
#include "Lib/server/KVDataModulePool.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "design/KVDsnColor.h"
#include "design/KVDsnControlAbout.h"
#include "design/KVDsnEventsEditor.h"
#include "design/KVDsnPaintHandlers.h"
#include "design/KVDsnTabControl.h"
#include "design/KVDsnTestWizard.h"
#include "design/KVDsnTreeView.h"
#include "design/KVDsnWizard.h"
#include "design/KVRegister.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Forms.h"
#include "platform/data/SQLQuery.h"
#include "platform/ide/Dialogs.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {

// A visual control that is no framework control, known to the application form by its class name only.
class TChart : public TControl {
 public:
  KV_CLASS(TChart, TControl)
};

namespace {

using test::TDesignFixture;
namespace fs = std::filesystem;

using KVRegisterTest = TDesignFixture;

// The about box must show the very bitmap the splash screen got: the check compares pointers, so
// an equal copy of the image would fail it.
TEST_F(KVRegisterTest, TheProductAppearsOnTheSplashScreenAndInTheAboutBox) {
  EXPECT_EQ(Package->Description(), "Korvella 11.0 Design Package for CodeGear RAD Studio 2007");
  ASSERT_EQ(Environment->Splash.Entries().size(), 1u);
  EXPECT_EQ(Environment->Splash.Entries()[0].Title, "Korvella Ondra");
  ASSERT_NE(Environment->Splash.Entries()[0].Bitmap, nullptr);
  // Entries are kept by key; with exactly one asserted, begin() yields that single entry whatever
  // its key is.
  const auto& about = Environment->Services.AboutBoxServices()->Entries();
  ASSERT_EQ(about.size(), 1u);
  const TAboutBoxEntry& entry = about.begin()->second;
  EXPECT_EQ(entry.Title, "Korvella Ondra");
  EXPECT_EQ(entry.Description, "Korvella Ondra\r\nVersion: 11.0.64\r\nBuild Date: 20160201");
  EXPECT_EQ(entry.Image, Environment->Splash.Entries()[0].Bitmap);
}

// Three names appear twice, once for each language, so the name alone does not tell the wizards
// apart; IsCPlusPlus is checked at each position alongside it.
TEST_F(KVRegisterTest, EightRepositoryWizardsAreAddedInOrderAndRemovedAtUnload) {
  struct TExpected {
    const char* Name;
    bool CPlusPlus;
  };
  const TExpected expected[] = {
      {"Korvella Application Wizard", false}, {"New Form", false}, {"New Frame", false},
      {"New DUnit Test Project", false},      {"New DUnit Test Case", false},
      {"Korvella Application Wizard", true},  {"New Form", true},  {"New Frame", true},
  };
  TWizardServices& services = *Environment->Services.WizardServices();
  const std::vector<TIDEWizard*> wizards = services.Wizards();
  // The count of eight holds only if the two variants of a repeated name stay separate
  // registrations rather than one replacing the other.
  ASSERT_EQ(wizards.size(), std::size(expected)) << "every wizard has an identifier of its own";
  for (std::size_t i = 0; i < wizards.size(); ++i) {
    SCOPED_TRACE(i);
    // Every wizard must be a repository wizard; the ASSERT ends this iteration before a null
    // pointer from a failed cast is dereferenced.
    const auto* wizard = dynamic_cast<TKVRepositoryWizard*>(wizards[i]);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizards[i]->GetName(), expected[i].Name);
    EXPECT_EQ(wizard->IsCPlusPlus(), expected[i].CPlusPlus);
  }
  // The names are made non-empty first, so the emptiness checked after Unload shows that unloading
  // cleared these global settings, not that they were never set.
  GKVGenerationSettings.ProjectName = "Left";
  GKVTestGenerationSettings.ProjectName = "Left";
  Package->Unload();
  EXPECT_TRUE(services.Wizards().empty());
  EXPECT_TRUE(GKVGenerationSettings.ProjectName.empty()) << "the wizards' settings are released at unload";
  EXPECT_TRUE(GKVTestGenerationSettings.ProjectName.empty());
}

// Pages are compared by position, so their order matters as well as their contents; the counts add
// up to 37 + 14 + 9 + 3 + 3 = 66 classes.
TEST_F(KVRegisterTest, FivePalettePagesHoldTheFrameworkComponentsInOrder) {
  struct TCase {
    const char* Page;
    std::size_t Count;
    const char* First;
    const char* Last;
  };
  const TCase cases[] = {{"KV Standard", 37, "TKVSilverlight", "TKVRadioButton"},
                         {"KV Data", 14, "TKVDBCheckBox", "TKVDBRadioGroup"},
                         {"KV Control", 9, "TKVTemplateProcessorHTML", "TKVAJAXNotifier"},
                         {"KV URL Responders", 3, "TKVURLResponderEvent", "TKVURLResponderDirLister"},
                         {"KV Authentication", 3, "TKVAutherList", "TKVAutherEvent"}};
  const TIDERegistry& registry = IDERegistry();
  ASSERT_EQ(registry.Palette.size(), std::size(cases));
  std::size_t all = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TPalettePage& page = registry.Palette[i];
    EXPECT_EQ(page.Page, cases[i].Page);
    // An ASSERT here stops the iteration before front() and back() are called on a page whose size
    // is wrong, including an empty one.
    ASSERT_EQ(page.Classes.size(), cases[i].Count) << page.Page;
    EXPECT_STREQ(page.Classes.front()->Name, cases[i].First);
    EXPECT_STREQ(page.Classes.back()->Name, cases[i].Last);
    all += page.Classes.size();
  }
  // One non-ActiveX mark per palette class, so with the counts above this list must hold exactly
  // 66 entries.
  EXPECT_EQ(registry.NonActiveX.size(), all) << "every palette class is marked as no ActiveX control";
  // These two classes are looked up by name and are on none of the five pages, so a palette check
  // alone would not show that they are registered.
  EXPECT_NE(GetClass("TKVTabPage"), nullptr) << "tab pages stream without being on the palette";
  EXPECT_NE(GetClass("TKVHTMLManager"), nullptr) << "the layout editor bridge is found by name";
}

// The lookup key is the component class, the property's type name and the property name together.
// The font's Color and the button's Color get the same editor through their common type, while
// FontFamily and FontName share type and class but only FontFamily gets an editor, so the name
// takes part in the match. A null Expected means no editor applies.
TEST_F(KVRegisterTest, PropertyEditorsAttachByTypeClassAndName) {
  struct TCase {
    TClass Component;
    const char* Type;
    const char* Property;
    TClass Expected;
  };
  const TCase cases[] = {
      {&TKVDBGridColumn::StaticClass(), "string", "DataField", &TKVDataGridColumnFieldProperty::StaticClass()},
      {&TKVDBGridColumn::StaticClass(), "string", "LinkField", &TKVDataGridColumnFieldProperty::StaticClass()},
      {&TKVDBLookupComboBox::StaticClass(), "string", "KeyField", &TKVKeyFieldProperty::StaticClass()},
      {&TKVDBLookupComboBox::StaticClass(), "string", "ListField", &TKVDataListFieldProperty::StaticClass()},
      {&TKVTreeView::StaticClass(), "string", "TreeNodes", &TTreeViewItemsProperty::StaticClass()},
      {&TKVEdit::StaticClass(), "TKVScriptEvents", "ScriptEvents", &TKVScriptEventsProperty::StaticClass()},
      {&TKVButton::StaticClass(), "TKVColor", "Color", &TKVColorEditor::StaticClass()},
      {&TKVEdit::StaticClass(), "TKVColor", "BGColor", &TKVColorEditor::StaticClass()},
      {&TKVFont::StaticClass(), "TKVColor", "Color", &TKVColorEditor::StaticClass()},
      {&TKVFont::StaticClass(), "string", "FontFamily", &TKVFontFamilyProperty::StaticClass()},
      {&TKVEdit::StaticClass(), "string", "Text", nullptr},
      {&TKVFont::StaticClass(), "string", "FontName", nullptr},
  };
  // The total counts every property editor registration, including those the cases below do not
  // probe.
  EXPECT_EQ(IDERegistry().PropertyEditors.size(), 25u);
  for (const TCase& c : cases)
    EXPECT_EQ(IDERegistry().FindPropertyEditor(c.Component, c.Type, c.Property), c.Expected)
        << c.Component->Name << "." << c.Property;
}

// TKVButton and TKVRegion both get the about editor; the tree view and the tab control each get an
// editor of their own, and each of the three root classes gets its own design module.
TEST_F(KVRegisterTest, ComponentEditorsAndDesignSurfacesGoToTheirClasses) {
  const TIDERegistry& registry = IDERegistry();
  EXPECT_EQ(registry.FindComponentEditor(&TKVButton::StaticClass()), &TKVControlAbout::StaticClass());
  EXPECT_EQ(registry.FindComponentEditor(&TKVRegion::StaticClass()), &TKVControlAbout::StaticClass());
  EXPECT_EQ(registry.FindComponentEditor(&TKVTreeView::StaticClass()), &TKVTreeViewComponent::StaticClass());
  EXPECT_EQ(registry.FindComponentEditor(&TKVTabControl::StaticClass()), &TKVDsnTabControl::StaticClass());
  EXPECT_EQ(registry.FindCustomModule(&TKVAppForm::StaticClass()), &TKVDesignModule::StaticClass());
  EXPECT_EQ(registry.FindCustomModule(&TKVServerControllerBase::StaticClass()),
            &TKVServerControllerDesignModule::StaticClass());
  EXPECT_EQ(registry.FindCustomModule(&TKVUserSessionBase::StaticClass()),
            &TKVUserSessionDesignModule::StaticClass());

  // The editor is created with a null component, which is enough to read its verbs. Its list has
  // the about entry at index 0 and the tree-node verb at index 1, so the count is two.
  TOwned<TDefaultEditor> about =
      TDefaultEditor::NewEditor(&TKVTreeViewComponent::StaticClass(), nullptr, Designer.get());
  ASSERT_EQ(about->GetVerbCount(), 2);
  EXPECT_EQ(about->GetVerb(0), "Korvella Ondra");
  EXPECT_EQ(about->GetVerb(1), "Edit tree nodes");
}

// Calling Warning after load must land in the IDE message list, which shows that loading installed
// the warning hook.
TEST_F(KVRegisterTest, LoadingInstallsTheWarningHookAndThePainters) {
  Warning("Parent is not a container");
  ASSERT_FALSE(IDEMessages().empty());
  EXPECT_EQ(IDEMessages().back(), "Parent is not a container");
  EXPECT_FALSE(GIsBCB) << "the test program's name holds no BCB";

  // Paint handlers are chosen by class name: the button has one of its own, while the pool falls
  // back to the default painter.
  auto* button = Make<TKVButton>("Button1");
  auto* pool = Make<TKVDataModulePool>("Pool1");
  EXPECT_EQ(TKVBaseControl::CreatePaintHandler("TKVButton", button)->ClassType(),
            &TKVPaintHandlerButton::StaticClass());
  EXPECT_EQ(TKVBaseControl::CreatePaintHandler("TKVDataModulePool", pool)->ClassType(),
            &TKVPaintHandlerComponent::StaticClass())
      << "a class without a painter of its own gets the default painter";
}

// The button is made while the package is still loaded, so after Unload the painter lookup is
// asked about a live control and must still return null.
TEST_F(KVRegisterTest, UnloadingLeavesNoRegistrationHookOrPainterBehind) {
  auto* button = Make<TKVButton>("Button1");
  Package->Unload();
  const TIDERegistry& registry = IDERegistry();
  EXPECT_TRUE(registry.Palette.empty());
  EXPECT_TRUE(registry.PropertyEditors.empty());
  // Besides the registries, unload must clear the warning hook, the default painter and the
  // by-name class lookup, since each of them would otherwise refer into the unloaded package.
  EXPECT_FALSE(GWarningProc) << "the hook must not point into an unloaded package";
  EXPECT_EQ(GDefaultPaintHandler, nullptr);
  EXPECT_EQ(TKVBaseControl::CreatePaintHandler("TKVButton", button), nullptr);
  EXPECT_EQ(GetClass("TKVHTMLManager"), nullptr);
}

// The package is unloaded before the service is removed and then loaded again, so this load is the
// one that runs without wizard services; its palette and property editor counts must still match a
// normal load.
TEST_F(KVRegisterTest, WithoutWizardServicesTheRestIsStillRegistered) {
  Package->Unload();
  Environment->Services.RemoveWizardServices();
  Package = TDesignPackage::Load(test::kDesignPackage);
  EXPECT_EQ(IDERegistry().Palette.size(), 5u);
  EXPECT_EQ(IDERegistry().PropertyEditors.size(), 25u);
}

// A path that names no package makes Load throw rather than return a package. The test needs no
// fixture, since nothing has been loaded.
TEST(KVRegisterLoadTest, ALibraryThatIsNoPackageIsRefused) {
  EXPECT_THROW(TDesignPackage::Load("/nonexistent/libnothing.so"), EPackageError);
}

// ---- field-name editors ---------------------------------------------------------------------------------------------

class KVDataFieldPropertyTest : public TDesignFixture {
 protected:
  // Each test gets an in-memory SQLite table with three columns and an open query over it. Source
  // is left without a data set, so each test links it as the case needs.
  void SetUp() override {
    TDesignFixture::SetUp();
    Connection = TComponent::Create<TSQLConnection>();
    Connection->SetDriverName(TSQLConnection::kSQLite);
    Connection->SetDatabaseName(":memory:");
    Connection->Open();
    Connection->ExecSQL("CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(30), born DATE)");
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Connection.get());
    Query->SetSQL("SELECT id, name, born FROM people");
    Query->Open();
    Source = TComponent::Create<TDataSource>();
  }
  // Release runs in reverse order of creation: the data source before the query it may point to,
  // the query before its connection, and all of them before the fixture's own teardown.
  void TearDown() override {
    Source.reset();
    Query.reset();
    Connection.reset();
    TDesignFixture::TearDown();
  }
  // The editor is made for a single component and must report a value list. GetValues passes the
  // names to the callback one at a time, and they are collected in the order given, which the
  // tests compare exactly.
  std::vector<std::string> Offered(TClass AEditor, TPersistent* AComponent, const char* AProperty) {
    TOwned<TPropertyEditor> editor = TPropertyEditor::NewEditor(
        AEditor, Designer.get(), {AComponent}, FindPropInfo(AComponent->ClassType(), AProperty));
    EXPECT_TRUE(editor->GetAttributes().Contains(paValueList));
    std::vector<std::string> names;
    editor->GetValues([&](const std::string& S) { names.push_back(S); });
    return names;
  }
  TOwned<TSQLConnection> Connection;
  TOwned<TSQLQuery> Query;
  TOwned<TDataSource> Source;
};

// Three stages: with no data source and with a data source that has no data set, nothing is
// offered; once the query is attached, its columns come back in SELECT order.
TEST_F(KVDataFieldPropertyTest, AGridColumnOffersTheFieldsOfItsGridsDataSet) {
  const std::vector<std::string> fields = {"id", "name", "born"};
  auto* grid = Make<TKVDBGrid>("Grid1");
  // The editor works on the column, a collection item, and has to reach the grid's data set
  // through it.
  TCollectionItem* column = grid->Columns()->Add();
  const TClass editor = &TKVDataGridColumnFieldProperty::StaticClass();
  EXPECT_TRUE(Offered(editor, column, "DataField").empty()) << "a grid without data source";
  grid->SetDataSource(Source.get());
  EXPECT_TRUE(Offered(editor, column, "DataField").empty()) << "a data source without data set";
  Source->SetDataSet(Query.get());
  EXPECT_EQ(Offered(editor, column, "DataField"), fields);
  // The link is cleared before TearDown releases Source, so the grid does not refer to a released
  // data source.
  grid->SetDataSource(nullptr);
}

// A query designed on a form is closed: its field names are offered all the same, and it stays closed.
TEST_F(KVDataFieldPropertyTest, AClosedDataSetOffersItsFieldsAndStaysClosed) {
  // The query is closed before anything is linked, and the final check shows that reading its
  // field names did not open it.
  Query->Close();
  Source->SetDataSet(Query.get());
  auto* grid = Make<TKVDBGrid>("Grid1");
  grid->SetDataSource(Source.get());
  auto* lookup = Make<TKVDBLookupComboBox>("Lookup1");
  lookup->SetListSource(Source.get());
  const std::vector<std::string> fields = {"id", "name", "born"};
  EXPECT_EQ(Offered(&TKVDataGridColumnFieldProperty::StaticClass(), grid->Columns()->Add(), "DataField"), fields);
  EXPECT_EQ(Offered(&TKVDataListFieldProperty::StaticClass(), lookup, "ListField"), fields);
  EXPECT_FALSE(Query->Active());
  grid->SetDataSource(nullptr);
  lookup->SetListSource(nullptr);
}

// A query designed on a form whose connection is closed, as connections usually are at design time, to a database
// file that does not exist yet: nothing is offered, the connection stays closed and no database file is made.
TEST_F(KVDataFieldPropertyTest, AClosedConnectionStaysClosedAndMakesNoDatabase) {
  // The process id keeps the file name apart from other runs. The file is removed first, so the
  // later existence check cannot see a file left behind by an earlier run.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kv-design-fields-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  TOwned<TSQLConnection> closed = TComponent::Create<TSQLConnection>();
  closed->SetDriverName(TSQLConnection::kSQLite);
  closed->SetDatabaseName(file.string());
  TOwned<TSQLQuery> query = TComponent::Create<TSQLQuery>();
  query->SetConnection(closed.get());
  // The table named here exists nowhere, so the query has no fields to report without opening a
  // database.
  query->SetSQL("SELECT id, title FROM tasks");
  Source->SetDataSet(query.get());
  auto* grid = Make<TKVDBGrid>("Grid1");
  grid->SetDataSource(Source.get());
  EXPECT_TRUE(Offered(&TKVDataGridColumnFieldProperty::StaticClass(), grid->Columns()->Add(), "DataField").empty());
  EXPECT_FALSE(closed->Connected());
  EXPECT_FALSE(std::filesystem::exists(file));
  // The grid and source are unlinked here because the local query is destroyed at the end of this
  // test, before TearDown releases Source.
  grid->SetDataSource(nullptr);
  Source->SetDataSet(nullptr);
  std::filesystem::remove(file);
}

TEST_F(KVDataFieldPropertyTest, AListFieldOffersTheFieldsBehindTheListSource) {
  Source->SetDataSet(Query.get());
  auto* lookup = Make<TKVDBLookupComboBox>("Lookup1");
  lookup->SetListSource(Source.get());
  EXPECT_EQ(Offered(&TKVDataListFieldProperty::StaticClass(), lookup, "ListField"),
            (std::vector<std::string>{"id", "name", "born"}));
  // The list field editor also needs a ListSource property on its component; an edit has none, so
  // nothing is offered, although the editor still reports a value list, which Offered checks.
  auto* edit = Make<TKVEdit>("Edit1");
  EXPECT_TRUE(Offered(&TKVDataListFieldProperty::StaticClass(), edit, "Text").empty())
      << "a control without a ListSource property";
  lookup->SetListSource(nullptr);
}

// ---- other property editors -------------------------------------------------------------------------------------------

TEST_F(KVRegisterTest, TheFontFamilyEditorOffersFiveFamilies) {
  // The editor works on the button's font object, not on the button itself.
  auto* font = Make<TKVButton>("Button1")->get_WebFont();
  TOwned<TPropertyEditor> editor = TPropertyEditor::NewEditor(
      &TKVFontFamilyProperty::StaticClass(), Designer.get(), {font}, FindPropInfo(font->ClassType(), "FontFamily"));
  std::vector<std::string> values;
  editor->GetValues([&](const std::string& S) { values.push_back(S); });
  EXPECT_EQ(values, (std::vector<std::string>{"Helvetica, Sans-Serif, Verdana", "Helvetica, Arial, Verdana",
                                              "Arial, Sans-Serif, Verdana", "Sans-Serif, Helvetica, Arial",
                                              "Verdana, Helvetica, Sans-Serif"}));
  // The five families are only suggestions: SetValue keeps text outside the list as it is.
  editor->SetValue("Courier");
  EXPECT_EQ(font->GetFontFamily(), "Courier") << "any other text may be typed";
}

TEST_F(KVRegisterTest, TheScriptEventsEditorChangesTheControlOnlyWhenConfirmed) {
  auto* edit = Make<TKVEdit>("Edit1");
  TOwned<TPropertyEditor> editor = TPropertyEditor::NewEditor(
      &TKVScriptEventsProperty::StaticClass(), Designer.get(), {edit}, FindPropInfo(edit->ClassType(), "ScriptEvents"));
  // The events are edited in a dialog, with no sub-properties in the inspector.
  const TPropertyAttributes attributes = editor->GetAttributes();
  EXPECT_TRUE(attributes.Contains(paDialog));
  EXPECT_FALSE(attributes.Contains(paSubProperties));

  // Cancel runs first, so the empty event text expected after Cancel cannot come from an earlier
  // OK. The fake modal fills the memo in both rounds, which makes the dialog's answer the only
  // difference.
  for (const TModalResult answer : {mrCancel, mrOk}) {
    IDEUser().ShowModal = [answer](TObject& AWindow) {
      auto& window = dynamic_cast<TfrmEventsEditor&>(AWindow);
      window.Memo().SetText("alert(1);");
      return answer == mrOk ? window.OK() : window.Cancel();
    };
    const int modified = Designer->ModifiedCount();
    editor->Edit();
    EXPECT_EQ(edit->get_ScriptEvents()->GetItemByEvent("onAbort"), answer == mrOk ? "alert(1);" : "");
    // Only a confirmed dialog marks the designer as modified, once.
    EXPECT_EQ(Designer->ModifiedCount() - modified, answer == mrOk ? 1 : 0);
  }
}

// The project folder gets a name unique to the process. Files inside it are stored relative to it;
// files outside are stored only when the user confirms.
TEST_F(KVRegisterTest, AFileReferenceOutsideTheProjectFolderNeedsConfirmation) {
  const fs::path project = fs::temp_directory_path() / ("kv-design-project-" + std::to_string(::getpid()));
  fs::create_directories(project / "files");
  SetIDEProjectFolder(project.string());
  TKVFileReference reference;
  TOwned<TPropertyEditor> editor = TPropertyEditor::NewEditor(
      &TFilenameReferenceProperty::StaticClass(), Designer.get(), {&reference},
      FindPropInfo(reference.ClassType(), "Filename"));

  struct TCase {
    std::string Chosen;
    TModalResult Confirmation;
    std::string Stored;
  };
  // Cases run in order, and the value is kept between them: the first stores "files/a.txt" without
  // needing confirmation, the next two are refused and keep that value, including a path that
  // escapes the folder through "..", and the last is confirmed and stored absolute.
  const TCase cases[] = {
      {(project / "files" / "a.txt").string(), mrNo, "files/a.txt"},
      {"/etc/passwd", mrNo, "files/a.txt"},
      {(project / ".." / "x.txt").string(), mrNo, "files/a.txt"},
      {"/tmp/elsewhere.txt", mrYes, "/tmp/elsewhere.txt"},
  };
  for (const TCase& c : cases) {
    std::string initialDir;
    // The fake dialog checks the filter, hands back the case's file and returns true, as if the
    // user pressed Open; the initial folder is recorded but not checked.
    IDEUser().OpenFile = [&](const std::string& ADir, std::string& AName, const std::string& AFilter) {
      EXPECT_EQ(AFilter, "All files (*.*)|*.*");
      initialDir = ADir;
      AName = c.Chosen;
      return true;
    };
    IDEUser().Confirm = [&](const std::string&) { return c.Confirmation; };
    editor->Edit();
    EXPECT_EQ(editor->GetValue(), c.Stored) << c.Chosen;
  }
  // The project folder setting is cleared before the directory is deleted, so no later test starts
  // with this folder as its project.
  SetIDEProjectFolder("");
  fs::remove_all(project);
}

// ---- design surfaces -------------------------------------------------------------------------------------------------

TEST_F(KVRegisterTest, DesignSurfacesAcceptTheComponentsTheyCanHold) {
  // The form surface accepts framework controls, frames, a control from outside the framework and
  // the pool, and it refuses a bare TWinControl and a dialog. The controller and session surfaces
  // accept only the dialog and the pool.
  struct TCase {
    TClass Component;
    bool OnForm;
    bool OnControllerOrSession;
  };
  const TCase cases[] = {
      {&TKVButton::StaticClass(), true, false},
      {&TKVRegion::StaticClass(), true, false},
      {&TFrame::StaticClass(), true, false},
      {&TChart::StaticClass(), true, false},
      {&TWinControl::StaticClass(), false, false},
      {&TOpenDialog::StaticClass(), false, true},
      {&TKVDataModulePool::StaticClass(), true, true},
  };
  const TClass modules[] = {&TKVDesignModule::StaticClass(), &TKVServerControllerDesignModule::StaticClass(),
                            &TKVUserSessionDesignModule::StaticClass()};
  for (const TCase& c : cases)
    for (std::size_t m = 0; m < std::size(modules); ++m) {
      // Each case gets a new module for each surface, so no accept or refuse decision carries over
      // from an earlier check.
      TOwned<TCustomModule> module = TCustomModule::NewModule(modules[m], Root.get(), Designer.get());
      // Index 0 is the form module; indexes 1 and 2, controller and session, share one expected
      // column.
      EXPECT_EQ(module->ValidateComponentClass(c.Component), m == 0 ? c.OnForm : c.OnControllerOrSession)
          << c.Component->Name << " on " << modules[m]->Name;
    }
}

}  // namespace
}  // namespace korvella
