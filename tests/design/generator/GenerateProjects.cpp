// Runs the wizards in the development environment's stand-in as a user would, and leaves what they generate in the
// folder named by the first argument: an application (stand-alone, with the pool of data modules) with its main
// form, a second form and a frame, in <folder>/Application/, its test project in <folder>/Tests/ProjectN/, a
// web-server extension with the thread pool in <folder>/Extension/, and the extension's test project in
// <folder>/Tests/ProjectM/. The build of tests/design/run-generated compiles and runs them.
#include <iostream>

#include "design/KVDsnAppWizardForm.h"
#include "design/KVDsnTestWizard.h"
#include "design/KVDsnWizard.h"
#include "platform/ide/ToolsAPI.h"
#include "platform/rtl/SysUtils.h"

int main(int ArgC, char** ArgV) {
  using namespace korvella;
  if (ArgC != 2) {
    std::cerr << "usage: " << ArgV[0] << " <output folder>" << std::endl;
    return 2;
  }
  try {
    const std::string folder = IncludeTrailingPathDelimiter(ArgV[1]);
    TIDEServices ide;
    TIDEServicesScope scope(ide);
    ide.UserSettings.WriteString("\\Software\\Borland\\BDS\\4.0\\Globals", "DefaultProjectsDirectory", folder);
    ide.UserSettings.WriteString("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 "Personal", folder + "Tests");
    // A project group, as the environment keeps one: each new project joins it as the active (current) project, so
    // that each test project tests the application made just before it.
    ide.ModuleServices()->OpenProjectGroup(folder + "Generated.groupproj");
    ide.ModalHandler = [](void* ADialog) {
      auto* dialog = static_cast<TformAppWizard*>(ADialog);
      dialog->FormActivate();
      dialog->NameEditChange("Application");
      dialog->SetPoolChecked(true);
      dialog->OkClick();
      return TModalResult::mrOk;
    };
    TKVApplicationWizard(true).Execute();
    TKVUnitWizard(true).Execute();
    TKVFrameWizard(true).Execute();
    TKVTestApplicationWizard(false).Execute();
    ide.ModalHandler = [](void* ADialog) {
      auto* dialog = static_cast<TformAppWizard*>(ADialog);
      dialog->FormActivate();
      dialog->NameEditChange("Extension");
      dialog->AppTypeClick(atISAPI);
      dialog->SetThreadPoolChecked(true);
      dialog->OkClick();
      return TModalResult::mrOk;
    };
    TKVApplicationWizard(true).Execute();
    TKVTestApplicationWizard(false).Execute();
    for (int i = 0; i < ide.ModuleServices()->ModuleCount(); ++i)
      for (const std::string& file : ide.ModuleServices()->Modules(i)->Files) std::cout << file << "\n";
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << std::endl;
    return 1;
  }
}
