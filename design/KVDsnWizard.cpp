// The application, form and frame wizards and their module creators (see KVDsnWizard.h).
#include "design/KVDsnWizard.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "design/KVDsnAppWizardForm.h"
#include "design/KVDsnTemplates.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// Shared by the wizards and the creators: each wizard's Execute fills it before CreateModule, and
// the creators and source objects read it back during that call.
TKVGenerationSettings GKVGenerationSettings;
// Made on first use by GalleryCategory, one per personality, and released by FinalizeKVDsnWizard.
TGalleryCategoryRef KorvellaGalleryCategory;
TGalleryCategoryRef KorvellaGalleryCategoryBCB;

namespace {

// What the wizards answer the environment.
constexpr const char* kAuthor = "Holvex Software";
constexpr const char* kPage = "Korvella";
constexpr const char* kDesigner = "dfm";
constexpr const char* kGalleryName = "Korvella";
constexpr const char* kAppIcon = "KV_APP_ICON";
constexpr const char* kFormIcon = "KV_FORM_ICON";
constexpr const char* kDelphiPersonality = "Delphi.Personality";
constexpr const char* kCPlusPlusPersonality = "CPlusPlusBuilder.Personality";
constexpr const char* kDelphiGallery = "Borland.Delphi.New";
constexpr const char* kCPlusPlusGallery = "Borland.CBuilder.New";
// The C++ personality's wizards use these IDs with kCPlusPlusIDSuffix appended (see WizardID).
constexpr const char* kAppWizardID = "Holvex.KVApplicationWizard";
constexpr const char* kUnitWizardID = "Holvex.KVUnitWizard";
constexpr const char* kFrameWizardID = "Holvex.KVFrameWizard";
constexpr const char* kCPlusPlusIDSuffix = "_BCB";

// Where the projects folder is looked up.
constexpr const char* kProjectsDirVariable = "BDSPROJECTSDIR";
// Read from the environment's user settings when kProjectsDirVariable is unset or empty.
constexpr const char* kIDEGlobalsKey = "\\Software\\Borland\\BDS\\4.0\\Globals";
constexpr const char* kDefaultProjectsValue = "DefaultProjectsDirectory";
// Gives the user's documents folder, under which kProjectsSubfolder is used.
constexpr const char* kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kPersonalValue = "Personal";
constexpr const char* kProjectsSubfolder = "Borland Studio Projects";
constexpr const char* kInstallKey = "\\Software\\Holvex Software\\Korvella";
constexpr const char* kInstallValue = "BCB Install Path";
// Appended to the install folder to form the include path that SetupProject adds.
constexpr const char* kIncludeSubfolder = "include/korvella";

// The generated files' fixed names.
constexpr const char* kServerController = "ServerController";
constexpr const char* kUserSessionUnit = "UserSessionUnit";
constexpr const char* kDataModuleUnit = "DatamoduleUnit";
constexpr const char* kSourceExt = "cpp";
// DerivedName joins these with the unit name's digits, for example "KVForm" and "Unit1" give
// "KVForm1".
constexpr const char* kFormPrefix = "KVForm";
constexpr const char* kFramePrefix = "KVFrame";
// Target names the build tools keep for themselves (the generators' own targets, and those of testing and packaging,
// which a project may switch on later); a project named so cannot be configured.
constexpr std::array<std::string_view, 15> kReservedTargetNames = {
    "all",           "ALL_BUILD",  "clean", "edit_cache", "help",    "install", "INSTALL",       "preinstall",
    "rebuild_cache", "ZERO_CHECK", "test",  "RUN_TESTS",  "package", "PACKAGE", "package_source"};
// The %s is filled with the project name by Format.
constexpr const char* kUnitNameTaken =
    "The project name \"%s\" is the name of a unit the wizard writes into the project: the project's program would "
    "overwrite it. Choose another name.";
constexpr const char* kTargetNameReserved =
    "The project name \"%s\" is a target name the build tools reserve: the project could not be built. Choose "
    "another name.";

// The C++ personality gets the base ID with kCPlusPlusIDSuffix appended, so both personalities
// register the same wizard under distinct IDs.
std::string WizardID(const char* ABase, bool ACPlusPlus) {
  return std::string(ABase) + (ACPlusPlus ? kCPlusPlusIDSuffix : "");
}

// Only returns the stored category; it stays empty until GalleryCategory has run for that
// personality.
TGalleryCategoryRef KeptCategory(bool ACPlusPlus) {
  return ACPlusPlus ? KorvellaGalleryCategoryBCB : KorvellaGalleryCategory;
}

std::string GalleryParent(bool ACPlusPlus) { return ACPlusPlus ? kCPlusPlusGallery : kDelphiGallery; }

// Appends ";" and AEntry to the option unless it already holds AEntry.
void AppendPathOption(TIDEProjectOptions& AOptions, const std::string& AName, const std::string& AEntry) {
  // An empty entry adds nothing.
  if (AEntry.empty()) return;
  const std::string value = AOptions.GetOptionValue(AName);
  if (value.find(AEntry) != std::string::npos) return;
  AOptions.SetOptionValue(AName, value + ";" + AEntry);
}

// Asks the environment for a new unit and keeps its name and file name with the derived form name.
void ProposeUnit(const char* AFormPrefix) {
  std::string unit, className, fileName;
  // The empty first argument asks for the environment's default prefix; unit, className and
  // fileName come back filled.
  ModuleServices().GetNewModuleAndClassName("", unit, className, fileName);
  // Throws before anything is written, so a bad unit name leaves the settings as they were.
  CheckIdentifier(unit, "unit name");
  GKVGenerationSettings.UnitName = unit;
  GKVGenerationSettings.FileName = fileName;
  // For example, "KVForm" and unit "Unit1" give "KVForm1".
  GKVGenerationSettings.FormName = DerivedName(AFormPrefix, unit);
}

// Converts the shared source object to the TOTAFile that the creator callbacks return.
TOTAFile Source(std::shared_ptr<TKVSourceFile> AFile) { return AFile; }

}  // namespace

