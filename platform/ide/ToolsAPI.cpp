// The development environment's stand-in (see ToolsAPI.h).
#include "platform/ide/ToolsAPI.h"

#include <algorithm>
#include <fstream>

#include "platform/ide/IDEServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// Null until a TIDEServicesScope, directly or through a TIDEEnvironment, points it at an
// environment; when that scope ends it goes back to whatever it pointed at before.
TIDEServices* BorlandIDEServices = nullptr;

namespace {

// The gallery's own categories of new items, one per personality, below which packages add theirs.
constexpr const char* kStandardCategories[] = {"Borland.Delphi.New", "Borland.CBuilder.New"};
// The subfolder of a unit's folder that holds form files, in CreateUnit and SaveModule alike:
// "/p/Unit1.cpp" gets "/p/forms/Unit1.dfm".
constexpr std::string_view kFormsFolder = "forms";
// SaveModule matches this extension with a case-sensitive comparison, so only ".dfm" exactly is
// moved into the forms folder.
constexpr std::string_view kFormFileExt = ".dfm";
constexpr std::string_view kHeaderExt = ".h";
constexpr std::string_view kSourceExt = ".cpp";
// GetNewModuleAndClassName takes the unit name and the form class name from one counter, so
// "Unit3" comes with "TForm3".
constexpr std::string_view kUnitPrefix = "Unit";
constexpr std::string_view kFormClassPrefix = "TForm";
// Asked before files that exist are replaced, and said when the user did not agree (the files one a line).
constexpr const char* kReplaceQuestion = "These files exist already:\n%s\nReplace them?";
// Format fills %s with the existing files joined by newlines, the same list the replace question
// showed.
constexpr const char* kFilesExist = "Nothing was written: these files exist already and would be replaced:\n%s";

// The main menu's top-level menus (name and caption) and, for the View menu, its first entries.
struct TMenuEntry {
  const char* Name;
  const char* Caption;
};
// Ten top-level menus, added to the main menu in this order.
constexpr TMenuEntry kMainMenus[] = {
    {"FileMenu", "&File"},       {"EditMenu", "&Edit"},           {"SearchMenu", "&Search"}, {"ViewsMenu", "&View"},
    {"ProjectMenu", "&Project"}, {"RunMenu", "&Run"},             {"ComponentMenu", "&Component"},
    {"ToolsMenu", "&Tools"},     {"WindowsMenu", "&Window"},      {"HelpMenu", "&Help"}};
constexpr std::string_view kViewsMenu = "ViewsMenu";
constexpr TMenuEntry kViewsEntries[] = {{"ViewPrjMgrItem", "&Project Manager"},
                                        {"ViewObjInspItem", "&Object Inspector"},
                                        {"ViewAlignPaletteItem", "Alignment Pa&lette"}};

// Each top-level item gets its component name. Only the item named "ViewsMenu" gets the three
// kViewsEntries below it.
TOwned<TMainMenu> MakeMainMenu() {
  TOwned<TMainMenu> menu = TComponent::Create<TMainMenu>();
  for (const TMenuEntry& entry : kMainMenus) {
    TMenuItem* item = menu->Items()->AddItem(entry.Caption);
    item->SetName(entry.Name);
    // The comparison runs through string_view, so it compares characters, not pointers.
    if (entry.Name != kViewsMenu) continue;
    for (const TMenuEntry& view : kViewsEntries) item->AddItem(view.Caption)->SetName(view.Name);
  }
  return menu;
}

// "/p/Project1.cbproj" gives "Project1": no folder and no extension.
std::string BaseName(const std::string& FileName) { return ChangeFileExt(ExtractFileName(FileName), ""); }

// The separator goes only between items, so {"a", "b"} with "\n" gives "a\nb", and an empty list
// gives "".
std::string Joined(const std::vector<std::string>& AItems, const std::string& ASeparator) {
  std::string text;
  for (const std::string& item : AItems) text += (text.empty() ? "" : ASeparator) + item;
  return text;
}

// Writes one file, its folder made first (a failed write raises).
void WriteFile(const std::string& FileName, const std::string& Text) {
  const std::string folder = ExtractFilePath(FileName);
  // The folder is created before the stream is opened, so a file in a new project folder can be
  // written.
  if (!ForceDirectories(folder)) throw Exception("Cannot create folder " + folder);
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  out << Text;
  // A file that failed to open leaves the stream failed, so this check catches open errors as well
  // as write errors. The trunc mode replaces the whole of an existing file.
  if (!out.flush()) throw Exception("Cannot write " + FileName);
}

}  // namespace

