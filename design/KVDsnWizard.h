// The repository wizards that create framework code in the development environment: the application wizard (a new
// stand-alone project with its main form, its server controller, a user session and, on request, a pool of data
// modules), the form wizard (an application form in the current project) and the frame wizard (a frame holding one
// region). The wizards hand module creators to the environment's module services; the creators answer its
// questions (file names, ancestor, form name, what to show) and give it source objects whose text comes from the
// source templates (KVDsnTemplates.h).
//
// Every wizard exists for both personalities of the environment (the C++ flag). Both generate the same C++ sources
// for this framework's API, with a CMakeLists.txt for the project: the flag decides what the wizard answers the
// environment (identifier, personality, gallery category, ancestor name) and whether the project's options gain
// the install path.
//
// Names typed by the user or proposed by the environment (project, unit) name files and C++ classes: a name that is
// not an identifier, and a project name that would overwrite a unit of the project or that the build tools reserve,
// is refused (EKVWizardError) before anything is written.
//
// Everything runs on the environment's main thread.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVGlobal.h"  // TKVAppType: the runtime's deployment modes
#include "platform/ide/ToolsAPI.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {

class EKVWizardError : public Exception {
 public:
  using Exception::Exception;
};

enum TKVFormType { ftApp, ftApp32, ftAppWap, ftPage, ftPage32 };

// The values a wizard's Execute writes and the creators and source objects it starts read.
struct TKVGenerationSettings {
  std::string UnitName;
  std::string FormName;
  std::string FileName;
  std::string ProjectName;
  std::string ProjectFolder;  // with a trailing delimiter
  TKVAppType AppType = atStandAlone;
  bool CreateSession = true;
  TKVFormType MainFormType = ftApp;
  bool UseISAPIThreadPool = false;
  bool PoolDataModule = false;
};
extern TKVGenerationSettings GKVGenerationSettings;

// The gallery categories of the package, one per personality; made on first request.
extern TGalleryCategoryRef KorvellaGalleryCategory;
extern TGalleryCategoryRef KorvellaGalleryCategoryBCB;

// Releases the generation settings and the gallery categories: the package unloads.
void FinalizeKVDsnWizard();

// ---- helpers shared with the test wizards ------------------------------------------------------------------------

// Whether AName can name a file, a C++ class and a build target: letters, digits and "_", not first a digit.
bool IsValidIdentifier(const std::string& AName);
// Raises EKVWizardError naming AWhat when AName is no identifier.
void CheckIdentifier(const std::string& AName, const std::string& AWhat);
// Why AName cannot name a new project whose main form's unit is AMainUnit; empty when it can. The project's name
// names its program's source and its build target, so it may be neither the name of a unit the wizard writes into
// the same folder ("ServerController", "UserSessionUnit", "DatamoduleUnit", the main form's unit), whose source the
// program would overwrite, nor a target name the build tools reserve ("all", "install", "test" ...).
std::string ProjectNameConflict(const std::string& AName, const std::string& AMainUnit = {});
// APrefix followed by AUnitName from its fifth character on ("KVForm" and "Unit12" give "KVForm12").
std::string DerivedName(const std::string& APrefix, const std::string& AUnitName);
// The module services of the environment; raises EKVWizardError outside one.
TModuleServices& ModuleServices();
// The active project of the first project group, else the only project open; null otherwise.
TIDEProject* GetCurrentProject();
// The first project group open; null without one.
TIDEProjectGroup* FirstProjectGroup();
// "Project" and the first number from 1 whose name no project of AGroup has (ignoring case) and, with
// AFolder non-empty, no folder of AFolder has. Project1 without a group.
std::string ProposedProjectName(TIDEProjectGroup* AGroup, const std::string& AFolder);
// The gallery category AIDString below AParent, made once and kept in ARef.
TGalleryCategoryRef GalleryCategory(TGalleryCategoryRef& ARef, const std::string& AParent, const std::string& AIDString);
// The personality names the environment knows.
std::string PersonalityName(bool ACPlusPlus);

// ---- projects folder, project options ----------------------------------------------------------------------------

