// The development environment's stand-in: the repository keeps wizards by index, the module services name new
// units and write what creators give, the settings store compares names ignoring case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/ide/IDEServices.h"
#include "platform/ide/ToolsAPI.h"

namespace korvella::test {
namespace {

// Answers its identifier and its name with the one string it was built with and leaves every other
// property empty or null, so the repository tests see nothing but the identifier by which a second
// wizard of the same one is refused.
class TFakeWizard : public TIDEWizard {
 public:
  explicit TFakeWizard(std::string AID) : FID(std::move(AID)) {}
  std::string GetIDString() override { return FID; }
  std::string GetName() override { return FID; }
  void Execute() override {}
  std::string GetAuthor() override { return {}; }
  std::string GetComment() override { return {}; }
  std::string GetPage() override { return {}; }
  std::string GetGlyph() override { return {}; }
  std::string GetDesigner() override { return {}; }
  TGalleryCategoryRef GetGalleryCategory() override { return nullptr; }
  std::string GetPersonality() override { return {}; }

 private:
  std::string FID;
};

// Fixed text handed back by the fake creator, so that reading a written file shows which of the
// three sources ended up in it.
class TText : public IOTAFile {
 public:
  explicit TText(std::string AText) : FText(std::move(AText)) {}
  std::string GetSource() override { return FText; }
  int GetAge() override { return -1; }

 private:
  std::string FText;
};

// A form unit whose files carry their kind as text.
class TFakeUnitCreator : public IOTAModuleCreator {
 public:
  // The project given here is returned as the owner, and the created module is then expected in
  // that project's module list; AImpl is the implementation file name, given either with a folder
  // or as a bare name.
  TFakeUnitCreator(TIDEProject* AProject, std::string AImpl) : FProject(AProject), FImpl(std::move(AImpl)) {}
  std::string GetCreatorType() override { return "Form"; }
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  TIDEModule* GetOwner() override { return FProject; }
  bool GetUnnamed() override { return false; }
  std::string GetAncestorName() override { return "TKVAppForm"; }
  std::string GetImplFileName() override { return FImpl; }
  std::string GetIntfFileName() override { return {}; }
  // The test expects this name in the created module's FormName, not one derived from the file
  // name.
  std::string GetFormName() override { return "KVForm9"; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return true; }
  bool GetShowSource() override { return true; }
  TOTAFile NewFormFile(const std::string&, const std::string&) override { return std::make_shared<TText>("form"); }
  TOTAFile NewImplSource(const std::string&, const std::string&, const std::string&) override {
    return std::make_shared<TText>("impl");
  }
  TOTAFile NewIntfSource(const std::string&, const std::string&, const std::string&) override {
    return std::make_shared<TText>("intf");
  }
  // Records the module it is told about, so a test can check it is the very pointer CreateModule
  // returned.
  void FormCreated(TIDEModule* AModule) override { Created = AModule; }
  TIDEModule* Created = nullptr;