// ---- options, settings ----------------------------------------------------------------------------------------

std::string TIDEProjectOptions::GetOptionValue(const std::string& Name) const {
  // Uses find rather than operator[], so reading a missing option returns "" and adds no entry.
  const auto it = FValues.find(Name);
  return it == FValues.end() ? std::string() : it->second;
}

void TIDEProjectOptions::SetOptionValue(const std::string& Name, const std::string& Value) { FValues[Name] = Value; }

// Both levels are stored lower-cased, so "\Software\X" and "\software\x" reach the same key.
std::string TIDEUserSettings::Fold(const std::string& S) { return LowerCase(S); }

bool TIDEUserSettings::KeyExists(const std::string& Key) const { return FKeys.contains(Fold(Key)); }

// operator[] adds an empty key when it is missing and leaves an existing key's values alone.
void TIDEUserSettings::CreateKey(const std::string& Key) { FKeys[Fold(Key)]; }

std::string TIDEUserSettings::ReadString(const std::string& Key, const std::string& Name) const {
  // Uses find on both levels, so a reader that misses creates neither the key nor the value.
  const auto key = FKeys.find(Fold(Key));
  if (key == FKeys.end()) return {};
  const auto value = key->second.find(Fold(Name));
  return value == key->second.end() ? std::string() : value->second;
}

void TIDEUserSettings::WriteString(const std::string& Key, const std::string& Name, const std::string& Value) {
  FKeys[Fold(Key)][Fold(Name)] = Value;
}

// ---- module services ------------------------------------------------------------------------------------------

TIDEProjectGroup* TModuleServices::CurrentGroup() const {
  // The first project group in FModules is the current one; a group opened later never becomes
  // current.
  for (const auto& module : FModules)
    if (auto* group = dynamic_cast<TIDEProjectGroup*>(module.get())) return group;
  return nullptr;
}

// With a group, its ActiveProject, which may be null. Without one, the project added to FModules
// last.
TIDEProject* TModuleServices::ActiveProject() const {
  if (TIDEProjectGroup* group = CurrentGroup()) return group->ActiveProject;
  TIDEProject* last = nullptr;
  for (const auto& module : FModules)
    if (auto* project = dynamic_cast<TIDEProject*>(module.get())) last = project;
  return last;
}

// Creating a project calls back into this method through NewDefaultProjectModule. Such a nested
// call only gathers its files in FPending, so every file of the whole creation is written in one
// WriteFiles call at the end.
TIDEModule* TModuleServices::CreateModule(IOTACreator& Creator) {
  // A module the creation under way makes (a project's first modules) is written with it.
  if (FCreating) return CreateAny(Creator);
  // Until every file is written, the creation is undone on every way out.
  struct TCreation {
    TModuleServices& Services;
    const TListMark Mark;
    bool Kept = false;
    ~TCreation() {
      Services.FCreating = false;
      Services.FPending.clear();
      if (!Kept) Services.Undo(Mark);
    }
  } creation{*this, Mark(Creator)};
  FCreating = true;
  TIDEModule* module = CreateAny(Creator);
  FCreating = false;
  WriteFiles(FPending);
  // Set only once WriteFiles has returned. A refusal or a failure before this point removes every
  // module of the creation again.
  creation.Kept = true;
  return module;
}

TIDEModule* TModuleServices::CreateAny(IOTACreator& Creator) {
  // A project creator is checked first. A creator that is neither kind raises an Exception naming
  // its creator type.
  if (auto* project = dynamic_cast<IOTAProjectCreator*>(&Creator)) return CreateProject(*project);
  if (auto* unit = dynamic_cast<IOTAModuleCreator*>(&Creator)) return CreateUnit(*unit);
  throw Exception("Unknown creator of type " + Creator.GetCreatorType());
}

void TModuleServices::AddSource(TIDEModule& Module, const std::string& FileName, const TOTAFile& File) {
  // A null source, such as a unit without a header, records nothing for that file.
  if (!File) return;
  std::string text = File->GetSource();
  Module.Files.push_back(FileName);
  // Only a name with a folder is queued for writing. A bare name such as "Unit1.cpp" lives only in
  // Texts.
  if (!ExtractFilePath(FileName).empty()) FPending.push_back({FileName, text});
  Module.Texts[FileName] = std::move(text);
}

