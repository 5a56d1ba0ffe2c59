// korvella-new: the design-time package's wizards from the command line. It loads the package into the development
// environment's stand-in as an environment does, opens the project a wizard works on, runs the wizard and answers
// its dialog with the choices given as switches (only those the dialog offers for the kind); it prints every file
// written. What the dialog or the wizard refuses (a name, an option the dialog does not offer, files that would be
// replaced) is said, with exit status 1, and nothing is written.
//
//   korvella-new KIND NAME [--folder DIR] [switches]        (korvella-new --help lists them)
#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/KVDsnAppWizardForm.h"
#include "design/KVDsnWizard.h"
#include "design/KVRegister.h"
#include "platform/ide/IDEServices.h"
#include "platform/ide/ToolsAPI.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

constexpr int kRefused = 1;
constexpr int kMisused = 2;

enum class TKind { Application, Extension, Form, Frame, TestProject, TestUnit };

// What can be made: the word naming it, the wizard that makes it, and what NAME names for it.
struct TKindEntry {
  std::string_view Word;
  TKind Kind;
  const char* WizardID;
  const char* Help;
};
constexpr TKindEntry kKinds[] = {
    {"application", TKind::Application, "Holvex.KVApplicationWizard_BCB",
     "a stand-alone application NAME in DIR/NAME: its program, CMakeLists.txt,\n"
     "                main form, server controller and user session"},
    {"extension", TKind::Extension, "Holvex.KVApplicationWizard_BCB",
     "an application NAME built as an Apache httpd module, in DIR/NAME; its\n"
     "                build writes the configuration that loads it"},
    {"form", TKind::Form, "Holvex.KVUnitWizard_BCB", "a form added to the application DIR/NAME"},
    {"frame", TKind::Frame, "Holvex.KVFrameWizard_BCB",
     "a frame holding one region, added to the application DIR/NAME"},
    {"test-project", TKind::TestProject, "Holvex.KVTestWizard",
     "a test project (Project1, Project2 ...) of the application DIR/NAME, in\n"
     "                the test projects folder: \"Borland Studio Projects\" in the documents folder"},
    {"test-unit", TKind::TestUnit, "Holvex.KVTestUnitWizard", "a test case unit added to the project DIR/NAME"},
};

// The dialog's options: the switch, the dialog's text for it, and the kinds the dialog offers it for.
struct TOptionEntry {
  std::string_view Switch;
  const char* Help;
  std::vector<TKind> Kinds;
};
constexpr std::string_view kDataModulesSwitch = "--data-modules";
constexpr std::string_view kThreadPoolSwitch = "--thread-pool";
const TOptionEntry kOptions[] = {
    {kDataModulesSwitch, "a pool of data modules (\"Pool Data Connections\")", {TKind::Application, TKind::Extension}},
    {kThreadPoolSwitch, "Apache's threads as a pool of 64 (\"Use ISAPI ThreadPool\")", {TKind::Extension}},
};
constexpr std::string_view kFolderSwitch = "--folder";
constexpr std::string_view kReplaceSwitch = "--replace";
constexpr std::string_view kHelpSwitch = "--help";

constexpr const char* kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kPersonalValue = "Personal";

struct TChoices {
  const TKindEntry* Kind = nullptr;
  std::string Name;
  std::optional<std::string> Folder;
  std::vector<std::string_view> Options;
  bool Replace = false;
};

// A command line that names nothing to make; the message says why.
struct TMisuse {
  std::string Message;
};

std::string_view KindWord(TKind AKind) {
  for (const TKindEntry& kind : kKinds)
    if (kind.Kind == AKind) return kind.Word;
  return {};
}

// The kinds the dialog offers an option for, as words ("extension", "application and extension").
std::string OfferedFor(const TOptionEntry& AOption) {
  std::string words;
  for (TKind kind : AOption.Kinds) words += (words.empty() ? "" : " and ") + std::string(KindWord(kind));
  return words;
}

