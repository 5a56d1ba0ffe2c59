// The test wizards (see KVDsnTestWizard.h).
#include "design/KVDsnTestWizard.h"

#include <filesystem>

#include "design/KVDsnTemplates.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

TKVTestGenerationSettings GKVTestGenerationSettings;

namespace {

constexpr const char* kAuthorPersonality = "Delphi.Personality";
constexpr const char* kGalleryParent = "Borland.Delphi.New";
constexpr const char* kTestWizardID = "Holvex.KVTestWizard";
constexpr const char* kTestUnitWizardID = "Holvex.KVTestUnitWizard";
constexpr const char* kTestCasePrefix = "KVTestCase";
constexpr const char* kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kPersonalValue = "Personal";
constexpr const char* kProjectsSubfolder = "Borland Studio Projects/";
constexpr const char* kSourceExt = "cpp";

// Asks the environment for a new unit and keeps its name and file name with the derived test case name.
void ProposeTestUnit() {
  std::string unit, className, fileName;
  ModuleServices().GetNewModuleAndClassName("", unit, className, fileName);
  CheckIdentifier(unit, "unit name");
  GKVTestGenerationSettings.UnitName = unit;
  GKVTestGenerationSettings.FileName = fileName;
  GKVTestGenerationSettings.TestCaseName = DerivedName(kTestCasePrefix, unit);
}

// Whether a project of that name is open, in a group or not (ignoring case).
bool ProjectOpen(const std::string& AName) {
  TModuleServices& services = ModuleServices();
  for (int i = 0; i < services.ModuleCount(); ++i)
    if (dynamic_cast<TIDEProject*>(services.Modules(i)) != nullptr && SameText(services.Modules(i)->Name, AName))
      return true;
  return false;
}

// The first "Project" + i that no open project has and no folder of AFolder has. Every open project counts, not only
// those of a group: the application under test is one of them, and a test project named like it (both "Project1"
// without a group) would give the build it links into two targets of one name.
std::string ProposedTestProjectName(const std::string& AFolder) {
  for (int i = 1;; ++i) {
    const std::string name = "Project" + std::to_string(i);
    if (!ProjectOpen(name) && !DirectoryExists(AFolder + name)) return name;
  }
}

// The framework application open as the current project, which a new test project tests: its name and its folder
// relative to ATestFolder. Nothing without one (or when its name could not name a build target).
void FindApplicationUnderTest(const std::string& ATestFolder) {
  GKVTestGenerationSettings.ApplicationName.clear();
  GKVTestGenerationSettings.ApplicationFolder.clear();
  TIDEProject* project = GetCurrentProject();
  if (!HasServerController(project) || !IsValidIdentifier(project->Name)) return;
  // A path relative to another holds only between two of one base: either folder may be named relative to the
  // working folder (a projects folder given so), the other absolute.
  const auto absolute = [](const std::string& AFolder) {
    return std::filesystem::absolute(AFolder).lexically_normal();
  };
  GKVTestGenerationSettings.ApplicationName = project->Name;
  GKVTestGenerationSettings.ApplicationFolder =
      absolute(ExtractFilePath(project->FileName)).lexically_relative(absolute(ATestFolder)).generic_string();
}

}  // namespace

void FinalizeKVDsnTestWizard() { GKVTestGenerationSettings = TKVTestGenerationSettings(); }

// ---- wizards -----------------------------------------------------------------------------------------------------

std::string TKVTestApplicationWizard::GetIDString() { return kTestWizardID; }
std::string TKVTestApplicationWizard::GetName() { return "New DUnit Test Project"; }
std::string TKVTestApplicationWizard::GetComment() { return "Creates a new Korvella DUnit test project"; }
std::string TKVTestApplicationWizard::GetGlyph() { return "KV_APP_ICON"; }
std::string TKVTestApplicationWizard::GetPersonality() { return kAuthorPersonality; }

TGalleryCategoryRef TKVTestApplicationWizard::GetGalleryCategory() {
  return GalleryCategory(KorvellaGalleryCategory, kGalleryParent, kTestWizardID);
}

