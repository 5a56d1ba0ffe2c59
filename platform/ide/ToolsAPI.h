// The development environment's services as the design-time package calls on them: wizard services (the
// repository), module services with their creators and source objects, gallery categories, projects and project
// groups with their options, the about box, the object inspector, the main menu, and the current user's settings store
// that the wizards read.
//
// No development environment exists on this platform, so this is a stand-in that does what the package relies on
// and records it: a created project's files are written into its folder (never over a file that exists unless the
// user agreed), every module created is listed (with whether its form and its source would be shown), wizards and
// gallery categories are kept, and a modal dialog is answered by a handler that a test (or a command-line front)
// installs. Everything runs on one thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Menus.h"
#include "platform/ide/ObjectInspector.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {

// A creation or a save that would have replaced files that exist, which the user did not agree to: nothing was
// written. The message names the files.
KV_DECLARE_EXCEPTION(EFilesExist, Exception);

class TIDEModule;
class TIDEProject;

// The base of every object the package hands to the environment (wizards, creators, source objects). The
// environment's notifications about saving and destruction reach it; the package acts on none of them.
class TNotifierObject {
 public:
  virtual ~TNotifierObject() = default;
  virtual void AfterSave() {}
  virtual void BeforeSave() {}
  virtual void Destroyed() {}
  virtual void Modified() {}
};

// ---- source objects and creators ------------------------------------------------------------------------------

// The text of one file the environment is about to create.
class IOTAFile {
 public:
  virtual ~IOTAFile() = default;
  virtual std::string GetSource() = 0;
  // The file's date; -1: none.
  virtual int GetAge() = 0;
};
using TOTAFile = std::shared_ptr<IOTAFile>;

enum class TWizardState { wsEnabled, wsChecked };

class IOTACreator {
 public:
  virtual ~IOTACreator() = default;
  virtual std::string GetCreatorType() = 0;  // "Application", "Library", "Form", "Unit"
  virtual bool GetExisting() = 0;
  virtual std::string GetFileSystem() = 0;
  virtual TIDEModule* GetOwner() = 0;
  virtual bool GetUnnamed() = 0;
};

class IOTAModuleCreator : public IOTACreator {
 public:
  virtual std::string GetAncestorName() = 0;
  virtual std::string GetImplFileName() = 0;
  virtual std::string GetIntfFileName() = 0;
  virtual std::string GetFormName() = 0;
  virtual bool GetMainForm() = 0;
  virtual bool GetShowForm() = 0;
  virtual bool GetShowSource() = 0;
  // Null: the module has no form file.
  virtual TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) = 0;
  virtual TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                                 const std::string& AncestorIdent) = 0;
  // Null: the module has no interface (header) file.
  virtual TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                                 const std::string& AncestorIdent) = 0;
  virtual void FormCreated(TIDEModule* FormEditor) = 0;
};

class IOTAProjectCreator : public IOTACreator {
 public:
  virtual std::string GetFileName() = 0;
  virtual std::string GetOptionFileName() = 0;
  virtual TOTAFile NewOptionSource(const std::string& ProjectName) = 0;
  virtual void NewProjectResource(TIDEProject* Project) = 0;
  virtual TOTAFile NewProjectSource(const std::string& ProjectName) = 0;
  virtual std::string GetProjectPersonality() = 0;
  virtual bool GetShowSource() = 0;
  // Asked once the project exists: the creator hands the project's first modules to the module services.
  virtual void NewDefaultProjectModule(TIDEProject* Project) = 0;
};

// ---- modules, projects, project groups ------------------------------------------------------------------------

// An open module: a unit (with or without form), a project or a project group.
class TIDEModule {
 public:
  virtual ~TIDEModule() = default;
  std::string FileName;  // full path
  std::string Name;      // the file name without folder and extension ("ServerController", "Project1")
  std::string FormName;  // empty for a unit without form
  std::string CreatorType;
  std::vector<std::string> Files;  // every file made for it, in making order
  std::map<std::string, std::string> Texts;  // the text of each file made for it
  bool Unnamed = false;
  bool ShowForm = false;
  bool ShowSource = false;
  bool MainForm = false;
};

// A project's options, by name ("LibPath", "IncludePath"); an option never set reads empty.
class TIDEProjectOptions {
 public:
  std::string GetOptionValue(const std::string& Name) const;
  void SetOptionValue(const std::string& Name, const std::string& Value);

 private:
  std::map<std::string, std::string> FValues;
};

class TIDEProject : public TIDEModule {
 public:
  std::string Personality;
  TIDEProjectOptions ProjectOptions;
  // The modules of the project, in creation order; owned by the module services.
  std::vector<TIDEModule*> Modules;
  int GetModuleCount() const { return static_cast<int>(Modules.size()); }
  TIDEModule* GetModule(int Index) const { return Modules.at(static_cast<std::size_t>(Index)); }
};

class TIDEProjectGroup : public TIDEModule {
 public:
  std::vector<TIDEProject*> Projects;
  TIDEProject* ActiveProject = nullptr;
  int ProjectCount() const { return static_cast<int>(Projects.size()); }
};