void FinalizeKVDsnWizard() {
  // Back to default values, so nothing from this session outlives the package.
  GKVGenerationSettings = TKVGenerationSettings();
  KorvellaGalleryCategory.reset();
  KorvellaGalleryCategoryBCB.reset();
}

// ---- helpers -----------------------------------------------------------------------------------------------------

bool IsValidIdentifier(const std::string& AName) {
  // An empty name or one starting with a digit fails; only ASCII letters, digits and "_" pass, so
  // "_a1" is valid and "1ab" is not.
  if (AName.empty() || (AName.front() >= '0' && AName.front() <= '9')) return false;
  for (const char c : AName)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void CheckIdentifier(const std::string& AName, const std::string& AWhat) {
  if (!IsValidIdentifier(AName))
    throw EKVWizardError("The " + AWhat + " \"" + AName +
                         "\" is not an identifier (letters, digits and \"_\", not first a digit).");
}

std::string ProjectNameConflict(const std::string& AName, const std::string& AMainUnit) {
  // Compared with ==, so the match is case-sensitive: "UserSessionUnit" is refused and
  // "usersessionunit" is not.
  for (const char* unit : {kServerController, kUserSessionUnit, kDataModuleUnit})
    if (AName == unit) return Format(kUnitNameTaken, {AName});
  // The main form's unit is checked too, so a project named "Unit1" is refused while that unit is
  // "Unit1"; an empty main unit skips this check.
  if (!AMainUnit.empty() && AName == AMainUnit) return Format(kUnitNameTaken, {AName});
  // Case-sensitive as well: "install" and "INSTALL" are both listed, "Install" isn't.
  if (std::find(kReservedTargetNames.begin(), kReservedTargetNames.end(), AName) != kReservedTargetNames.end())
    return Format(kTargetNameReserved, {AName});
  // An empty result means the name is free.
  return {};
}

std::string DerivedName(const std::string& APrefix, const std::string& AUnitName) {
  // The unit name's first four characters are dropped whatever they are, so "Unit12" gives prefix
  // + "12", and "Unit" or anything shorter gives the prefix alone.
  return APrefix + (AUnitName.size() > 4 ? AUnitName.substr(4) : std::string());
}

TModuleServices& ModuleServices() {
  // Throws instead of returning null, so callers can use the reference without a check.
  TModuleServices* services = BorlandIDEServices != nullptr ? BorlandIDEServices->ModuleServices() : nullptr;
  if (services == nullptr) throw EKVWizardError("The development environment offers no module services.");
  return *services;
}

TIDEProjectGroup* FirstProjectGroup() {
  TModuleServices& services = ModuleServices();
  // Returns the first group in module order; null when the environment has no group open.
  for (int i = 0; i < services.ModuleCount(); ++i)
    if (auto* group = dynamic_cast<TIDEProjectGroup*>(services.Modules(i))) return group;
  return nullptr;
}

TIDEProject* GetCurrentProject() {
  TModuleServices& services = ModuleServices();
  TIDEProject* found = nullptr;
  for (int i = 0; i < services.ModuleCount(); ++i) {
    TIDEModule* module = services.Modules(i);
    // The first group found decides at once, even when single projects came before it.
    if (auto* group = dynamic_cast<TIDEProjectGroup*>(module)) return group->ActiveProject;
    if (auto* project = dynamic_cast<TIDEProject*>(module)) {
      // Two projects and no group: none is current.
      if (found != nullptr) return nullptr;  // two projects and no group: none is current
      found = project;
    }
  }
  return found;
}

std::string ProposedProjectName(TIDEProjectGroup* AGroup, const std::string& AFolder) {
  // Without a group the name isn't checked against the folder either.
  if (AGroup == nullptr) return "Project1";
  const auto taken = [&](const std::string& AName) {
    for (const TIDEProject* project : AGroup->Projects)
      if (SameText(ChangeFileExt(ExtractFileName(project->FileName), ""), AName)) return true;
    // A folder of that name under AFolder also counts as taken; an empty AFolder skips this test.
    return !AFolder.empty() && DirectoryExists(AFolder + AName);
  };
  // Counts up to the first free name, for example Project1 and Project2 taken gives Project3.
  for (int i = 1;; ++i) {
    const std::string name = "Project" + std::to_string(i);
    if (!taken(name)) return name;
  }
}

TGalleryCategoryRef GalleryCategory(TGalleryCategoryRef& ARef, const std::string& AParent,
                                    const std::string& AIDString) {
  // Already made, or no environment: the stored value is returned as it is, possibly empty.
  if (ARef || BorlandIDEServices == nullptr) return ARef;
  TGalleryCategoryManager* manager = BorlandIDEServices->GalleryCategoryManager();
  if (manager == nullptr) return ARef;
  // Added under the gallery found by AParent and stored in ARef, so later calls return the same
  // category.
  ARef = manager->AddCategory(manager->FindCategory(AParent), AIDString, kGalleryName);
  return ARef;
}

std::string PersonalityName(bool ACPlusPlus) { return ACPlusPlus ? kCPlusPlusPersonality : kDelphiPersonality; }

std::string GetIDEProjectPath() {
  // The environment variable wins when it is set and not empty.
  const char* variable = std::getenv(kProjectsDirVariable);
  std::string result = variable != nullptr ? variable : "";
  if (result.empty() && BorlandIDEServices != nullptr) {
    const TIDEUserSettings& settings = BorlandIDEServices->UserSettings;
    // Next comes the environment's own setting for the default projects folder.
    result = settings.ReadString(kIDEGlobalsKey, kDefaultProjectsValue);
    // The documents folder counts only when the key holds it: an empty value would put the projects folder under
    // the file system's root.
    const std::string documents =
        result.empty() && settings.KeyExists(kShellFoldersKey) ? settings.ReadString(kShellFoldersKey, kPersonalValue)
                                                                 : std::string();
    // Only then the documents folder, with kProjectsSubfolder and a delimiter appended.
    if (!documents.empty()) result = IncludeTrailingPathDelimiter(documents) + kProjectsSubfolder + "/";
  }
  // An unknown folder stays empty (the working folder), never the file system's root.
  return result.empty() ? result : IncludeTrailingPathDelimiter(result);
}

bool HasServerController(TIDEProject* AProject) {
  // A null project has no server controller, so the form and frame wizards stay hidden.
  if (AProject == nullptr) return false;
  for (int i = 0; i < AProject->GetModuleCount(); ++i)
    if (AProject->GetModule(i)->Name == kServerController) return true;
  return false;
}

std::string TKVNotifierObject::MakeFileName(const std::string& AName, const std::string& AExtension) const {
  // ProjectFolder holds a trailing delimiter, so the parts join directly: folder "P/", "Project1"
  // and "cpp" give "P/Project1.cpp"; an empty extension adds no dot.
  return GKVGenerationSettings.ProjectFolder + AName + (AExtension.empty() ? "" : "." + AExtension);
}

// ---- wizards -----------------------------------------------------------------------------------------------------

std::string TKVRepositoryWizard::GetAuthor() { return kAuthor; }
std::string TKVRepositoryWizard::GetPage() { return kPage; }
std::string TKVRepositoryWizard::GetDesigner() { return kDesigner; }
// Chosen by FIsCPlusPlus between the C++ and Delphi personality names.
std::string TKVRepositoryWizard::GetPersonality() { return PersonalityName(FIsCPlusPlus); }

std::string TKVApplicationWizard::GetIDString() { return WizardID(kAppWizardID, FIsCPlusPlus); }
std::string TKVApplicationWizard::GetName() { return "Korvella Application Wizard"; }
std::string TKVApplicationWizard::GetComment() { return "Korvella Application Wizard"; }
std::string TKVApplicationWizard::GetGlyph() { return kAppIcon; }

TGalleryCategoryRef TKVApplicationWizard::GetGalleryCategory() {
  // Makes the category on first call for this personality and stores it in the matching global.
  return GalleryCategory(FIsCPlusPlus ? KorvellaGalleryCategoryBCB : KorvellaGalleryCategory,
                         GalleryParent(FIsCPlusPlus), GetIDString());
}

void TKVApplicationWizard::Execute() {
  if (BorlandIDEServices == nullptr) return;
  // The dialog is built for the wizard's personality.
  TformAppWizard dialog(FIsCPlusPlus);
  dialog.ProjectFolder = GetIDEProjectPath();
  // The name proposed avoids the first group's project names and the folders already in the
  // projects folder.
  dialog.ProjectName = ProposedProjectName(FirstProjectGroup(), dialog.ProjectFolder);
  dialog.Initialise();
  // A cancelled dialog returns before any setting changes.
  if (BorlandIDEServices->ShowModal(&dialog) != TModalResult::mrOk) return;

  // The name is checked only after the dialog, so a bad name throws with no project made.
  CheckIdentifier(dialog.ProjectName, "project name");
  // The unit is proposed before the conflict check because the check compares the project name
  // with that unit's name.
  ProposeUnit(kFormPrefix);
  if (const std::string conflict = ProjectNameConflict(dialog.ProjectName, GKVGenerationSettings.UnitName);
      !conflict.empty())
    throw EKVWizardError(conflict);
  GKVGenerationSettings.AppType = dialog.AppType;
  // The application always gets a user session unit (see NewDefaultProjectModule).
  GKVGenerationSettings.CreateSession = true;
  GKVGenerationSettings.MainFormType = ftApp;
  GKVGenerationSettings.UseISAPIThreadPool = dialog.UseISAPIThreadPool;
  GKVGenerationSettings.PoolDataModule = dialog.PoolDataModule;
  // The folder gets its trailing delimiter here, so MakeFileName can append names directly.
  GKVGenerationSettings.ProjectFolder = IncludeTrailingPathDelimiter(dialog.ProjectFolder);
  GKVGenerationSettings.ProjectName = dialog.ProjectName;
  // Creates any missing parent folders too; when that fails the wizard throws before CreateModule,
  // and no module is made.
  if (!ForceDirectories(GKVGenerationSettings.ProjectFolder))
    throw EKVWizardError("Cannot create the project folder " + GKVGenerationSettings.ProjectFolder);

  // The creator reads GKVGenerationSettings from its callbacks during CreateModule, so every
  // setting above must be written before this.
  TKVProjectCreator creator(FIsCPlusPlus);
  // The cast gives null when the result isn't a project, and SetupProject then returns without
  // changes.
  auto* project = dynamic_cast<TIDEProject*>(ModuleServices().CreateModule(creator));
  // Only the C++ personality gets the library and include paths.
  if (FIsCPlusPlus) SetupProject(project);
}

void TKVApplicationWizard::SetupProject(TIDEProject* AProject) {
  if (AProject == nullptr || BorlandIDEServices == nullptr) return;
  TIDEUserSettings& settings = BorlandIDEServices->UserSettings;
  if (!settings.KeyExists(kInstallKey)) settings.CreateKey(kInstallKey);
  // Every step runs with the value read, empty or not; an empty install path names no folder (it would name the
  // file system's root with its delimiter), so it adds nothing to either path.
  const std::string install = settings.ReadString(kInstallKey, kInstallValue);
  // An install path P becomes P with a delimiter for LibPath, and P/include/korvella/ (with
  // delimiters) for IncludePath.
  const std::string folder = install.empty() ? install : IncludeTrailingPathDelimiter(install);
  AppendPathOption(AProject->ProjectOptions, "LibPath", folder);
  AppendPathOption(AProject->ProjectOptions, "IncludePath",
                   folder.empty() ? folder : IncludeTrailingPathDelimiter(folder + kIncludeSubfolder));
}

std::string TKVUnitWizard::GetIDString() { return WizardID(kUnitWizardID, FIsCPlusPlus); }
std::string TKVUnitWizard::GetName() { return "New Form"; }
std::string TKVUnitWizard::GetComment() { return "New Application Form"; }
std::string TKVUnitWizard::GetGlyph() { return kFormIcon; }
TGalleryCategoryRef TKVUnitWizard::GetGalleryCategory() { return KeptCategory(FIsCPlusPlus); }
// Listed only for projects that contain the server controller unit.
bool TKVUnitWizard::IsVisible(TIDEProject* AProject) { return HasServerController(AProject); }

void TKVUnitWizard::Execute() {
  if (BorlandIDEServices == nullptr) return;
  // The projects folder, not the current project's folder; the frame creator uses it only when the
  // environment proposes no file name.
  GKVGenerationSettings.ProjectFolder = GetIDEProjectPath();
  ProposeUnit(kFormPrefix);
  // With no current project nothing is created, though the settings written above stay.
  TIDEProject* project = GetCurrentProject();
  if (project == nullptr) return;
  // Not the main form, so the unit takes the file name the environment proposed.
  TKVUnitCreator creator(FIsCPlusPlus, project, false, ftApp);
  ModuleServices().CreateModule(creator);
  // Adds the paths to the current project too, skipping any already present.
  if (FIsCPlusPlus) TKVApplicationWizard::SetupProject(project);
}

std::string TKVFrameWizard::GetIDString() { return WizardID(kFrameWizardID, FIsCPlusPlus); }
std::string TKVFrameWizard::GetName() { return "New Frame"; }
std::string TKVFrameWizard::GetComment() { return "New Application Frame"; }
std::string TKVFrameWizard::GetGlyph() { return kFormIcon; }
TGalleryCategoryRef TKVFrameWizard::GetGalleryCategory() { return KeptCategory(FIsCPlusPlus); }
bool TKVFrameWizard::IsVisible(TIDEProject* AProject) { return HasServerController(AProject); }

void TKVFrameWizard::Execute() {
  if (BorlandIDEServices == nullptr) return;
  GKVGenerationSettings.ProjectFolder = GetIDEProjectPath();
  ProposeUnit(kFramePrefix);
  TIDEProject* project = GetCurrentProject();
  if (project == nullptr) return;
  // Frames use kFramePrefix, so "Unit3" gives "KVFrame3".
  TKVFrameCreator creator(FIsCPlusPlus, project, ftApp);
  ModuleServices().CreateModule(creator);
  if (FIsCPlusPlus) TKVApplicationWizard::SetupProject(project);
}

// ---- source objects ----------------------------------------------------------------------------------------------

std::string TKVProjectFile::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  // An ISAPI application gets the library template, which takes the project name twice.
  if (s.AppType == atISAPI)
    return ExpandTemplate("KV_BCB_ISAPI_PROJECT_60", {s.ProjectName, s.UnitName, s.FormName, s.ProjectName});
  return ExpandTemplate("KV_BCB_STANDALONE_PROJECT", {s.ProjectName, s.UnitName, s.FormName});
}

