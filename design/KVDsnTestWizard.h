// The test wizards: the test application wizard creates a new test project (a GoogleTest program) with one test
// case unit, and the test unit wizard adds a test case unit to the current project. They work like the application
// and form wizards (KVDsnWizard.h) with their own generation settings and their own twins of the creators, in the
// namespace testwizard.
#pragma once

#include <string>

#include "design/KVDsnWizard.h"

namespace korvella {

// The values a test wizard's Execute writes and its creators read.
struct TKVTestGenerationSettings {
  std::string UnitName;
  std::string TestCaseName;  // "KVTestCase" and the unit name from its fifth character on
  std::string FileName;
  std::string ProjectName;
  std::string ProjectFolder;  // of the last test project made in this session of the environment
  // The application under test: the framework application that was the current project when the test project was
  // made (empty for none), and its folder relative to the test project's.
  std::string ApplicationName;
  std::string ApplicationFolder;
};
extern TKVTestGenerationSettings GKVTestGenerationSettings;

// Releases the test generation settings: the package unloads.
void FinalizeKVDsnTestWizard();

class TKVTestApplicationWizard : public TKVRepositoryWizard {
 public:
  using TKVRepositoryWizard::TKVRepositoryWizard;
  std::string GetIDString() override;
  std::string GetName() override;
  std::string GetComment() override;
  std::string GetGlyph() override;
  std::string GetPersonality() override;
  TGalleryCategoryRef GetGalleryCategory() override;
  void Execute() override;
};

class TKVTestUnitWizard : public TKVRepositoryWizard {
 public:
  using TKVRepositoryWizard::TKVRepositoryWizard;
  std::string GetIDString() override;
  std::string GetName() override;
  std::string GetComment() override;
  std::string GetGlyph() override;
  std::string GetPersonality() override;
  TGalleryCategoryRef GetGalleryCategory() override;
  void Execute() override;
};

namespace testwizard {

// The folder of new test projects, with a trailing delimiter: "Borland Studio Projects" in the user's documents
// folder (relative to the working folder when that is unknown).
std::string GetIDEProjectPath();

class TKVNotifierObject : public virtual TNotifierObject {
 public:
  // The test project folder followed by AName, then "." and AExtension when that is not empty.
  std::string MakeFileName(const std::string& AName, const std::string& AExtension) const;
};

class TKVProjectFile : public IOTAFile, public TKVNotifierObject {
 public:
  std::string GetSource() override;
  int GetAge() override { return -1; }
};
// The test project's build description (CMakeLists.txt).
class TKVProjectOptionsFile : public IOTAFile, public TKVNotifierObject {
 public:
  std::string GetSource() override;
  int GetAge() override { return -1; }
};
class TKVUnitFile : public IOTAFile, public TKVNotifierObject {
 public:
  std::string GetSource() override;
  int GetAge() override { return -1; }
};

class TKVProjectCreator : public IOTAProjectCreator, public TKVNotifierObject {
 public:
  std::string GetCreatorType() override { return "Application"; }
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  TIDEModule* GetOwner() override { return nullptr; }
  bool GetUnnamed() override { return true; }
  std::string GetFileName() override;
  std::string GetOptionFileName() override;
  TOTAFile NewOptionSource(const std::string& ProjectName) override;
  void NewProjectResource(TIDEProject* /*Project*/) override {}
  TOTAFile NewProjectSource(const std::string& ProjectName) override;
  std::string GetProjectPersonality() override { return PersonalityName(false); }
  bool GetShowSource() override { return true; }
  // The test case unit of the new project.
  void NewDefaultProjectModule(TIDEProject* Project) override;
};

class TKVUnitCreator : public IOTAModuleCreator, public TKVNotifierObject {
 public:
  explicit TKVUnitCreator(TIDEProject* AProject) : FProject(AProject) {}
  std::string GetCreatorType() override { return "Unit"; }
  bool GetExisting() override { return false; }
  std::string GetFileSystem() override { return {}; }
  TIDEModule* GetOwner() override { return FProject; }
  bool GetUnnamed() override { return true; }
  std::string GetAncestorName() override { return {}; }
  std::string GetImplFileName() override;
  std::string GetIntfFileName() override { return {}; }
  std::string GetFormName() override { return {}; }
  bool GetMainForm() override { return false; }
  bool GetShowForm() override { return true; }
  bool GetShowSource() override { return true; }
  TOTAFile NewFormFile(const std::string&, const std::string&) override { return nullptr; }
  TOTAFile NewImplSource(const std::string& ModuleIdent, const std::string& FormIdent,
                         const std::string& AncestorIdent) override;
  TOTAFile NewIntfSource(const std::string&, const std::string&, const std::string&) override { return nullptr; }
  void FormCreated(TIDEModule* /*FormEditor*/) override {}

 private:
  TIDEProject* FProject;
};

}  // namespace testwizard

}  // namespace korvella