 private:
  TIDEProject* FProject;
  std::string FImpl;
};

// Binary mode keeps the bytes as written, so the comparison is with exactly the text a creator
// gave.
std::string ReadText(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Indices differ per wizard, and both a repeated identifier and a null wizard get -1. Removing by
// A's index leaves B alone at position 0, and looking up A then gives null.
TEST(ToolsAPITest, TheRepositoryKeepsWizardsByTheirIndex) {
  TWizardServices services;
  const int a = services.AddWizard(std::make_shared<TFakeWizard>("A"));
  const int b = services.AddWizard(std::make_shared<TFakeWizard>("B"));
  EXPECT_NE(a, b);
  EXPECT_EQ(services.AddWizard(std::make_shared<TFakeWizard>("A")), -1) << "one wizard per identifier";
  EXPECT_EQ(services.AddWizard(nullptr), -1);
  services.RemoveWizard(a);
  ASSERT_EQ(services.Wizards().size(), 1u);
  EXPECT_EQ(services.Wizards()[0]->GetIDString(), "B");
  EXPECT_EQ(services.FindWizard("A"), nullptr);
}

// Without a project the name has no folder. Once Unit2 is open in the project's folder, the next
// name is Unit3 rather than the free Unit1, and the file sits beside the project file.
TEST(ToolsAPITest, NewUnitsAreNamedAfterTheOpenOnesInTheActiveProjectsFolder) {
  TModuleServices services;
  std::string unit, cls, file;
  services.GetNewModuleAndClassName("", unit, cls, file);
  EXPECT_EQ(unit, "Unit1");
  EXPECT_EQ(cls, "TForm1");
  EXPECT_EQ(file, "Unit1.cpp") << "no project: no folder";
  // The paths are only names here: nothing in this test reads or writes them.
  TIDEProject* project = services.OpenProject("/work/P/P.cpp");
  services.OpenUnit(project, "/work/P/Unit2.cpp");
  services.GetNewModuleAndClassName("", unit, cls, file);
  EXPECT_EQ(unit, "Unit3") << "Unit2 is open";
  EXPECT_EQ(file, "/work/P/Unit3.cpp");
}

TEST(ToolsAPITest, ACreatedUnitGetsItsSourceHeaderAndFormFile) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "korvella-ide-test";
  // Cleared first, because a file left over from an earlier run would already exist, and the next
  // test shows that writing over existing files needs the user's consent.
  std::filesystem::remove_all(root);
  TModuleServices services;
  TIDEProject* project = services.OpenProject((root / "P.cpp").string());
  TFakeUnitCreator creator(project, (root / "Unit9.cpp").string());
  // The implementation source goes to the given name, the header sits beside it with .h, and the
  // form goes into a forms subfolder with .dfm. The module's name is the file's stem.
  TIDEModule* module = services.CreateModule(creator);
  EXPECT_EQ(creator.Created, module);
  ASSERT_EQ(project->GetModuleCount(), 1);
  EXPECT_EQ(project->GetModule(0), module);
  EXPECT_EQ(module->Name, "Unit9");
  EXPECT_EQ(module->FormName, "KVForm9");
  EXPECT_EQ(ReadText(root / "Unit9.cpp"), "impl");
  EXPECT_EQ(ReadText(root / "Unit9.h"), "intf");
  EXPECT_EQ(ReadText(root / "forms" / "Unit9.dfm"), "form");

  // With a bare name the sources are kept only in the module's Texts map, under names derived from
  // it. The loop checks relative paths, so in the current directory, that none of them reached the
  // disk.
  TFakeUnitCreator unsaved(project, "Loose.cpp");
  TIDEModule* loose = services.CreateModule(unsaved);
  EXPECT_EQ(loose->Texts["Loose.cpp"], "impl");
  EXPECT_EQ(loose->Texts["Loose.dfm"], "form");
  for (const char* file : {"Loose.cpp", "Loose.h", "Loose.dfm", "forms/Loose.dfm"})
    EXPECT_FALSE(std::filesystem::exists(file)) << file << ": a unit named without folder is not saved";
  std::filesystem::remove_all(root);
}

// A unit made, or an unnamed unit saved, where a file of it exists: nothing of it is written unless the user agrees
// to replace what exists, and a refused unit leaves the project's module list as it was.
TEST(ToolsAPITest, NoFileThatExistsIsReplacedUnlessTheUserAgrees) {
  // A folder of its own, so the other test's files cannot cause or hide a conflict.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "korvella-ide-replace-test";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // Both units clash only on their header, so a write that would have replaced the .cpp or the
  // form is still held back because of the .h alone.
  std::ofstream(root / "Unit9.h") << "mine";
  std::ofstream(root / "Loose.h") << "mine";
  TModuleServices services;
  TIDEProject* project = services.OpenProject((root / "P.cpp").string());
  TFakeUnitCreator unsaved(project, "Loose.cpp");
  // Made before the question handler is set and never written to disk, so it asks nothing; the two
  // questions counted later come from the two refused attempts only.
  TIDEModule* loose = services.CreateModule(unsaved);
  std::vector<std::string> asked;
  TModalResult answer = mrNo;
  // The handler records each question and returns answer by reference, so setting answer to mrYes
  // later changes the reply without installing a new handler.
  IDEUser().Confirm = [&](const std::string& AText) {
    asked.push_back(AText);
    return answer;
  };

  TFakeUnitCreator over(project, (root / "Unit9.cpp").string());
  // Only the header clashes, yet the .cpp is not written either: a refused unit writes none of its
  // files.
  EXPECT_THROW(services.CreateModule(over), EFilesExist);
  EXPECT_EQ(project->GetModuleCount(), 1) << "the refused unit is not the project's";
  // The refused module stays known to the services, which count it along with the loose one, but
  // it is not in the project.
  EXPECT_EQ(services.ModuleCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(root / "Unit9.cpp"));
  EXPECT_EQ(ReadText(root / "Unit9.h"), "mine");
  try {
    services.SaveModule(*loose, root.string());
    ADD_FAILURE() << "saved over a file that exists";
  } catch (const EFilesExist& error) {
    // The error names the file that exists, so the user can see which file blocked the save.
    EXPECT_NE(error.Message.find((root / "Loose.h").string()), std::string::npos) << error.Message;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "Loose.cpp"));
  // A refused save leaves the module under its bare name.
  EXPECT_EQ(loose->FileName, "Loose.cpp");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find((root / "Unit9.h").string()), std::string::npos) << asked[0];