std::string TKVProjectOptionsFile::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  if (s.AppType == atISAPI)
    return ExpandTemplate("KV_BCB_ISAPI_PROJECT_CMAKE", ExtensionProjectOptions(s.ProjectName, s.UseISAPIThreadPool));
  const std::string& name = s.ProjectName;
  // The standalone template has eight slots: the project name six times, the unit list and the
  // units target name.
  return ExpandTemplate("KV_BCB_STANDALONE_PROJECT_CMAKE",
                        {name, name, name, ApplicationUnitsCMake(name), name, name, name, UnitsTargetName(name)});
}

std::string TKVUnitFile::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  // The class name is "T" and the form name, for example "TKVForm1".
  const std::string cls = "T" + s.FormName;
  return ExpandTemplate("KV_BCB_UNIT_FILE",
                        {s.UnitName, cls, s.UnitName, MainFormRegistration(s.FormName, FMainForm && FFormType == ftApp)});
}

std::string TKVUnitHeader::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  const std::string cls = "T" + s.FormName;
  // Seven slots: the unit name twice, the ancestor header, then the class and its ancestor twice
  // each.
  return ExpandTemplate("KV_BCB_UNIT_H_FILE",
                        {s.UnitName, s.UnitName, "KVAppForm", cls, "TKVAppForm", cls, "TKVAppForm"});
}

