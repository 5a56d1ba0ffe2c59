// The application wizard's dialog: project type, options, project name and folder. There is no widget toolkit on
// this platform, so the dialog is its model: the controls with their texts, places and states, and the handlers
// that the user's actions run. The environment shows it modally (TIDEServices::ShowModal), and whoever plays the
// user (a test) types and clicks through the handlers.
#pragma once

#include <string>
#include <vector>

#include "design/KVDsnDialogControl.h"
#include "design/KVDsnWizard.h"

namespace korvella {

class TformAppWizard {
 public:
  // The dialog's fixed texts and geometry.
  static constexpr const char* kCaption = "Korvella Application Wizard";
  static constexpr int kWidth = 410;
  static constexpr int kHeight = 400;
  static constexpr const char* kVersion = "11.0.64";
  static constexpr const char* kNameRequired = "Error: Project name required!";
  static constexpr const char* kNameInvalid = "Error: Project name must be a C++ identifier!";
  static constexpr const char* kNameReserved = "Error: Project name is taken by a unit or the build!";
  static constexpr const char* kFolderExists = "Warning: Directory already exists!";

  explicit TformAppWizard(bool ACPlusPlus);

  // The form: centred on the screen, dialog border, white background.
  std::string Caption = kCaption;
  int Width = kWidth;
  int Height = kHeight;
  bool CentredOnScreen = true;
  bool DialogBorder = true;
  std::string Color = "clWhite";
  std::string ActiveControl;  // the name of the control with the focus

  TKVDialogControl OkButton, CancelButton, VersionLabel, WelcomeLabel, AppTypeGroup, OptionsGroup, PoolCheck,
      ThreadPoolCheck, NameLabel, NameEdit, DirLabel, DirEdit, BrowseButton, WarningLabel;
  std::vector<std::string> AppTypeItems;
  int AppTypeIndex = 0;
  bool PoolChecked = false;
  bool ThreadPoolChecked = false;
  int DirEditCaret = 0;  // the caret's place in the folder edit
  std::string WarningColor = "clRed";

  // The choices, stored by OK.
  bool IsCPlusPlus;
  std::string PreviousProjectName;
  TKVAppType AppType = atStandAlone;
  bool CreateSession = true;
  TKVFormType MainFormType = ftApp;
  bool UseISAPIThreadPool = false;
  bool PoolDataModule = false;
  std::string ProjectName;
  std::string ProjectFolder;  // with a trailing delimiter

  // Shows ProjectName and ProjectFolder + ProjectName in the edits, the caret at the folder's end.
  void Initialise();
  // The dialog is shown: the name edit takes the focus.
  void FormActivate();
  // The user typed in the name edit: the folder follows the name; OK and the warning follow its validity.
  void NameEditChange(const std::string& AText);
  // The user chose an application type: the thread-pool option is offered for the extension only.
  void AppTypeClick(int AIndex);
  void SetPoolChecked(bool AChecked) { PoolChecked = AChecked; }
  void SetThreadPoolChecked(bool AChecked);
  // The user asked for the folder browser (the environment's; cancelling changes nothing).
  void BrowseClick();
  // OK: the choices are stored.
  void OkClick();

 private:
  void ShowWarning(const std::string& AText);
};

}  // namespace korvella
