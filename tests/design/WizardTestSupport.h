// What the wizard tests share: an environment stand-in pointed at by BorlandIDEServices, a fresh folder that holds
// the projects folder and the documents folder, and the wizards' settings released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "design/KVDsnAppWizardForm.h"
#include "design/KVDsnTestWizard.h"
#include "design/KVDsnWizard.h"
#include "platform/ide/ToolsAPI.h"

namespace korvella::test {

inline constexpr const char* kGlobalsKey = "\\Software\\Borland\\BDS\\4.0\\Globals";
inline constexpr const char* kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kProjectsVariable = "BDSPROJECTSDIR";

inline std::string ReadText(const std::string& AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* saved = std::getenv(kProjectsVariable)) FSavedVariable = saved;
    unsetenv(kProjectsVariable);
    std::string pattern = (std::filesystem::temp_directory_path() / "korvella-wizard.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern + "/";
    Projects = Root + "projects/";
    Documents = Root + "documents";
    Ide.UserSettings.WriteString(kGlobalsKey, "DefaultProjectsDirectory", Projects);
    Ide.UserSettings.WriteString(kShellFoldersKey, "Personal", Documents);
  }
  void TearDown() override {
    FinalizeKVDsnWizard();
    FinalizeKVDsnTestWizard();
    std::filesystem::remove_all(Root);
    if (FSavedVariable) setenv(kProjectsVariable, FSavedVariable->c_str(), 1);
  }

  // The dialog answers: the user types AName, ticks the pool when asked, chooses the type and confirms.
  void AnswerDialog(const std::string& AName, bool APool = false, int AAppType = atStandAlone,
                    bool AThreadPool = false) {
    Ide.ModalHandler = [=, this](void* ADialog) {
      auto* dialog = static_cast<TformAppWizard*>(ADialog);
      Shown = *dialog;
      dialog->NameEditChange(AName);
      dialog->AppTypeClick(AAppType);
      dialog->SetPoolChecked(APool);
      if (AThreadPool) dialog->SetThreadPoolChecked(true);
      dialog->OkClick();
      return TModalResult::mrOk;
    };
  }

  TModuleServices& Modules() { return *Ide.ModuleServices(); }
  TIDEModule* Module(const std::string& AName) {
    for (int i = 0; i < Modules().ModuleCount(); ++i)
      if (Modules().Modules(i)->Name == AName) return Modules().Modules(i);
    return nullptr;
  }

  TIDEServices Ide;
  TIDEServicesScope Scope{Ide};
  std::string Root;
  std::string Projects;
  std::string Documents;
  std::optional<TformAppWizard> Shown;  // the dialog as the user first saw it

 private:
  std::optional<std::string> FSavedVariable;
};

}  // namespace korvella::test