std::string TKVUnitFormFile::GetSource() {
  const std::string& form = GKVGenerationSettings.FormName;
  return ExpandTemplate("KV_FORM_FILE", {form, form});
}

std::string TKVServerControllerFile::GetSource() {
  const bool pool = GKVGenerationSettings.PoolDataModule;
  // PoolDataModule picks the pooled or the plain template; both take the same three values.
  return ExpandTemplate(pool ? "KV_BCB_SERVERCONTROLLER_POOL_FILE" : "KV_BCB_SERVERCONTROLLER_FILE",
                        {NewSessionHandler(), kServerController, "&TKVServerController::StaticClass()"});
}

std::string TKVServerControllerHeader::GetSource() {
  const bool pool = GKVGenerationSettings.PoolDataModule;
  return ExpandTemplate(pool ? "KV_BCB_SERVERCONTROLLER_POOL_HEADER" : "KV_BCB_SERVERCONTROLLER_HEADER",
                        {ServerControllerIncludes(pool), NewSessionDeclaration()});
}

std::string TKVServerControllerFormFile::GetSource() {
  return ExpandTemplate("KV_SERVERCONTROLLER_FORM", ServerControllerFormSlots(GKVGenerationSettings.PoolDataModule));
}

std::string TKVUserSessionFile::GetSource() { return ExpandTemplate("KV_BCB_USERSESSION_FILE", {kUserSessionUnit}); }
std::string TKVUserSessionHeader::GetSource() { return ExpandTemplate("KV_BCB_USERSESSION_HEADER", {}); }
std::string TKVUserSessionFormFile::GetSource() { return ExpandTemplate("KV_USERSESSION_FORM", {}); }