// ---- services -------------------------------------------------------------------------------------------------

class TModuleServices {
 public:
  int ModuleCount() const { return static_cast<int>(FModules.size()); }
  TIDEModule* Modules(int Index) const { return FModules.at(static_cast<std::size_t>(Index)).get(); }
  // Creates what the creator describes: a project (then asks it for its default modules) or a module of its owner
  // project, and answers the new module. Every source the creator gives is written (form files into the "forms"
  // folder beside the unit, headers beside the unit under the unit's name with ".h" when the creator names none; a
  // file named without a folder is kept in memory only, as an unnamed module not yet saved), once every module of
  // the creation is made. When files of the creation exist, the user is asked once (IDEConfirm) whether to replace
  // them; unless the user agrees, EFilesExist names them, nothing is written and no module of the creation stays.
  TIDEModule* CreateModule(IOTACreator& Creator);
  // Saves a module into AFolder under its files' names (its form file into the "forms" folder there), as the user
  // names an unnamed module when saving it; files that exist are replaced only as CreateModule replaces them.
  void SaveModule(TIDEModule& Module, const std::string& AFolder);
  // Every file written so far, in writing order.
  const std::vector<std::string>& WrittenFiles() const { return FWritten; }
  // A unit name not yet used by an open module ("Unit1", "Unit2" ...), its form class name and its file name in
  // the folder of the active project (no folder without one).
  void GetNewModuleAndClassName(const std::string& Prefix, std::string& UnitIdent, std::string& ClassName,
                                std::string& FileName);
  // What the environment opens itself: a project group with the given projects (the first one active), a
  // project, a unit of a project. Used to set the scene the wizards find.
  TIDEProjectGroup* OpenProjectGroup(const std::string& FileName);
  TIDEProject* OpenProject(const std::string& FileName, TIDEProjectGroup* Group = nullptr);
  TIDEModule* OpenUnit(TIDEProject* Project, const std::string& FileName);

 private:
  // A file to write, with its text.
  struct TPendingFile {
    std::string FileName;
    std::string Text;
  };
  // What a creation changes in the lists, to be undone when it fails or is refused.
  struct TListMark {
    std::size_t Modules = 0;
    TIDEProjectGroup* Group = nullptr;
    std::size_t GroupProjects = 0;
    TIDEProject* ActiveProject = nullptr;
    TIDEProject* Owner = nullptr;
    std::size_t OwnerModules = 0;
  };
  TIDEModule* CreateAny(IOTACreator& Creator);
  TIDEProject* CreateProject(IOTAProjectCreator& Creator);
  TIDEModule* CreateUnit(IOTAModuleCreator& Creator);
  // Keeps the text of one file of Module; one named with a folder is written when the creation is complete.
  void AddSource(TIDEModule& Module, const std::string& FileName, const TOTAFile& File);
  TListMark Mark(IOTACreator& Creator) const;
  void Undo(const TListMark& AMark) noexcept;
  // Writes AFiles, their folders made first, after asking the user about those that exist (EFilesExist unless the
  // user agrees; nothing written then).
  void WriteFiles(const std::vector<TPendingFile>& AFiles);
  TIDEProjectGroup* CurrentGroup() const;
  TIDEProject* ActiveProject() const;
  std::vector<std::unique_ptr<TIDEModule>> FModules;
  int FLastUnit = 0;
  bool FCreating = false;
  std::vector<TPendingFile> FPending;
  std::vector<std::string> FWritten;
};

class TIDEWizard;
using TIDEWizardRef = std::shared_ptr<TIDEWizard>;

// The repository: wizards by the index the environment gave them.
class TWizardServices {
 public:
  // The new wizard's index; -1 when a wizard of the same identifier is already there.
  int AddWizard(TIDEWizardRef Wizard);
  void RemoveWizard(int Index);
  // The wizards present, in index order.
  std::vector<TIDEWizard*> Wizards() const;
  TIDEWizard* FindWizard(const std::string& IDString) const;

 private:
  std::map<int, TIDEWizardRef> FWizards;
  int FNext = 0;
};

// One category of the gallery of new items.
struct TGalleryCategory {
  std::string IDString;
  std::string DisplayName;
  std::shared_ptr<TGalleryCategory> Parent;
};
using TGalleryCategoryRef = std::shared_ptr<TGalleryCategory>;

class TGalleryCategoryManager {
 public:
  TGalleryCategoryManager();
  // Null when there is none of that identifier.
  TGalleryCategoryRef FindCategory(const std::string& IDString) const;
  // Adds a category below Parent (none: at the top), or answers the one of that identifier already there.
  TGalleryCategoryRef AddCategory(const TGalleryCategoryRef& Parent, const std::string& IDString,
                                  const std::string& DisplayName);
  const std::vector<TGalleryCategoryRef>& Categories() const { return FCategories; }

 private:
  std::vector<TGalleryCategoryRef> FCategories;
};

struct TAboutBoxEntry {
  std::string Title;
  std::string Description;
  const void* Image = nullptr;
  bool IsUnRegistered = false;
  std::string LicenseStatus;
  std::string SKUName;
};