// Records the list sizes a creation can grow: FModules, the current group's projects and active
// project, and the owner project's modules.
TModuleServices::TListMark TModuleServices::Mark(IOTACreator& Creator) const {
  TListMark mark;
  mark.Modules = FModules.size();
  mark.Group = CurrentGroup();
  if (mark.Group != nullptr) {
    mark.GroupProjects = mark.Group->Projects.size();
    mark.ActiveProject = mark.Group->ActiveProject;
  }
  mark.Owner = dynamic_cast<TIDEProject*>(Creator.GetOwner());
  if (mark.Owner != nullptr) mark.OwnerModules = mark.Owner->Modules.size();
  return mark;
}

// Undo only truncates, which holds because creation only appends. Popping the unique_ptrs destroys
// the removed modules. It is noexcept because it runs from TCreation's destructor.
void TModuleServices::Undo(const TListMark& AMark) noexcept {
  if (AMark.Owner != nullptr) AMark.Owner->Modules.resize(AMark.OwnerModules);
  if (AMark.Group != nullptr) {
    AMark.Group->Projects.resize(AMark.GroupProjects);
    AMark.Group->ActiveProject = AMark.ActiveProject;
  }
  while (FModules.size() > AMark.Modules) FModules.pop_back();
}

void TModuleServices::WriteFiles(const std::vector<TPendingFile>& AFiles) {
  std::vector<std::string> existing;
  for (const TPendingFile& file : AFiles)
    if (FileExists(file.FileName)) existing.push_back(file.FileName);
  // One question covers all existing files. Any answer but mrYes, including the Cancel of an unset
  // hook, raises before anything is written.
  if (!existing.empty() && IDEConfirm(Format(kReplaceQuestion, {Joined(existing, "\n")})) != mrYes)
    throw EFilesExist(Format(kFilesExist, {Joined(existing, "\n")}));
  for (const TPendingFile& file : AFiles) {
    WriteFile(file.FileName, file.Text);
    // FWritten grows one name per file, in the same order as the writes.
    FWritten.push_back(file.FileName);
  }
}

// The folder gains a trailing delimiter. Each file keeps only its name, so with "/out" the files
// Unit1.cpp, Unit1.h and Unit1.dfm go to "/out/Unit1.cpp", "/out/Unit1.h" and
// "/out/forms/Unit1.dfm".
void TModuleServices::SaveModule(TIDEModule& Module, const std::string& AFolder) {
  const std::string folder = IncludeTrailingPathDelimiter(AFolder);
  const auto savedName = [&](const std::string& AFile) {
    const std::string name = ExtractFileName(AFile);
    return ExtractFileExt(name) == kFormFileExt ? folder + std::string(kFormsFolder) + "/" + name : folder + name;
  };
  std::vector<TPendingFile> files;
  // A file with no text in Texts is saved empty.
  for (const std::string& file : Module.Files) files.push_back({savedName(file), Module.Texts[file]});
  WriteFiles(files);
  std::map<std::string, std::string> texts;
  // Files and Texts switch to the new names only after WriteFiles has succeeded. If it raises, the
  // module's file list and names stay as they were.
  Module.Files.clear();
  for (TPendingFile& file : files) {
    Module.Files.push_back(file.FileName);
    texts[file.FileName] = std::move(file.Text);
  }
  Module.Texts = std::move(texts);
  Module.FileName = savedName(Module.FileName);
  Module.Unnamed = false;
}

TIDEProject* TModuleServices::CreateProject(IOTAProjectCreator& Creator) {
  auto owned = std::make_unique<TIDEProject>();
  TIDEProject* project = owned.get();
  project->FileName = Creator.GetFileName();
  project->Name = BaseName(project->FileName);
  project->CreatorType = Creator.GetCreatorType();
  project->Unnamed = Creator.GetUnnamed();
  project->Personality = Creator.GetProjectPersonality();
  project->ShowSource = Creator.GetShowSource();
  // The project's own source comes first in Files, then the option file, and only when the creator
  // names one.
  AddSource(*project, project->FileName, Creator.NewProjectSource(project->Name));
  const std::string options = Creator.GetOptionFileName();
  if (!options.empty()) AddSource(*project, options, Creator.NewOptionSource(project->Name));
  Creator.NewProjectResource(project);
  FModules.push_back(std::move(owned));
  // With a group, the new project joins it and becomes its active project.
  if (TIDEProjectGroup* group = CurrentGroup()) {
    group->Projects.push_back(project);
    group->ActiveProject = project;
  }
  // Called last, once the project is in FModules and active, so that GetNewModuleAndClassName
  // inside the creator's units places them in the new project's folder.
  Creator.NewDefaultProjectModule(project);
  return project;
}