void PrintHelp(std::ostream& AOut) {
  AOut << "usage: korvella-new KIND NAME [--folder DIR] [switches]\n"
          "Runs a wizard of Korvella's design-time package and prints every file it wrote.\n\nKIND:\n";
  for (const TKindEntry& kind : kKinds)
    AOut << "  " << kind.Word << std::string(14 - kind.Word.size(), ' ') << kind.Help << "\n";
  AOut << "\nswitches:\n"
          "  --folder DIR    where the project goes or is; by default the projects folder:\n"
          "                  $BDSPROJECTSDIR, else \"Borland Studio Projects\" in the documents\n"
          "                  folder ($XDG_DOCUMENTS_DIR, else $HOME/Documents)\n";
  for (const TOptionEntry& option : kOptions)
    AOut << "  " << option.Switch << std::string(16 - option.Switch.size(), ' ') << option.Help << ",\n"
         << std::string(18, ' ') << "for " << OfferedFor(option) << "\n";
  AOut << "  --replace       replace files that exist (without it nothing is written when\n"
          "                  a file would be replaced)\n"
          "  --help          this text\n\n"
          "What the wizard's dialog refuses (a name that is no identifier, or that a unit of\n"
          "the project or the build tools take; an option it does not offer for the kind)\n"
          "and files that would be replaced are said, with exit status 1; nothing is\n"
          "written then.\n";
}

const TKindEntry* FindKind(std::string_view AWord) {
  for (const TKindEntry& kind : kKinds)
    if (kind.Word == AWord) return &kind;
  return nullptr;
}

const TOptionEntry* FindOption(std::string_view ASwitch) {
  for (const TOptionEntry& option : kOptions)
    if (option.Switch == ASwitch) return &option;
  return nullptr;
}

TChoices ParseArguments(const std::vector<std::string_view>& AArgs) {
  TChoices choices;
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < AArgs.size(); ++i) {
    const std::string_view arg = AArgs[i];
    if (arg == kFolderSwitch) {
      if (i + 1 == AArgs.size()) throw TMisuse{"--folder needs a folder"};
      choices.Folder = std::string(AArgs[++i]);
    } else if (arg == kReplaceSwitch) {
      choices.Replace = true;
    } else if (FindOption(arg) != nullptr) {
      choices.Options.push_back(arg);
    } else if (arg.starts_with("--")) {
      throw TMisuse{"unknown switch " + std::string(arg)};
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() != 2) throw TMisuse{"name what to make and its name"};
  choices.Kind = FindKind(words[0]);
  if (choices.Kind == nullptr) throw TMisuse{"unknown kind " + std::string(words[0])};
  choices.Name = std::string(words[1]);
  return choices;
}

// Why the dialog does not offer the chosen options for the kind; empty when it offers them all.
std::string OptionNotOffered(const TChoices& AChoices) {
  for (std::string_view chosen : AChoices.Options) {
    const TOptionEntry* option = FindOption(chosen);
    bool offered = false;
    for (TKind kind : option->Kinds) offered = offered || kind == AChoices.Kind->Kind;
    if (!offered)
      return "The wizard's dialog offers " + std::string(chosen) + " for " + OfferedFor(*option) + " only, not for " +
             std::string(AChoices.Kind->Word);
  }
  return {};
}

bool Chosen(const TChoices& AChoices, std::string_view ASwitch) {
  for (std::string_view chosen : AChoices.Options)
    if (chosen == ASwitch) return true;
  return false;
}

// The user's documents folder, which the environment knows as "Personal"; empty when unknown.
std::string DocumentsFolder() {
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return IncludeTrailingPathDelimiter(home) + "Documents";
  return {};
}

// The package's library: the one this program runs with.
std::string PackageFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Register), &info) == 0 || info.dli_fname == nullptr)
    throw Exception("Cannot find the design-time package's library");
  return info.dli_fname;
}

// Opens the project AFolder/AName as the environment opens one, with every unit of its folder; null when there is
// no such project.
TIDEProject* OpenProject(TModuleServices& AServices, const std::string& AFolder, const std::string& AName) {
  const std::string folder = AFolder.empty() ? AFolder : IncludeTrailingPathDelimiter(AFolder);
  const std::string projectFolder = folder + AName + "/";
  if (!IsValidIdentifier(AName) || !FileExists(projectFolder + AName + ".cpp")) return nullptr;
  TIDEProject* project = AServices.OpenProject(projectFolder + AName + ".cpp");
  for (const TFileEntry& file : FindFiles(projectFolder, "*.cpp", {fkFiles}))
    if (file.Name != AName + ".cpp") AServices.OpenUnit(project, projectFolder + file.Name);
  return project;
}