std::string TKVDataModuleFile::GetSource() { return ExpandTemplate("KV_BCB_DATAMODULE_FILE", {kDataModuleUnit}); }
std::string TKVDataModuleHeader::GetSource() { return ExpandTemplate("KV_BCB_DATAMODULE_HEADER", {}); }
std::string TKVDataModuleFormFile::GetSource() { return ExpandTemplate("KV_DATAMODULE_FORM", {}); }

std::string TKVFrameFile::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  return ExpandTemplate("KV_BCB_FRAME_UNIT", {s.UnitName, "T" + s.FormName, s.UnitName});
}

std::string TKVFrameHeader::GetSource() {
  const TKVGenerationSettings& s = GKVGenerationSettings;
  const std::string cls = "T" + s.FormName;
  return ExpandTemplate("KV_BCB_FRAME_UNIT_H_FILE", {s.UnitName, s.UnitName, "", cls, cls, ""});
}

std::string TKVFrameFormFile::GetSource() {
  const std::string& frame = GKVGenerationSettings.FormName;
  // The frame fills its parent and leaves its color unset.
  return ExpandTemplate("KV_FRAME_FILE", {frame, frame, "", "Align = alClient", "Color = clNone"});
}

// ---- creators ----------------------------------------------------------------------------------------------------