  // The same save, now agreed to, writes all three files and gives the module its full path.
  answer = mrYes;
  services.SaveModule(*loose, root.string());
  EXPECT_EQ(loose->FileName, (root / "Loose.cpp").string());
  EXPECT_EQ(ReadText(root / "Loose.cpp"), "impl");
  EXPECT_EQ(ReadText(root / "Loose.h"), "intf");
  EXPECT_EQ(ReadText(root / "forms" / "Loose.dfm"), "form");
  // Exactly the three files of the agreed save, in the order implementation, header, form; the
  // refused attempts add nothing.
  EXPECT_EQ(services.WrittenFiles(),
            (std::vector<std::string>{(root / "Loose.cpp").string(), (root / "Loose.h").string(),
                                      (root / "forms" / "Loose.dfm").string()}));
  // The handler is shared and captures this test's locals, so it is cleared before they go out of
  // scope.
  IDEUser() = {};
  std::filesystem::remove_all(root);
}

// Keys and value names match in any letter case, and a value never written reads as empty text. In
// the gallery, adding an identifier that already exists returns the category already there,
// whatever display name is given the second time.
TEST(ToolsAPITest, SettingsAndGalleryFindWhatWasPutThere) {
  TIDEUserSettings settings;
  EXPECT_FALSE(settings.KeyExists("\\Software\\X"));
  settings.WriteString("\\Software\\X", "Name", "value");
  EXPECT_TRUE(settings.KeyExists("\\SOFTWARE\\x"));
  EXPECT_EQ(settings.ReadString("\\software\\X", "NAME"), "value");
  EXPECT_EQ(settings.ReadString("\\Software\\X", "Other"), "");

  TGalleryCategoryManager gallery;
  const TGalleryCategoryRef parent = gallery.FindCategory("Borland.CBuilder.New");
  ASSERT_NE(parent, nullptr);
  const TGalleryCategoryRef mine = gallery.AddCategory(parent, "Mine", "Mine");
  EXPECT_EQ(gallery.AddCategory(parent, "Mine", "Other"), mine);
  EXPECT_EQ(gallery.FindCategory("Mine")->Parent, parent);
}

// With no handlers set, a modal dialog answers mrCancel and a folder browse answers false. The
// scope points BorlandIDEServices at ide.
TEST(ToolsAPITest, WithoutHandlersDialogsAreCancelled) {
  TIDEServices ide;
  EXPECT_EQ(ide.ShowModal(nullptr), TModalResult::mrCancel);
  EXPECT_FALSE(ide.BrowseForFolder());
  TIDEServicesScope scope(ide);
  EXPECT_EQ(BorlandIDEServices, &ide);
}

}  // namespace
}  // namespace korvella::test