// The folder new projects go to, with a trailing delimiter: the environment variable "BDSPROJECTSDIR", else the
// environment's "DefaultProjectsDirectory" setting, else "Borland Studio Projects" in the user's documents
// folder; empty when none is known.
std::string GetIDEProjectPath();

// ---- the base of wizards, creators and source objects -----------------------------------------------------------

class TKVNotifierObject : public virtual TNotifierObject {
 public:
  // The project folder followed by AName, then "." and AExtension when that is not empty.
  std::string MakeFileName(const std::string& AName, const std::string& AExtension) const;
};

// ---- wizards -----------------------------------------------------------------------------------------------------

// What every wizard of the package answers alike.
class TKVRepositoryWizard : public TIDEWizard, public TKVNotifierObject {
 public:
  explicit TKVRepositoryWizard(bool ACPlusPlus) : FIsCPlusPlus(ACPlusPlus) {}
  bool IsCPlusPlus() const noexcept { return FIsCPlusPlus; }
  std::string GetAuthor() override;
  std::string GetPage() override;
  std::string GetDesigner() override;
  std::string GetPersonality() override;

 protected:
  bool FIsCPlusPlus;
};

class TKVApplicationWizard : public TKVRepositoryWizard {
 public:
  using TKVRepositoryWizard::TKVRepositoryWizard;
  std::string GetIDString() override;
  std::string GetName() override;
  std::string GetComment() override;
  std::string GetGlyph() override;
  TGalleryCategoryRef GetGalleryCategory() override;
  // Shows the dialog and, when confirmed, creates the project with its modules.
  void Execute() override;
  // The C++ project's options gain the install path (library and include paths).
  static void SetupProject(TIDEProject* AProject);
};

class TKVUnitWizard : public TKVRepositoryWizard {
 public:
  using TKVRepositoryWizard::TKVRepositoryWizard;
  std::string GetIDString() override;
  std::string GetName() override;
  std::string GetComment() override;
  std::string GetGlyph() override;
  TGalleryCategoryRef GetGalleryCategory() override;
  bool IsVisible(TIDEProject* AProject) override;
  void Execute() override;
};

class TKVFrameWizard : public TKVRepositoryWizard {
 public:
  using TKVRepositoryWizard::TKVRepositoryWizard;
  std::string GetIDString() override;
  std::string GetName() override;
  std::string GetComment() override;
  std::string GetGlyph() override;
  TGalleryCategoryRef GetGalleryCategory() override;
  bool IsVisible(TIDEProject* AProject) override;
  void Execute() override;
};

// Whether a project holds a module named "ServerController" (where forms and frames of the framework belong).
bool HasServerController(TIDEProject* AProject);

// ---- source objects ----------------------------------------------------------------------------------------------

// A file's text produced from a template on request; no file date.
class TKVSourceFile : public IOTAFile, public TKVNotifierObject {
 public:
  int GetAge() override { return -1; }
};

// The project's source: a stand-alone program's main, or a web-server extension's module (an Apache httpd module).
class TKVProjectFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
// The project's build description (CMakeLists.txt); an extension's also writes the Apache configuration that loads
// its module, with the threads the thread-pool option asks for.
class TKVProjectOptionsFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

// A form unit's sources; the main form's unit registers its class as the main form.
class TKVUnitFile : public TKVSourceFile {
 public:
  TKVUnitFile(bool AMainForm, TKVFormType AFormType) : FMainForm(AMainForm), FFormType(AFormType) {}
  std::string GetSource() override;

 private:
  bool FMainForm;
  TKVFormType FFormType;
};
class TKVUnitHeader : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVUnitFormFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

class TKVServerControllerFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVServerControllerHeader : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVServerControllerFormFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

class TKVUserSessionFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVUserSessionHeader : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVUserSessionFormFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

class TKVDataModuleFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVDataModuleHeader : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVDataModuleFormFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

class TKVFrameFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVFrameHeader : public TKVSourceFile {
 public:
  std::string GetSource() override;
};
class TKVFrameFormFile : public TKVSourceFile {
 public:
  std::string GetSource() override;
};

// ---- creators ----------------------------------------------------------------------------------------------------