class TAboutBoxServices {
 public:
  int AddPluginInfo(const std::string& Title, const std::string& Description, const void* Image,
                    bool IsUnRegistered = false, const std::string& LicenseStatus = {},
                    const std::string& SKUName = {});
  void RemovePluginInfo(int Index);
  const std::map<int, TAboutBoxEntry>& Entries() const { return FEntries; }

 private:
  std::map<int, TAboutBoxEntry> FEntries;
  int FNext = 0;
};

// The current user's settings store (keys such as "\Software\Holvex Software\Korvella" holding named strings).
// Key paths and value names compare ignoring case.
class TIDEUserSettings {
 public:
  bool KeyExists(const std::string& Key) const;
  void CreateKey(const std::string& Key);
  // Empty when the key or the value is missing.
  std::string ReadString(const std::string& Key, const std::string& Name) const;
  void WriteString(const std::string& Key, const std::string& Name, const std::string& Value);

 private:
  static std::string Fold(const std::string& S);
  std::map<std::string, std::map<std::string, std::string>> FKeys;
};

enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };
// The results by their plain names, as dialogs and editors answer them.
inline constexpr TModalResult mrNone = TModalResult::mrNone;
inline constexpr TModalResult mrOk = TModalResult::mrOk;
inline constexpr TModalResult mrCancel = TModalResult::mrCancel;
inline constexpr TModalResult mrYes = TModalResult::mrYes;
inline constexpr TModalResult mrNo = TModalResult::mrNo;


// The environment: its services (each may be absent, as an environment that does not offer it), its dialogs and
// its settings store. A program or test makes one and points BorlandIDEServices at it.
class TIDEServices {
 public:
  TIDEServices();
  ~TIDEServices();
  TIDEServices(const TIDEServices&) = delete;
  TIDEServices& operator=(const TIDEServices&) = delete;

  // Null when the environment does not offer the service.
  TWizardServices* WizardServices() const { return FWizardServices.get(); }
  TModuleServices* ModuleServices() const { return FModuleServices.get(); }
  TGalleryCategoryManager* GalleryCategoryManager() const { return FGallery.get(); }
  TAboutBoxServices* AboutBoxServices() const { return FAboutBox.get(); }
  TObjectInspector* ObjectInspector() const { return FObjectInspector.get(); }
  // The environment's main menu: its top-level items are named after their menus ("FileMenu", "ViewsMenu" ...).
  TMainMenu* MainMenu() const { return FMainMenu.get(); }
  void RemoveWizardServices() { FWizardServices.reset(); }
  void RemoveMainMenu() { FMainMenu.reset(); }

  TIDEUserSettings UserSettings;
  // Shows a dialog modally: the handler plays the user (a test fills in the dialog). Without a handler every
  // dialog is cancelled.
  std::function<TModalResult(void* Dialog)> ModalHandler;
  // The system's folder browser: the folder chosen, or nothing when the user cancels (and without a handler).
  std::function<std::optional<std::string>()> FolderBrowser;
  TModalResult ShowModal(void* Dialog) const;
  std::optional<std::string> BrowseForFolder() const;

 private:
  std::unique_ptr<TWizardServices> FWizardServices;
  std::unique_ptr<TModuleServices> FModuleServices;
  std::unique_ptr<TGalleryCategoryManager> FGallery;
  std::unique_ptr<TAboutBoxServices> FAboutBox;
  std::unique_ptr<TObjectInspector> FObjectInspector;
  TOwned<TMainMenu> FMainMenu;
};

// The environment the package runs in; null outside one.
extern TIDEServices* BorlandIDEServices;

// Points BorlandIDEServices at an environment for its lifetime, and back at the previous one afterwards.
class TIDEServicesScope {
 public:
  explicit TIDEServicesScope(TIDEServices& Services) : FPrevious(BorlandIDEServices) {
    BorlandIDEServices = &Services;
  }
  ~TIDEServicesScope() { BorlandIDEServices = FPrevious; }
  TIDEServicesScope(const TIDEServicesScope&) = delete;
  TIDEServicesScope& operator=(const TIDEServicesScope&) = delete;

 private:
  TIDEServices* FPrevious;
};

// ---- wizards --------------------------------------------------------------------------------------------------

// A repository wizard as the environment sees it. Execute runs it; IsVisible tells whether the gallery offers it
// for a project (a wizard that does not ask answers true).
class TIDEWizard : public virtual TNotifierObject {
 public:
  virtual std::string GetIDString() = 0;
  virtual std::string GetName() = 0;
  virtual TWizardState GetState() { return TWizardState::wsEnabled; }
  virtual void Execute() = 0;
  virtual std::string GetAuthor() = 0;
  virtual std::string GetComment() = 0;
  virtual std::string GetPage() = 0;
  // The name of the wizard's icon resource.
  virtual std::string GetGlyph() = 0;
  virtual std::string GetDesigner() = 0;
  virtual TGalleryCategoryRef GetGalleryCategory() = 0;
  virtual std::string GetPersonality() = 0;
  virtual bool IsVisible(TIDEProject* /*Project*/) { return true; }
};

}  // namespace korvella