std::string TKVProjectCreator::GetCreatorType() {
  // ISAPI projects are created as libraries, all others as applications.
  return GKVGenerationSettings.AppType == atISAPI ? "Library" : "Application";
}

// The project source sits in the project folder under the project's name, for example
// "P/Project1.cpp".
std::string TKVProjectCreator::GetFileName() { return MakeFileName(GKVGenerationSettings.ProjectName, kSourceExt); }
// The build description always sits in the project folder as CMakeLists.txt.
std::string TKVProjectCreator::GetOptionFileName() { return MakeFileName("CMakeLists", "txt"); }

TOTAFile TKVProjectCreator::NewOptionSource(const std::string& /*ProjectName*/) {
  return Source(std::make_shared<TKVProjectOptionsFile>());
}

TOTAFile TKVProjectCreator::NewProjectSource(const std::string& /*ProjectName*/) {
  return Source(std::make_shared<TKVProjectFile>());
}

// Called by the environment while it makes the project; the modules are created in this order:
// main form, server controller, then the session and data module when the settings ask for them.
void TKVProjectCreator::NewDefaultProjectModule(TIDEProject* Project) {
  TModuleServices& services = ModuleServices();
  // true marks the main form, whose file name is built from the project folder.
  TKVUnitCreator form(FIsCPlusPlus, Project, true, GKVGenerationSettings.MainFormType);
  services.CreateModule(form);
  TKVServerControllerCreator controller(FIsCPlusPlus, Project);
  services.CreateModule(controller);
  if (GKVGenerationSettings.CreateSession) {
    TKVUserSessionCreator session(FIsCPlusPlus, Project);
    services.CreateModule(session);
  }
  // The data module is created only for a pooled application.
  if (GKVGenerationSettings.PoolDataModule) {
    TKVDataModuleCreator dataModule(FIsCPlusPlus, Project);
    services.CreateModule(dataModule);
  }
}