TIDEModule* TModuleServices::CreateUnit(IOTAModuleCreator& Creator) {
  // An owner that is not a project leaves the unit attached to no project.
  auto* project = dynamic_cast<TIDEProject*>(Creator.GetOwner());
  auto owned = std::make_unique<TIDEModule>();
  TIDEModule* module = owned.get();
  std::string impl = Creator.GetImplFileName();
  // A generated name uses up one counter number; the unit and class names produced with it are
  // thrown away.
  if (impl.empty()) {
    std::string unit, className;
    GetNewModuleAndClassName("", unit, className, impl);
  }
  module->FileName = impl;
  module->Name = BaseName(impl);
  module->FormName = Creator.GetFormName();
  module->CreatorType = Creator.GetCreatorType();
  module->Unnamed = Creator.GetUnnamed();
  module->ShowForm = Creator.GetShowForm();
  module->ShowSource = Creator.GetShowSource();
  module->MainForm = Creator.GetMainForm();
  const std::string ancestor = Creator.GetAncestorName();
  AddSource(*module, impl, Creator.NewImplSource(module->Name, module->FormName, ancestor));
  std::string intf = Creator.GetIntfFileName();
  // "/p/Unit1.cpp" gives "/p/Unit1.h" when the creator names no header.
  if (intf.empty()) intf = ChangeFileExt(impl, kHeaderExt);
  AddSource(*module, intf, Creator.NewIntfSource(module->Name, module->FormName, ancestor));
  // A unit never saved keeps its form file beside it in memory too.
  const std::string folder = ExtractFilePath(impl);
  const std::string formFile = (folder.empty() ? std::string() : folder + std::string(kFormsFolder) + "/") +
                               module->Name + std::string(kFormFileExt);
  AddSource(*module, formFile, Creator.NewFormFile(module->FormName, ancestor));
  FModules.push_back(std::move(owned));
  if (project != nullptr) project->Modules.push_back(module);
  // FormCreated is called only after the module is in FModules and in its project.
  Creator.FormCreated(module);
  return module;
}

void TModuleServices::GetNewModuleAndClassName(const std::string& Prefix, std::string& UnitIdent,
                                               std::string& ClassName, std::string& FileName) {
  // An empty prefix falls back to "Unit". The class number follows the counter whatever the
  // prefix.
  const std::string prefix = Prefix.empty() ? std::string(kUnitPrefix) : Prefix;
  const auto used = [this](const std::string& Name) {
    return std::any_of(FModules.begin(), FModules.end(),
                       [&Name](const auto& m) { return SameText(m->Name, Name); });
  };
  // Opening "unit1" with the counter at 0 tries Unit1, finds it used (the check ignores case), and
  // settles on Unit2 and TForm2. Numbers are never handed out twice.
  do {
    UnitIdent = prefix + std::to_string(++FLastUnit);
  } while (used(UnitIdent));
  ClassName = std::string(kFormClassPrefix) + std::to_string(FLastUnit);
  const TIDEProject* project = ActiveProject();
  const std::string folder = project != nullptr ? ExtractFilePath(project->FileName) : std::string();
  // With an active project "/p/Project1.cbproj" this gives "/p/Unit2.cpp"; with no active project,
  // just "Unit2.cpp".
  FileName = folder + UnitIdent + std::string(kSourceExt);
}

TIDEProjectGroup* TModuleServices::OpenProjectGroup(const std::string& FileName) {
  auto group = std::make_unique<TIDEProjectGroup>();
  group->FileName = FileName;
  group->Name = BaseName(FileName);
  TIDEProjectGroup* result = group.get();
  FModules.push_back(std::move(group));
  return result;
}

TIDEProject* TModuleServices::OpenProject(const std::string& FileName, TIDEProjectGroup* Group) {
  auto project = std::make_unique<TIDEProject>();
  project->FileName = FileName;
  project->Name = BaseName(FileName);
  TIDEProject* result = project.get();
  FModules.push_back(std::move(project));
  if (Group != nullptr) {
    Group->Projects.push_back(result);
    // The first project added to a group becomes active; later ones leave the active project
    // unchanged.
    if (Group->ActiveProject == nullptr) Group->ActiveProject = result;
  }
  return result;
}