void TKVTestApplicationWizard::Execute() {
  if (BorlandIDEServices == nullptr) return;
  ProposeTestUnit();
  const std::string folder = IncludeTrailingPathDelimiter(testwizard::GetIDEProjectPath());
  GKVTestGenerationSettings.ProjectName = ProposedTestProjectName(folder);
  // Each test project gets a folder of its own, so that it overwrites no file of another project.
  GKVTestGenerationSettings.ProjectFolder = folder + GKVTestGenerationSettings.ProjectName + "/";
  if (!ForceDirectories(GKVTestGenerationSettings.ProjectFolder))
    throw EKVWizardError("Cannot create the project folder " + GKVTestGenerationSettings.ProjectFolder);
  FindApplicationUnderTest(GKVTestGenerationSettings.ProjectFolder);
  testwizard::TKVProjectCreator creator;
  ModuleServices().CreateModule(creator);
}

std::string TKVTestUnitWizard::GetIDString() { return kTestUnitWizardID; }
std::string TKVTestUnitWizard::GetName() { return "New DUnit Test Case"; }
std::string TKVTestUnitWizard::GetComment() { return "Creates a new Korvella DUnit test case."; }
std::string TKVTestUnitWizard::GetGlyph() { return "KV_FORM_ICON"; }
std::string TKVTestUnitWizard::GetPersonality() { return kAuthorPersonality; }
TGalleryCategoryRef TKVTestUnitWizard::GetGalleryCategory() { return KorvellaGalleryCategory; }

void TKVTestUnitWizard::Execute() {
  if (BorlandIDEServices == nullptr) return;
  ProposeTestUnit();
  TIDEProject* project = GetCurrentProject();
  if (project == nullptr) return;
  testwizard::TKVUnitCreator creator(project);
  ModuleServices().CreateModule(creator);
}

namespace testwizard {

std::string GetIDEProjectPath() {
  std::string personal;
  if (BorlandIDEServices != nullptr)
    personal = BorlandIDEServices->UserSettings.ReadString(kShellFoldersKey, kPersonalValue);
  // Without the documents folder the projects folder is relative: under the working folder.
  return (personal.empty() ? std::string() : IncludeTrailingPathDelimiter(personal)) + kProjectsSubfolder;
}

std::string TKVNotifierObject::MakeFileName(const std::string& AName, const std::string& AExtension) const {
  return GKVTestGenerationSettings.ProjectFolder + AName + (AExtension.empty() ? "" : "." + AExtension);
}

// ---- source objects ----------------------------------------------------------------------------------------------

std::string TKVProjectFile::GetSource() {
  const TKVTestGenerationSettings& s = GKVTestGenerationSettings;
  return ExpandTemplate("KV_TEST_PROJECT", {s.ProjectName, s.UnitName, s.UnitName});
}

std::string TKVProjectOptionsFile::GetSource() {
  const TKVTestGenerationSettings& s = GKVTestGenerationSettings;
  const std::string& name = s.ProjectName;
  return ExpandTemplate("KV_TEST_PROJECT_CMAKE",
                        {name, name, TestedApplicationCMake(s.ApplicationName, s.ApplicationFolder), name, name, name,
                         TestedApplicationTarget(s.ApplicationName), name, name});
}

std::string TKVUnitFile::GetSource() {
  const TKVTestGenerationSettings& s = GKVTestGenerationSettings;
  return FillTemplate(ReplaceClassName(LoadTemplate("KV_TEST_UNIT"), "T" + s.TestCaseName), {s.UnitName});
}

// ---- creators ----------------------------------------------------------------------------------------------------

std::string TKVProjectCreator::GetFileName() { return MakeFileName(GKVTestGenerationSettings.ProjectName, kSourceExt); }
std::string TKVProjectCreator::GetOptionFileName() { return MakeFileName("CMakeLists", "txt"); }

TOTAFile TKVProjectCreator::NewOptionSource(const std::string& /*ProjectName*/) {
  return std::make_shared<TKVProjectOptionsFile>();
}

TOTAFile TKVProjectCreator::NewProjectSource(const std::string& /*ProjectName*/) {
  return std::make_shared<TKVProjectFile>();
}

void TKVProjectCreator::NewDefaultProjectModule(TIDEProject* Project) {
  TKVUnitCreator unit(Project);
  ModuleServices().CreateModule(unit);
}

std::string TKVUnitCreator::GetImplFileName() { return MakeFileName(GKVTestGenerationSettings.UnitName, kSourceExt); }

TOTAFile TKVUnitCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return std::make_shared<TKVUnitFile>();
}

}  // namespace testwizard

}  // namespace korvella