class TKVProjectCreator : public IOTAProjectCreator, public TKVNotifierObject {
 public:
  explicit TKVProjectCreator(bool ACPlusPlus) : FIsCPlusPlus(ACPlusPlus) {}
  std::string GetCreatorType() override;
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  TIDEModule* GetOwner() override { return nullptr; }
  bool GetUnnamed() override { return false; }
  std::string GetFileName() override;
  std::string GetOptionFileName() override;
  TOTAFile NewOptionSource(const std::string& ProjectName) override;
  void NewProjectResource(TIDEProject* /*Project*/) override {}
  TOTAFile NewProjectSource(const std::string& ProjectName) override;
  std::string GetProjectPersonality() override { return PersonalityName(FIsCPlusPlus); }
  bool GetShowSource() override { return !FIsCPlusPlus; }
  // Creates the main form's unit, the server controller, the user session and, with the pool, the data module.
  void NewDefaultProjectModule(TIDEProject* Project) override;

 private:
  bool FIsCPlusPlus;
};

// What every module creator answers alike: a new, named module of its project, made by the module services.
class TKVModuleCreator : public IOTAModuleCreator, public TKVNotifierObject {
 public:
  TKVModuleCreator(bool ACPlusPlus, TIDEProject* AProject) : FIsCPlusPlus(ACPlusPlus), FProject(AProject) {}
  std::string GetCreatorType() override { return "Form"; }
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  TIDEModule* GetOwner() override { return FProject; }
  bool GetUnnamed() override { return false; }
  std::string GetIntfFileName() override { return {}; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return false; }
  bool GetShowSource() override { return true; }
  void FormCreated(TIDEModule* /*FormEditor*/) override {}

 protected:
  // Every unit of this framework has a header, whatever the personality.
  std::string HeaderFileName(const std::string& AUnit) const { return MakeFileName(AUnit, "h"); }
  bool FIsCPlusPlus;
  TIDEProject* FProject;
};

class TKVUnitCreator : public TKVModuleCreator {
 public:
  TKVUnitCreator(bool ACPlusPlus, TIDEProject* AProject, bool AMainForm, TKVFormType AFormType)
      : TKVModuleCreator(ACPlusPlus, AProject), FMainForm(AMainForm), FFormType(AFormType) {}
  std::string GetAncestorName() override;
  std::string GetImplFileName() override;
  std::string GetFormName() override;
  bool GetMainForm() override { return FMainForm; }
  bool GetShowForm() override { return true; }
  TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) override;
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;

 private:
  bool FMainForm;
  TKVFormType FFormType;
};

class TKVServerControllerCreator : public TKVModuleCreator {
 public:
  using TKVModuleCreator::TKVModuleCreator;
  std::string GetAncestorName() override { return "TKVServerControllerBase"; }
  std::string GetImplFileName() override;
  std::string GetIntfFileName() override;
  std::string GetFormName() override { return "ServerController"; }
  bool GetShowSource() override { return false; }
  TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) override;
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
};

class TKVUserSessionCreator : public TKVModuleCreator {
 public:
  using TKVModuleCreator::TKVModuleCreator;
  std::string GetAncestorName() override { return {}; }
  std::string GetImplFileName() override;
  std::string GetIntfFileName() override;
  std::string GetFormName() override { return {}; }
  TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) override;
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
};

class TKVDataModuleCreator : public TKVModuleCreator {
 public:
  using TKVModuleCreator::TKVModuleCreator;
  std::string GetAncestorName() override { return {}; }
  std::string GetImplFileName() override;
  std::string GetIntfFileName() override;
  std::string GetFormName() override { return {}; }
  TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) override;
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
};

class TKVFrameCreator : public TKVModuleCreator {
 public:
  TKVFrameCreator(bool ACPlusPlus, TIDEProject* AProject, TKVFormType AFormType)
      : TKVModuleCreator(ACPlusPlus, AProject), FFormType(AFormType) {}
  TKVFormType FormType() const noexcept { return FFormType; }
  std::string GetAncestorName() override { return "TFrame"; }
  std::string GetImplFileName() override;
  std::string GetFormName() override;
  bool GetShowForm() override { return true; }
  TOTAFile NewFormFile(const std::string& FormIdent, const std::string& AncestorIdent) override;
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;

 private:
  TKVFormType FFormType;
};

}  // namespace korvella