// The C++ personality names the ancestor's header, Delphi the ancestor class.
std::string TKVUnitCreator::GetAncestorName() { return FIsCPlusPlus ? "KVAppForm" : "TKVAppForm"; }

std::string TKVUnitCreator::GetImplFileName() {
  // The main form goes into the project folder under its unit name; other units keep the file name
  // the environment proposed.
  return FMainForm ? MakeFileName(GKVGenerationSettings.UnitName, kSourceExt) : GKVGenerationSettings.FileName;
}

std::string TKVUnitCreator::GetFormName() { return GKVGenerationSettings.FormName; }

TOTAFile TKVUnitCreator::NewFormFile(const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUnitFormFile>());
}

TOTAFile TKVUnitCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUnitFile>(FMainForm, FFormType));
}

TOTAFile TKVUnitCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUnitHeader>());
}

std::string TKVServerControllerCreator::GetImplFileName() { return MakeFileName(kServerController, kSourceExt); }
std::string TKVServerControllerCreator::GetIntfFileName() { return HeaderFileName(kServerController); }

TOTAFile TKVServerControllerCreator::NewFormFile(const std::string&, const std::string&) {
  return Source(std::make_shared<TKVServerControllerFormFile>());
}

TOTAFile TKVServerControllerCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVServerControllerFile>());
}

TOTAFile TKVServerControllerCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVServerControllerHeader>());
}

std::string TKVUserSessionCreator::GetImplFileName() { return MakeFileName(kUserSessionUnit, kSourceExt); }
std::string TKVUserSessionCreator::GetIntfFileName() { return HeaderFileName(kUserSessionUnit); }

TOTAFile TKVUserSessionCreator::NewFormFile(const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUserSessionFormFile>());
}

TOTAFile TKVUserSessionCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUserSessionFile>());
}

TOTAFile TKVUserSessionCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVUserSessionHeader>());
}

std::string TKVDataModuleCreator::GetImplFileName() { return MakeFileName(kDataModuleUnit, kSourceExt); }
std::string TKVDataModuleCreator::GetIntfFileName() { return HeaderFileName(kDataModuleUnit); }

TOTAFile TKVDataModuleCreator::NewFormFile(const std::string&, const std::string&) {
  return Source(std::make_shared<TKVDataModuleFormFile>());
}

TOTAFile TKVDataModuleCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVDataModuleFile>());
}

TOTAFile TKVDataModuleCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVDataModuleHeader>());
}

std::string TKVFrameCreator::GetImplFileName() {
  const std::string& proposed = GKVGenerationSettings.FileName;
  // An empty proposed file name falls back to the project folder and the unit name, for example
  // "P/Unit3.cpp".
  return proposed.empty() ? MakeFileName(GKVGenerationSettings.UnitName, kSourceExt) : proposed;
}

std::string TKVFrameCreator::GetFormName() { return GKVGenerationSettings.FormName; }

TOTAFile TKVFrameCreator::NewFormFile(const std::string&, const std::string&) {
  return Source(std::make_shared<TKVFrameFormFile>());
}

TOTAFile TKVFrameCreator::NewImplSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVFrameFile>());
}

TOTAFile TKVFrameCreator::NewIntfSource(const std::string&, const std::string&, const std::string&) {
  return Source(std::make_shared<TKVFrameHeader>());
}

}  // namespace korvella
