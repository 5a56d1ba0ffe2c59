// The application wizard's dialog (see KVDsnAppWizardForm.h).
#include "design/KVDsnAppWizardForm.h"

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kWelcome =
    "Welcome to the Korvella Application Wizard. Select the type of \r\n"
    "application you want to create and any additional options";
// The bottom strip holding OK and Cancel, and the name and folder area stacked above it, are both
// measured up from the dialog's bottom edge.
constexpr int kBottomPanelHeight = 40;
constexpr int kNameAreaHeight = 130;
constexpr int kVersionWidth = 80;

}  // namespace

// Controls are placed from kHeight upwards: with a height of 400 the strip starts at 360, so the
// buttons sit at 368, and the name area starts at 360 - 130 = 230.
TformAppWizard::TformAppWizard(bool ACPlusPlus) : IsCPlusPlus(ACPlusPlus) {
  const int panelTop = kHeight - kBottomPanelHeight;
  OkButton = DialogControl("&Ok", 240, panelTop + 8, 75, 25, 9);
  CancelButton = DialogControl("&Cancel", 322, panelTop + 8, 75, 25, 10);
  // Right-aligned with a 16-pixel margin: 410 - 16 - 80 puts the version label at x = 314.
  VersionLabel = DialogControl(Format("Version %s", kVersion), kWidth - 16 - kVersionWidth, 8, kVersionWidth, 13);
  WelcomeLabel = DialogControl(kWelcome, 8, 44, 330, 37);
  AppTypeGroup = DialogControl(" &Application Type ", 8, 80, 197, 115);
  AppTypeItems = {"StandAlone Application", "ISAPI Extension"};
  OptionsGroup = DialogControl(" Options ", 212, 80, 181, 115);
  PoolCheck = DialogControl("&Pool Data Connections ", 8, 20, 165, 17);
  ThreadPoolCheck = DialogControl("Use ISAPI&ThreadPool", 8, 44, 165, 17);
  // Disabled at start because the default type, index 0, is the stand-alone application;
  // AppTypeClick enables it for ISAPI.
  ThreadPoolCheck.Enabled = false;
  const int nameAreaTop = panelTop - kNameAreaHeight;
  NameLabel = DialogControl("Project &Name", 5, nameAreaTop + 5, 80, 13);
  NameEdit = DialogControl("", 5, nameAreaTop + 25, 200, 21);
  DirLabel = DialogControl("Project &Directory", 5, nameAreaTop + 50, 100, 13);
  DirEdit = DialogControl("", 5, nameAreaTop + 70, 340, 21);
  BrowseButton = DialogControl("Browse...", 347, nameAreaTop + 68, 56, 25);
  // Placed 14 pixels below the folder edit: 230 + 70 + 21 + 14 = 335.
  WarningLabel = DialogControl("", 5, DirEdit.Top + DirEdit.Height + 14, 340, 13);
  WarningLabel.Visible = false;
}

void TformAppWizard::Initialise() {
  NameEdit.Caption = ProjectName;
  PreviousProjectName = ProjectName;
  // Unlike NameEditChange, this adds a trailing delimiter; the caret is then put after the last
  // character.
  DirEdit.Caption = IncludeTrailingPathDelimiter(ProjectFolder + ProjectName);
  DirEditCaret = static_cast<int>(DirEdit.Caption.size());
}

void TformAppWizard::FormActivate() { ActiveControl = "NameEdit"; }

void TformAppWizard::ShowWarning(const std::string& AText) {
  WarningLabel.Caption = AText;
  WarningLabel.Visible = !AText.empty();
}

void TformAppWizard::NameEditChange(const std::string& AText) {
  NameEdit.Caption = AText;
  DirEdit.Caption = ProjectFolder + AText;
  // OK is enabled first, and each error branch turns it off again; the existing-folder case only
  // warns and leaves OK usable.
  OkButton.Enabled = true;
  const std::string name = Trim(AText);
  // Emptiness is judged on the trimmed text, the other checks on AText as typed, so a name made
  // only of spaces reports "required".
  if (name.empty()) {
    ShowWarning(kNameRequired);
    OkButton.Enabled = false;
  } else if (!IsValidIdentifier(AText)) {
    // The name becomes file names, class names and a build target: anything else is refused here already.
    ShowWarning(kNameInvalid);
    OkButton.Enabled = false;
  } else if (!ProjectNameConflict(AText).empty()) {
    // It would overwrite a unit of the project or could not be built: refused here already.
    ShowWarning(kNameReserved);
    OkButton.Enabled = false;
  } else if (DirectoryExists(DirEdit.Caption)) {
    ShowWarning(kFolderExists);
  } else {
    ShowWarning("");
  }
  // Remembered so that BrowseClick can rebuild the folder edit from the last name typed.
  PreviousProjectName = AText;
}

void TformAppWizard::AppTypeClick(int AIndex) {
  // An index outside the list is ignored, so the type and the thread-pool option stay as they
  // were.
  if (AIndex < 0 || AIndex >= static_cast<int>(AppTypeItems.size())) return;
  AppTypeIndex = AIndex;
  ThreadPoolCheck.Enabled = AIndex == atISAPI;
}

void TformAppWizard::SetThreadPoolChecked(bool AChecked) {
  // A click while the option is disabled does not change ThreadPoolChecked.
  if (ThreadPoolCheck.Enabled) ThreadPoolChecked = AChecked;
}

void TformAppWizard::BrowseClick() {
  // Without the environment's services the button does nothing.
  if (BorlandIDEServices == nullptr) return;
  const std::optional<std::string> folder = BorlandIDEServices->BrowseForFolder();
  if (!folder) return;
  // The chosen folder becomes the base, with a trailing delimiter, and the folder edit is rebuilt
  // from it and the last name.
  ProjectFolder = IncludeTrailingPathDelimiter(*folder);
  DirEdit.Caption = ProjectFolder + PreviousProjectName;
}

void TformAppWizard::OkClick() {
  CreateSession = true;
  MainFormType = ftApp;
  UseISAPIThreadPool = ThreadPoolChecked;
  // The folder edit already ends with the name: with a ProjectFolder of "/work/", typing "App"
  // shows "/work/App", and that whole text becomes ProjectFolder.
  ProjectFolder = DirEdit.Caption;
  ProjectName = NameEdit.Caption;
  PoolDataModule = PoolChecked;
  // Any index other than atISAPI is stored as stand-alone.
  AppType = AppTypeIndex == atISAPI ? atISAPI : atStandAlone;
}

}  // namespace korvella