// Plays the user of the application wizard's dialog: the folder browsed to, the name typed, the type and options
// ticked, OK clicked. What the dialog refuses (OK disabled) goes into ARefusal, and the dialog is cancelled.
TModalResult AnswerDialog(TformAppWizard& ADialog, const TChoices& AChoices, std::string& ARefusal) {
  ADialog.FormActivate();
  if (AChoices.Folder) {
    BorlandIDEServices->FolderBrowser = [&AChoices] { return AChoices.Folder; };
    ADialog.BrowseClick();
    BorlandIDEServices->FolderBrowser = nullptr;
  }
  ADialog.NameEditChange(AChoices.Name);
  ADialog.AppTypeClick(AChoices.Kind->Kind == TKind::Extension ? atISAPI : atStandAlone);
  ADialog.SetPoolChecked(Chosen(AChoices, kDataModulesSwitch));
  ADialog.SetThreadPoolChecked(Chosen(AChoices, kThreadPoolSwitch));
  if (!ADialog.OkButton.Enabled) {
    ARefusal = ADialog.WarningLabel.Caption;
    return mrCancel;
  }
  if (ADialog.WarningLabel.Visible) std::cerr << ADialog.WarningLabel.Caption << "\n";
  ADialog.OkClick();
  return mrOk;
}

// Runs the kind's wizard on the project it works on; the refusal, or empty when the wizard ran.
std::string RunWizard(TIDEServices& AServices, const TChoices& AChoices) {
  TIDEWizard* wizard = AServices.WizardServices()->FindWizard(AChoices.Kind->WizardID);
  if (wizard == nullptr) return "The package offers no wizard for " + std::string(AChoices.Kind->Word);
  const TKind kind = AChoices.Kind->Kind;
  if (kind == TKind::Application || kind == TKind::Extension) {
    std::string refusal;
    AServices.ModalHandler = [&](void* ADialog) {
      return AnswerDialog(*static_cast<TformAppWizard*>(ADialog), AChoices, refusal);
    };
    wizard->Execute();
    AServices.ModalHandler = nullptr;
    return refusal;
  }
  const std::string folder = AChoices.Folder.value_or(GetIDEProjectPath());
  TModuleServices& modules = *AServices.ModuleServices();
  TIDEProject* project = OpenProject(modules, folder, AChoices.Name);
  if (project == nullptr) return "There is no project " + AChoices.Name + " in " + (folder.empty() ? "." : folder);
  if (!wizard->IsVisible(project))
    return "A " + std::string(AChoices.Kind->Word) + " is added to an application of the framework only (a project " +
           "with a ServerController unit): " + AChoices.Name + " is none";
  const int units = project->GetModuleCount();
  wizard->Execute();
  // A test case unit is made unnamed, as the environment makes it: the user saves it into the project's folder.
  if (kind == TKind::TestUnit && project->GetModuleCount() > units)
    modules.SaveModule(*project->GetModule(project->GetModuleCount() - 1), ExtractFilePath(project->FileName));
  return {};
}

int Run(const std::vector<std::string_view>& AArgs) {
  for (std::string_view arg : AArgs)
    if (arg == kHelpSwitch) {
      PrintHelp(std::cout);
      return 0;
    }
  TChoices choices;
  try {
    choices = ParseArguments(AArgs);
  } catch (const TMisuse& misuse) {
    std::cerr << "korvella-new: " << misuse.Message << " (korvella-new --help)\n";
    return kMisused;
  }
  if (const std::string refusal = OptionNotOffered(choices); !refusal.empty()) {
    std::cerr << refusal << "\n";
    return kRefused;
  }
  TIDEEnvironment environment;
  if (const std::string documents = DocumentsFolder(); !documents.empty())
    environment.Services.UserSettings.WriteString(kShellFoldersKey, kPersonalValue, documents);
  // The user's answers: files that exist are replaced only with --replace; messages go to the error stream.
  struct TUser {
    TUser(bool AReplace) {
      IDEUser().Confirm = [AReplace](const std::string&) { return AReplace ? mrYes : mrNo; };
      IDEUser().ShowMessage = [](const std::string& AText) { std::cerr << AText << "\n"; };
    }
    ~TUser() { IDEUser() = {}; }
  } user(choices.Replace);
  try {
    std::unique_ptr<TDesignPackage> package = TDesignPackage::Load(PackageFile());
    const std::string refusal = RunWizard(environment.Services, choices);
    if (!refusal.empty()) {
      std::cerr << refusal << "\n";
      return kRefused;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return kRefused;
  }
  const std::vector<std::string>& written = environment.Services.ModuleServices()->WrittenFiles();
  if (written.empty()) {
    std::cerr << "The wizard wrote nothing\n";
    return kRefused;
  }
  for (const std::string& file : written) std::cout << file << "\n";
  return 0;
}

}  // namespace
}  // namespace korvella

int main(int ArgC, char** ArgV) {
  return korvella::Run(std::vector<std::string_view>(ArgV + 1, ArgV + ArgC));
}