TIDEModule* TModuleServices::OpenUnit(TIDEProject* Project, const std::string& FileName) {
  auto module = std::make_unique<TIDEModule>();
  module->FileName = FileName;
  module->Name = BaseName(FileName);
  TIDEModule* result = module.get();
  FModules.push_back(std::move(module));
  // A null Project lists the unit in FModules without adding it to any project.
  if (Project != nullptr) Project->Modules.push_back(result);
  return result;
}

// ---- wizard services, gallery, about box ------------------------------------------------------------------------

int TWizardServices::AddWizard(TIDEWizardRef Wizard) {
  // Returns -1 for a null wizard or an identifier already present, and FNext does not advance
  // then. Indices only grow, so an index freed by RemoveWizard is never given out again.
  if (!Wizard || FindWizard(Wizard->GetIDString()) != nullptr) return -1;
  const int index = FNext++;
  FWizards.emplace(index, std::move(Wizard));
  return index;
}

// Removing an index that is not there does nothing.
void TWizardServices::RemoveWizard(int Index) { FWizards.erase(Index); }

std::vector<TIDEWizard*> TWizardServices::Wizards() const {
  std::vector<TIDEWizard*> result;
  for (const auto& [index, wizard] : FWizards) result.push_back(wizard.get());
  return result;
}

TIDEWizard* TWizardServices::FindWizard(const std::string& IDString) const {
  // A linear search with a case-sensitive, exact match on the identifier.
  for (const auto& [index, wizard] : FWizards)
    if (wizard->GetIDString() == IDString) return wizard.get();
  return nullptr;
}

TGalleryCategoryManager::TGalleryCategoryManager() {
  // The built-in categories sit at the top level, each with its identifier as its display name.
  for (const char* id : kStandardCategories) AddCategory(nullptr, id, id);
}

TGalleryCategoryRef TGalleryCategoryManager::FindCategory(const std::string& IDString) const {
  for (const auto& category : FCategories)
    if (category->IDString == IDString) return category;
  return nullptr;
}

TGalleryCategoryRef TGalleryCategoryManager::AddCategory(const TGalleryCategoryRef& Parent,
                                                         const std::string& IDString,
                                                         const std::string& DisplayName) {
  // An existing category comes back unchanged, and this call's Parent and DisplayName are ignored.
  if (TGalleryCategoryRef existing = FindCategory(IDString)) return existing;
  auto category = std::make_shared<TGalleryCategory>(TGalleryCategory{IDString, DisplayName, Parent});
  FCategories.push_back(category);
  return category;
}

int TAboutBoxServices::AddPluginInfo(const std::string& Title, const std::string& Description, const void* Image,
                                     bool IsUnRegistered, const std::string& LicenseStatus,
                                     const std::string& SKUName) {
  // Indices count up the same way as wizard indices and are not reused after RemovePluginInfo.
  const int index = FNext++;
  FEntries.emplace(index, TAboutBoxEntry{Title, Description, Image, IsUnRegistered, LicenseStatus, SKUName});
  return index;
}

void TAboutBoxServices::RemovePluginInfo(int Index) { FEntries.erase(Index); }

// ---- the environment --------------------------------------------------------------------------------------------

TIDEServices::TIDEServices()
    : FWizardServices(std::make_unique<TWizardServices>()),
      FModuleServices(std::make_unique<TModuleServices>()),
      FGallery(std::make_unique<TGalleryCategoryManager>()),
      FAboutBox(std::make_unique<TAboutBoxServices>()),
      FObjectInspector(std::make_unique<TObjectInspector>()),
      FMainMenu(MakeMainMenu()) {}

TIDEServices::~TIDEServices() = default;

TModalResult TIDEServices::ShowModal(void* Dialog) const {
  // Without a handler every dialog ends as mrCancel.
  return ModalHandler ? ModalHandler(Dialog) : TModalResult::mrCancel;
}

std::optional<std::string> TIDEServices::BrowseForFolder() const {
  // Without a browser the answer is nullopt, the same as a user who cancelled.
  return FolderBrowser ? FolderBrowser() : std::nullopt;
}

}  // namespace korvella
