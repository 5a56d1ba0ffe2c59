// The application, form and frame wizards through the environment's stand-in: what each answers the environment,
// the modules and files a project gets, the names proposed and derived, where projects go, and the names refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "WizardTestSupport.h"
#include "platform/ide/IDEServices.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::test {
namespace {

// One row of the identity table: a wizard and the strings it must report to the environment.
struct TIdentityCase {
  // The wizard is held through its TIDEWizard base, so that rows of different wizard classes fit
  // in one vector.
  std::shared_ptr<TIDEWizard> Wizard;
  const char* ID;
  const char* Name;
  const char* Comment;
  // The flag passed to the constructor picks the personality: false gives "Delphi.Personality" and
  // true the C++ one.
  const char* Personality;
  const char* Glyph;
};

// In the table, the C++ variants differ only in an ID that ends in "_BCB" and in their
// personality. The name, comment and glyph depend on the kind of wizard alone.
TEST(KVDsnWizardIdentityTest, EachWizardAnswersTheEnvironmentAsItsPersonalityWants) {
  const std::vector<TIdentityCase> cases = {
      {std::make_shared<TKVApplicationWizard>(false), "Holvex.KVApplicationWizard", "Korvella Application Wizard",
       "Korvella Application Wizard", "Delphi.Personality", "KV_APP_ICON"},
      {std::make_shared<TKVApplicationWizard>(true), "Holvex.KVApplicationWizard_BCB", "Korvella Application Wizard",
       "Korvella Application Wizard", "CPlusPlusBuilder.Personality", "KV_APP_ICON"},
      {std::make_shared<TKVUnitWizard>(false), "Holvex.KVUnitWizard", "New Form", "New Application Form",
       "Delphi.Personality", "KV_FORM_ICON"},
      {std::make_shared<TKVUnitWizard>(true), "Holvex.KVUnitWizard_BCB", "New Form", "New Application Form",
       "CPlusPlusBuilder.Personality", "KV_FORM_ICON"},
      {std::make_shared<TKVFrameWizard>(false), "Holvex.KVFrameWizard", "New Frame", "New Application Frame",
       "Delphi.Personality", "KV_FORM_ICON"},
      {std::make_shared<TKVFrameWizard>(true), "Holvex.KVFrameWizard_BCB", "New Frame", "New Application Frame",
       "CPlusPlusBuilder.Personality", "KV_FORM_ICON"},
      {std::make_shared<TKVTestApplicationWizard>(false), "Holvex.KVTestWizard", "New DUnit Test Project",
       "Creates a new Korvella DUnit test project", "Delphi.Personality", "KV_APP_ICON"},
      {std::make_shared<TKVTestUnitWizard>(false), "Holvex.KVTestUnitWizard", "New DUnit Test Case",
       "Creates a new Korvella DUnit test case.", "Delphi.Personality", "KV_FORM_ICON"},
  };
  for (const TIdentityCase& c : cases) {
    SCOPED_TRACE(c.ID);
    EXPECT_EQ(c.Wizard->GetIDString(), c.ID);
    EXPECT_EQ(c.Wizard->GetName(), c.Name);
    EXPECT_EQ(c.Wizard->GetComment(), c.Comment);
    EXPECT_EQ(c.Wizard->GetPersonality(), c.Personality);
    EXPECT_EQ(c.Wizard->GetGlyph(), c.Glyph);
    // The loop checks author, page, designer and state for every row, so these four are the same
    // for all eight wizards.
    EXPECT_EQ(c.Wizard->GetAuthor(), "Holvex Software");
    EXPECT_EQ(c.Wizard->GetPage(), "Korvella");
    EXPECT_EQ(c.Wizard->GetDesigner(), "dfm");
    EXPECT_EQ(c.Wizard->GetState(), TWizardState::wsEnabled);
  }
}

TEST(KVDsnWizardNamesTest, IdentifiersAndDerivedNames) {
  struct TCase {
    const char* Name;
    bool Valid;
  };
  // The table shows which names IsValidIdentifier refuses: an empty name, a leading digit, a
  // blank, a hyphen, a slash (with or without ".."), and escaped bytes.
  for (const TCase& c : std::vector<TCase>{{"Project1", true},
                                           {"_x9", true},
                                           {"", false},
                                           {"1Project", false},
                                           {"My Project", false},
                                           {"../Project1", false},
                                           {"Project1/..", false},
                                           {"Pro-ject", false},
                                           {"Projekt\xC3\xA4", false}})
    EXPECT_EQ(IsValidIdentifier(c.Name), c.Valid) << c.Name;

  // The digits after "Unit" are moved onto the prefix: ("KVForm", "Unit12") gives "KVForm12".
  EXPECT_EQ(DerivedName("KVForm", "Unit12"), "KVForm12");
  EXPECT_EQ(DerivedName("KVFrame", "Unit12"), "KVFrame12");
  EXPECT_EQ(DerivedName("KVTestCase", "Unit3"), "KVTestCase3");
  // A unit name with no digits gives the bare prefix.
  EXPECT_EQ(DerivedName("KVForm", "Unit"), "KVForm");
}

// ---- the application wizard ---------------------------------------------------------------------------------------

struct TProjectCase {
  // The label is used by SCOPED_TRACE, so a failure names its case.
  const char* Label;
  // Whether the dialog's pool option is chosen, which adds the data module.
  bool Pool;
  std::vector<std::string> Modules;  // of the project, in creation order
};

// Both cases run in one environment. The second application's main unit is therefore "Unit2",
// because unit numbering carries on from the first project.
TEST_F(WizardTest, AnApplicationGetsItsModulesInOrderAndEveryFileInItsFolder) {
  const std::vector<TProjectCase> cases = {
      {"stand-alone", false, {"Unit1", "ServerController", "UserSessionUnit"}},
      {"with the pool", true, {"Unit2", "ServerController", "UserSessionUnit", "DatamoduleUnit"}},
  };
  int n = 0;
  for (const TProjectCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // App1, App2 and so on give each case its own folder under Projects, so the second run never
    // meets the first one's files.
    const std::string name = "App" + std::to_string(++n);
    AnswerDialog(name, c.Pool);
    TKVApplicationWizard(true).Execute();
    const std::string folder = Projects + name + "/";
    TIDEProject* project = dynamic_cast<TIDEProject*>(Module(name));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->FileName, folder + name + ".cpp");
    EXPECT_EQ(project->CreatorType, "Application");
    EXPECT_EQ(project->Personality, "CPlusPlusBuilder.Personality");
    EXPECT_FALSE(project->ShowSource) << "a C++ project's source is not shown";
    // The project itself owns only its program source and its build file. The units are listed per
    // module below.
    EXPECT_EQ(project->Files, (std::vector<std::string>{folder + name + ".cpp", folder + "CMakeLists.txt"}));
    std::vector<std::string> names;
    for (TIDEModule* m : project->Modules) {
      names.push_back(m->Name);
      // Every module owns its source, its header and a form file under "forms/", in that order.
      const std::vector<std::string> files = {folder + m->Name + ".cpp", folder + m->Name + ".h",
                                              folder + "forms/" + m->Name + ".dfm"};
      EXPECT_EQ(m->Files, files) << m->Name;
      // The text on disk must equal the text handed to the environment for each file.
      for (const std::string& f : files) EXPECT_EQ(ReadText(f), m->Texts[f]) << f;
    }
    EXPECT_EQ(names, c.Modules);
    EXPECT_TRUE(project->Modules[0]->MainForm);
    // The main form's name takes the digits of its unit: "Unit2" gives "KVForm2".
    EXPECT_EQ(project->Modules[0]->FormName, "KVForm" + c.Modules[0].substr(4));
    EXPECT_EQ(project->Modules[1]->FormName, "ServerController");
    const std::string cmake = ReadText(folder + "CMakeLists.txt");
    EXPECT_NE(cmake.find("project(" + name + " LANGUAGES CXX)"), std::string::npos);
    // Building the units as an OBJECT library means their static registrations are linked into
    // every program that uses them, including a test project.
    EXPECT_NE(cmake.find("add_library(" + name + "Units OBJECT ${_units})"), std::string::npos)
        << "the units reach every program that links them, with their registrations";
    EXPECT_NE(cmake.find("korvella_embed_forms(TARGET " + name + "Units "), std::string::npos);
    EXPECT_NE(cmake.find("target_link_libraries(" + name + " PRIVATE " + name + "Units)"), std::string::npos);
    // The controller header names the data module exactly when the pool was chosen.
    EXPECT_EQ(ReadText(folder + "ServerController.h").find("DatamoduleUnit.h") != std::string::npos, c.Pool);
  }
}

// What each creator asks the environment to show: the main form's form and source, the controller neither, the
// user session and the data module their source only.
TEST_F(WizardTest, TheCreatorsTellWhatToShow) {
  AnswerDialog("Shown", true);
  // Passing false selects the other personality, which, unlike the C++ project checked earlier,
  // shows the project's source.
  TKVApplicationWizard(false).Execute();
  ASSERT_NE(Module("Shown"), nullptr);
  EXPECT_TRUE(Module("Shown")->ShowSource) << "the other personality shows the project's source";
  struct TCase {
    const char* Module;
    bool ShowForm;
    bool ShowSource;
    const char* FormName;
  };
  // The main form shows both its form and its source, the controller shows neither, and the user
  // session and data module show their source only.
  for (const TCase& c : std::vector<TCase>{{"Unit1", true, true, "KVForm1"},
                                           {"ServerController", false, false, "ServerController"},
                                           {"UserSessionUnit", false, true, ""},
                                           {"DatamoduleUnit", false, true, ""}}) {
    TIDEModule* m = Module(c.Module);
    ASSERT_NE(m, nullptr) << c.Module;
    EXPECT_EQ(m->ShowForm, c.ShowForm) << c.Module;
    EXPECT_EQ(m->ShowSource, c.ShowSource) << c.Module;
    EXPECT_EQ(m->FormName, c.FormName) << c.Module;
    EXPECT_EQ(m->CreatorType, "Form") << c.Module;
    EXPECT_FALSE(m->Unnamed) << c.Module;
  }
}

// The dialog is answered with "Anything", but Shown keeps the state the dialog opened with: the
// proposed name, the folder for it, and the caret at the end of the folder text.
TEST_F(WizardTest, TheDialogStartsWithTheProposedNameInTheProjectsFolder) {
  AnswerDialog("Anything");
  TKVApplicationWizard(true).Execute();
  ASSERT_TRUE(Shown);
  EXPECT_EQ(Shown->NameEdit.Caption, "Project1");
  EXPECT_EQ(Shown->DirEdit.Caption, Projects + "Project1/");
  EXPECT_EQ(Shown->DirEditCaret, static_cast<int>(Shown->DirEdit.Caption.size()));
  EXPECT_TRUE(Shown->IsCPlusPlus);
}

TEST_F(WizardTest, ACancelledDialogCreatesNothing) {
  // A dialog closed with Cancel returns before any module is created.
  Ide.ModalHandler = [](void*) { return TModalResult::mrCancel; };
  TKVApplicationWizard(true).Execute();
  EXPECT_EQ(Modules().ModuleCount(), 0);
}

// A web-server extension is a library project: an Apache httpd module whose start routine runs KVRun, with the same
// units as a program, and whose build writes the server's configuration for it; the thread pool sets its threads.
TEST_F(WizardTest, AnExtensionIsAnApacheModuleWhoseConfigurationTakesTheThreadPool) {
  struct TCase {
    const char* Name;
    bool ThreadPool;
    const char* Threads;
  };
  for (const TCase& c : std::vector<TCase>{{"Extension", false, "ThreadsPerChild 25\nMaxRequestWorkers 25\n"},
                                           {"Pooled", true, "ThreadsPerChild 64\nMaxRequestWorkers 64\n"}}) {
    SCOPED_TRACE(c.Name);
    // The arguments are the name, the pool, the application type and the thread pool. The pool is
    // off here, so there is no data module.
    AnswerDialog(c.Name, false, atISAPI, c.ThreadPool);
    TKVApplicationWizard(true).Execute();
    auto* project = dynamic_cast<TIDEProject*>(Module(c.Name));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->CreatorType, "Library");
    ASSERT_EQ(project->Modules.size(), 3u) << "the main form, the controller and the user session";
    EXPECT_EQ(project->Modules[1]->Name, "ServerController");
    const std::string folder = Projects + c.Name + "/";
    const std::string source = ReadText(folder + c.Name + ".cpp");
    EXPECT_NE(source.find("#include \"host/apache/KVInitISAPI.h\""), std::string::npos);
    EXPECT_NE(source.find("  korvella::KVRun();\n"), std::string::npos);
    EXPECT_NE(source.find("KV_EXTENSION_MODULE(korvella_" + std::string(c.Name) + "_module, StartApplication)"),
              std::string::npos);
    EXPECT_EQ(source.find("main("), std::string::npos) << "no program";
    const std::string cmake = ReadText(folder + "CMakeLists.txt");
    // The module is the start routine around the application's units, which a test project links as well.
    const std::string name = c.Name;
    EXPECT_NE(cmake.find("add_library(" + name + "Units OBJECT ${_units})"), std::string::npos);
    // The program source is removed from the unit list, so the start routine is built only into
    // the module and never into the shared units.
    EXPECT_NE(cmake.find("list(REMOVE_ITEM _units \"${CMAKE_CURRENT_SOURCE_DIR}/" + name + ".cpp\")"),
              std::string::npos);
    EXPECT_NE(cmake.find("korvella_embed_forms(TARGET " + name + "Units "), std::string::npos);
    // Position-independent code is needed because these object files are linked into a loadable
    // module.
    EXPECT_NE(cmake.find("set_target_properties(" + name + "Units PROPERTIES POSITION_INDEPENDENT_CODE ON)"),
              std::string::npos);
    EXPECT_NE(cmake.find("add_library(" + name + " MODULE " + name + ".cpp)"), std::string::npos);
    EXPECT_NE(cmake.find("target_link_libraries(" + name + " PRIVATE " + name + "Units Korvella::korvella_extension)"),
              std::string::npos);
    // The output file gets the "mod_korvella_" prefix, while the LoadModule line finds it through
    // $<TARGET_FILE>.
    EXPECT_NE(cmake.find("set_target_properties(" + name + " PROPERTIES PREFIX \"mod_korvella_\")"), std::string::npos);
    EXPECT_NE(cmake.find("LoadModule korvella_" + name + "_module \\\"$<TARGET_FILE:" + name + ">\\\""),
              std::string::npos);
    // The configuration runs one server process that is never recycled, so all sessions share one
    // process.
    EXPECT_NE(cmake.find("ServerLimit 1\nStartServers 1\nMaxConnectionsPerChild 0\n"), std::string::npos);
    // The thread counts are 25 without the thread pool and 64 with it.
    EXPECT_NE(cmake.find(c.Threads), std::string::npos);
    EXPECT_NE(cmake.find("<Location \\\"/" + std::string(c.Name) + "\\\">\n  KorvellaApplication On\n"),
              std::string::npos);
  }
}

// An extension named as a module of the server ("status", "alias" ...): the module's identifier carries the
// framework's prefix, so that Apache, which loads its own module of that name first, loads the extension as well
// instead of skipping it. The path that loads it is quoted, so that a folder whose name holds blanks loads too.
TEST_F(WizardTest, AnExtensionsModuleIdentifierIsNoneOfTheServersOwn) {
  // These names are the same as modules the server ships with.
  for (const char* name : {"status", "alias", "dir", "mime", "env"}) {
    SCOPED_TRACE(name);
    AnswerDialog(name, false, atISAPI);
    TKVApplicationWizard(true).Execute();
    const std::string folder = Projects + name + "/";
    const std::string source = ReadText(folder + name + ".cpp");
    const std::string macro = "KV_EXTENSION_MODULE(";
    const std::size_t at = source.find(macro);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + macro.size();
    // The identifier is the text between "KV_EXTENSION_MODULE(" and the first comma after it.
    const std::string identifier = source.substr(from, source.find(',', from) - from);
    EXPECT_NE(identifier, std::string(name) + "_module") << "Debian's own module of that name is loaded first";
    // rfind with position 0 only tests whether the identifier starts with "korvella_".
    EXPECT_EQ(identifier.rfind("korvella_", 0), 0u) << identifier;
    EXPECT_NE(ReadText(folder + "CMakeLists.txt").find("LoadModule " + identifier + " \\\"$<TARGET_FILE:"),
              std::string::npos)
        << "the configuration loads the module by that identifier, from a quoted path";
  }
}

// A name that is no identifier never becomes a path: not even when OK is clicked past the dialog's refusal.
TEST_F(WizardTest, AProjectNameThatIsNoIdentifierIsRefusedAndNothingIsWritten) {
  // Each name has a slash, a blank or a leading digit.
  for (const char* name : {"../escape", "two words", "9lives", "a/b"}) {
    SCOPED_TRACE(name);
    AnswerDialog(name);
    // The dialog is answered with these names anyway, so the refusal must come from Execute
    // itself, not only from the dialog.
    EXPECT_THROW(TKVApplicationWizard(true).Execute(), EKVWizardError);
    EXPECT_EQ(Modules().ModuleCount(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(Root + "escape"));
  // Even the projects folder itself is never made.
  EXPECT_FALSE(std::filesystem::exists(Projects));
}

// A project named like a unit the wizard writes would have its program overwrite that unit's source; one named like
// a target the build tools reserve could not be configured. Both are refused before a folder or a file is made,
// with the reason; names that only resemble them are taken.
TEST_F(WizardTest, AProjectNameThatWouldBreakTheProjectIsRefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* Name;
    const char* Reason;
  };
  // The two reasons must appear in the error after the quoted name, so the user learns which rule
  // refused the name.
  const std::string unit = "is the name of a unit the wizard writes";
  const std::string target = "is a target name the build tools reserve";
  for (const TCase& c : std::vector<TCase>{{"Unit1", unit.c_str()},
                                           {"ServerController", unit.c_str()},
                                           {"UserSessionUnit", unit.c_str()},
                                           {"DatamoduleUnit", unit.c_str()},
                                           {"install", target.c_str()},
                                           {"all", target.c_str()},
                                           {"clean", target.c_str()},
                                           {"test", target.c_str()},
                                           {"ZERO_CHECK", target.c_str()}}) {
    SCOPED_TRACE(c.Name);
    AnswerDialog(c.Name);
    try {
      TKVApplicationWizard(true).Execute();
      ADD_FAILURE() << "not refused";
    } catch (const EKVWizardError& error) {
      // The message must contain the quoted name followed by its reason, for example "\"install\"
      // is a target name the build tools reserve".
      EXPECT_NE(error.Message.find(std::string("\"") + c.Name + "\" " + c.Reason), std::string::npos)
          << error.Message;
    }
    EXPECT_EQ(Modules().ModuleCount(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(Projects)) << "no folder was made";

  // These names contain a reserved or unit name but are not equal to one, and they are accepted.
  // This shows the comparison is on the whole name.
  for (const char* name : {"Installer", "MyServerController"}) {
    AnswerDialog(name);
    TKVApplicationWizard(true).Execute();
    EXPECT_NE(Module(name), nullptr) << name;
  }
}

// The same project made again in a new session of the environment, over the user's work: the wizard replaces no
// file unless the user agrees. Refused, it names the files and writes nothing (not even the files that were
// missing); agreed, the project is made anew.
TEST_F(WizardTest, AProjectIsMadeOverFilesThatExistOnlyWhenTheUserAgrees) {
  AnswerDialog("Shop", true);
  TKVApplicationWizard(true).Execute();
  const std::string folder = Projects + "Shop/";
  const std::string generated = ReadText(folder + "Unit1.cpp");
  const std::string work = "// the user's work\n";
  // Three generated files are overwritten with the user's work and one header is deleted. This
  // gives both existing and missing files for the second run.
  for (const char* file : {"Unit1.cpp", "CMakeLists.txt", "forms/Unit1.dfm"}) std::ofstream(folder + file) << work;
  std::filesystem::remove(folder + "UserSessionUnit.h");

  struct TCase {
    const char* Label;
    TModalResult Answer;
  };
  for (const TCase& c : {TCase{"refused", mrNo}, TCase{"agreed", mrYes}}) {
    SCOPED_TRACE(c.Label);
    // A fresh TIDEServices, made current for this scope, stands for a new session with no modules
    // open. It is given the same projects folder and the same dialog answers.
    TIDEServices again;
    TIDEServicesScope scope(again);
    again.UserSettings.WriteString(kGlobalsKey, "DefaultProjectsDirectory", Projects);
    again.ModalHandler = Ide.ModalHandler;
    std::vector<std::string> asked;
    // Every confirmation question is recorded, so the test can check that exactly one was asked
    // and which files it named.
    IDEUser().Confirm = [&](const std::string& AText) {
      asked.push_back(AText);
      return c.Answer;
    };
    if (c.Answer == mrNo) {
      try {
        TKVApplicationWizard(true).Execute();
        ADD_FAILURE() << "not refused";
      } catch (const Exception& error) {
        // The refusal lists every existing file, including ServerController.cpp, which the user
        // never changed.
        for (const char* file : {"Unit1.cpp", "CMakeLists.txt", "forms/Unit1.dfm", "ServerController.cpp"})
          EXPECT_NE(error.Message.find(folder + file), std::string::npos) << error.Message;
      }
      EXPECT_EQ(again.ModuleServices()->ModuleCount(), 0) << "no module of the refused project stays open";
      EXPECT_EQ(ReadText(folder + "Unit1.cpp"), work);
      EXPECT_EQ(ReadText(folder + "forms/Unit1.dfm"), work);
      // The missing header is not recreated, so a refusal writes nothing at all.
      EXPECT_FALSE(std::filesystem::exists(folder + "UserSessionUnit.h")) << "nothing was written";
    } else {
      TKVApplicationWizard(true).Execute();
      // Once the user agrees, the user's edits are replaced by the generated text again.
      EXPECT_EQ(ReadText(folder + "Unit1.cpp"), generated);
      EXPECT_NE(ReadText(folder + "CMakeLists.txt"), work);
      EXPECT_TRUE(std::filesystem::exists(folder + "UserSessionUnit.h"));
    }
    ASSERT_EQ(asked.size(), 1u) << "the user is asked once";
    EXPECT_NE(asked[0].find(folder + "Unit1.cpp"), std::string::npos) << asked[0];
    // The deleted header is left out of the question, which names only files that exist.
    EXPECT_EQ(asked[0].find(folder + "UserSessionUnit.h"), std::string::npos) << "only files that exist are named";
  }
  // Confirm captures this test's locals by reference, so it is reset before they go out of scope.
  IDEUser() = {};
}

TEST_F(WizardTest, TheProposedProjectNameSkipsOpenProjectsAndExistingFoldersOfAGroup) {
  // Without a group the answer is "Project1", whatever folders already exist.
  EXPECT_EQ(ProposedProjectName(nullptr, Projects), "Project1") << "no group";
  std::filesystem::create_directories(Projects + "Project1");
  EXPECT_EQ(ProposedProjectName(nullptr, Projects), "Project1") << "no group: whatever folders exist";
  TIDEProjectGroup* group = Modules().OpenProjectGroup(Root + "Group.groupproj");
  Modules().OpenProject(Root + "a/project1.cpp", group);
  Modules().OpenProject(Root + "b/Project2.cpp", group);
  std::filesystem::remove_all(Projects + "Project1");
  // "project1.cpp" in lower case still takes "Project1", and "Project2" is open too. Open project
  // names are therefore compared ignoring case, and the proposal moves on to "Project3".
  EXPECT_EQ(ProposedProjectName(group, Projects), "Project3");
  std::filesystem::create_directories(Projects + "Project3");
  // A folder that already exists for "Project3" pushes the proposal on to "Project4".
  EXPECT_EQ(ProposedProjectName(group, Projects), "Project4");
}

TEST_F(WizardTest, TheProjectsFolderComesFromTheVariableThenTheSettingThenTheDocuments) {
  // The fixture's setting is returned as it is.
  EXPECT_EQ(GetIDEProjectPath(), Projects) << "the environment's setting";
  Ide.UserSettings.WriteString(kGlobalsKey, "DefaultProjectsDirectory", "");
  // With the setting empty, the fallback is a fixed folder under the documents folder, ending in a
  // slash.
  EXPECT_EQ(GetIDEProjectPath(), Documents + "/Borland Studio Projects/") << "the documents folder";
  setenv(kProjectsVariable, (Root + "fromvariable").c_str(), 1);
  // The variable wins over both the setting and the documents folder, and it gains a trailing
  // slash.
  EXPECT_EQ(GetIDEProjectPath(), Root + "fromvariable/") << "the variable first";
  unsetenv(kProjectsVariable);
  Ide.UserSettings.WriteString(kShellFoldersKey, "Personal", "");
  // An empty result stands for the working folder, so no path is ever built from the root.
  EXPECT_EQ(GetIDEProjectPath(), "") << "the documents key without its value: the working folder, never the root";
  TIDEServices bare;
  TIDEServicesScope scope(bare);
  // Services that hold no setting and no documents key also give an empty path.
  EXPECT_EQ(GetIDEProjectPath(), "") << "nothing known: the working folder, never the root";
}

TEST_F(WizardTest, TheCurrentProjectIsTheGroupsActiveOneOrTheOnlyProject) {
  EXPECT_EQ(GetCurrentProject(), nullptr);
  TIDEProject* first = Modules().OpenProject(Root + "First.cpp");
  // One loose project is current on its own.
  EXPECT_EQ(GetCurrentProject(), first);
  Modules().OpenProject(Root + "Second.cpp");
  EXPECT_EQ(GetCurrentProject(), nullptr) << "two projects and no group";
  TIDEProjectGroup* group = Modules().OpenProjectGroup(Root + "Group.groupproj");
  TIDEProject* third = Modules().OpenProject(Root + "Third.cpp", group);
  // The group opened after two loose projects does not make its project current.
  EXPECT_EQ(GetCurrentProject(), nullptr) << "a group after two projects comes too late";
  TIDEServices other;
  TIDEServicesScope scope(other);
  TIDEProjectGroup* first_group = other.ModuleServices()->OpenProjectGroup(Root + "G.groupproj");
  TIDEProject* active = other.ModuleServices()->OpenProject(Root + "Active.cpp", first_group);
  other.ModuleServices()->OpenProject(Root + "Loose.cpp");
  // In other services where the group was opened first, its active project is current, even though
  // a loose project was opened after it.
  EXPECT_EQ(GetCurrentProject(), active);
  (void)third;
}

// ---- the form and frame wizards -----------------------------------------------------------------------------------

TEST_F(WizardTest, FormsAndFramesAreOfferedOnlyInAProjectWithAServerController) {
  TIDEProject* plain = Modules().OpenProject(Root + "Plain/Plain.cpp");
  Modules().OpenUnit(plain, Root + "Plain/Unit1.cpp");
  TIDEProject* app = Modules().OpenProject(Root + "App/App.cpp");
  Modules().OpenUnit(app, Root + "App/ServerController.cpp");
  TIDEProject* lower = Modules().OpenProject(Root + "Lower/Lower.cpp");
  Modules().OpenUnit(lower, Root + "Lower/servercontroller.cpp");
  // Both personalities' form and frame wizards follow the same rule.
  for (bool cpp : {false, true}) {
    TKVUnitWizard form(cpp);
    TKVFrameWizard frame(cpp);
    EXPECT_TRUE(form.IsVisible(app));
    EXPECT_TRUE(frame.IsVisible(app));
    EXPECT_FALSE(form.IsVisible(plain));
    // "servercontroller.cpp" in lower case does not count, so the unit name must match exactly,
    // letter case included.
    EXPECT_FALSE(frame.IsVisible(lower)) << "the name compares exactly";
    EXPECT_FALSE(form.IsVisible(nullptr));
  }
}

TEST_F(WizardTest, TheFormAndFrameWizardsAddUnitsToTheCurrentProject) {
  AnswerDialog("Host");
  TKVApplicationWizard(true).Execute();
  TKVUnitWizard(true).Execute();
  TKVFrameWizard(true).Execute();
  auto* project = dynamic_cast<TIDEProject*>(Module("Host"));
  ASSERT_NE(project, nullptr);
  // Three application modules (no pool), then the form and the frame.
  ASSERT_EQ(project->GetModuleCount(), 5);
  const std::string folder = Projects + "Host/";
  TIDEModule* form = project->GetModule(3);
  // The form takes index 3 and the frame index 4, so forms and frames share one unit numbering.
  EXPECT_EQ(form->FileName, folder + "Unit2.cpp") << "the file name the environment proposed";
  EXPECT_EQ(form->FormName, "KVForm2");
  EXPECT_FALSE(form->MainForm);
  EXPECT_TRUE(form->ShowForm);
  const std::string unit = ReadText(folder + "Unit2.cpp");
  // The form class registers itself with the form file embedded under its unit's name.
  EXPECT_NE(unit.find("RegisterFormClass<TKVForm2>(korvella::formfiles::Unit2)"), std::string::npos);
  EXPECT_EQ(unit.find("SetAsMainForm"), std::string::npos) << "only the main form registers as such";
  EXPECT_NE(ReadText(folder + "Unit1.cpp").find("TKVForm1::SetAsMainForm(&TKVForm1::StaticClass());"),
            std::string::npos);

  TIDEModule* frame = project->GetModule(4);
  EXPECT_EQ(frame->FileName, folder + "Unit3.cpp");
  EXPECT_EQ(frame->FormName, "KVFrame3");
  // The frame's form file is compared whole, including the client-aligned region that the header
  // declares.
  EXPECT_EQ(ReadText(folder + "forms/Unit3.dfm"),
            "object KVFrame3: TKVFrame3\n"
            "  Left = 0\n"
            "  Top = 0\n"
            "  Width = 343\n"
            "  Height = 169\n"
            "  TabOrder = 0\n"
            "  object KVFrameRegion: TKVRegion\n"
            "    TabOrder = 0\n"
            "    Align = alClient\n"
            "    Color = clNone\n"
            "  end\n"
            "end\n");
  const std::string header = ReadText(folder + "Unit3.h");
  EXPECT_NE(header.find("class TKVFrame3 : public korvella::TFrame"), std::string::npos);
  EXPECT_NE(header.find("korvella::TKVRegion* KVFrameRegion = nullptr;"), std::string::npos);
}

TEST_F(WizardTest, WithoutACurrentProjectTheFormAndFrameWizardsCreateNothing) {
  Modules().OpenProject(Root + "One.cpp");
  Modules().OpenProject(Root + "Two.cpp");
  // Two loose projects and no group means there is no current project, so both wizards return
  // without adding a module.
  TKVUnitWizard(true).Execute();
  TKVFrameWizard(false).Execute();
  EXPECT_EQ(Modules().ModuleCount(), 2);
}

// ---- gallery and project options ----------------------------------------------------------------------------------

TEST_F(WizardTest, TheGalleryCategoryOfAPersonalityIsMadeOnceByItsApplicationWizard) {
  TKVApplicationWizard delphi(false), cpp(true);
  TKVUnitWizard delphiForm(false);
  // A form wizard's category stays empty until the application wizard of its personality makes it.
  EXPECT_EQ(delphiForm.GetGalleryCategory(), nullptr) << "empty until made";
  const TGalleryCategoryRef category = delphi.GetGalleryCategory();
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->IDString, "Holvex.KVApplicationWizard");
  EXPECT_EQ(category->DisplayName, "Korvella");
  ASSERT_NE(category->Parent, nullptr);
  EXPECT_EQ(category->Parent->IDString, "Borland.Delphi.New");
  // A second call returns the same category instead of making another one.
  EXPECT_EQ(delphi.GetGalleryCategory(), category);
  EXPECT_EQ(delphiForm.GetGalleryCategory(), category);
  // The C++ frame wizard sees no category yet, because only the other personality's category
  // exists at this point.
  EXPECT_EQ(TKVFrameWizard(true).GetGalleryCategory(), nullptr) << "the other personality has its own";
  const TGalleryCategoryRef cppCategory = cpp.GetGalleryCategory();
  EXPECT_EQ(cppCategory->IDString, "Holvex.KVApplicationWizard_BCB");
  EXPECT_EQ(cppCategory->Parent->IDString, "Borland.CBuilder.New");
  EXPECT_EQ(TKVFrameWizard(true).GetGalleryCategory(), cppCategory);
}

TEST_F(WizardTest, ACPlusPlusProjectGainsTheInstallPathOnce) {
  const std::string key = "\\Software\\Holvex Software\\Korvella";
  TIDEProject* project = Modules().OpenProject(Root + "P.cpp");
  // The first call creates the settings key when it is missing.
  TKVApplicationWizard::SetupProject(project);
  EXPECT_TRUE(Ide.UserSettings.KeyExists(key)) << "made when missing";
  EXPECT_EQ(project->ProjectOptions.GetOptionValue("LibPath"), "") << "no install path: nothing to add";
  project->ProjectOptions.SetOptionValue("LibPath", "/usr/lib");
  TKVApplicationWizard::SetupProject(project);
  // With the install path unset, the existing LibPath is left as it was.
  EXPECT_EQ(project->ProjectOptions.GetOptionValue("LibPath"), "/usr/lib") << "an empty path never names the root";
  EXPECT_EQ(project->ProjectOptions.GetOptionValue("IncludePath"), "");

  Ide.UserSettings.WriteString(key, "BCB Install Path", "/opt/korvella");
  project->ProjectOptions.SetOptionValue("LibPath", "/usr/lib");
  TKVApplicationWizard::SetupProject(project);
  // The second call adds nothing more: the path appears once.
  TKVApplicationWizard::SetupProject(project);
  EXPECT_EQ(project->ProjectOptions.GetOptionValue("LibPath"), "/usr/lib;/opt/korvella/");
  // IncludePath was empty before, and the value that results begins with the separator.
  EXPECT_EQ(project->ProjectOptions.GetOptionValue("IncludePath"), ";/opt/korvella/include/korvella/");
}

// ---- the dialog ---------------------------------------------------------------------------------------------------

TEST_F(WizardTest, TheDialogFollowsWhatTheUserTypesAndChooses) {
  TformAppWizard dialog(false);
  dialog.ProjectFolder = Projects;
  dialog.ProjectName = "Project1";
  // Initialise runs before FormActivate, so the activation sees the name and folder set above.
  dialog.Initialise();
  dialog.FormActivate();
  EXPECT_EQ(dialog.Caption, "Korvella Application Wizard");
  EXPECT_EQ(dialog.VersionLabel.Caption, "Version 11.0.64");
  EXPECT_EQ(dialog.ActiveControl, "NameEdit");
  EXPECT_FALSE(dialog.ThreadPoolCheck.Enabled);
  EXPECT_FALSE(dialog.WarningLabel.Visible);

  struct TCase {
    const char* Typed;
    const char* Warning;  // empty: hidden
    bool OkEnabled;
  };
  std::filesystem::create_directories(Projects + "Taken");
  // Each row is one edit of the name. A folder that exists only warns and leaves OK enabled, while
  // every error disables OK.
  for (const TCase& c : std::vector<TCase>{{"  ", "Error: Project name required!", false},
                                           {"Taken", "Warning: Directory already exists!", true},
                                           {"Fresh", "", true},
                                           {"../up", "Error: Project name must be a C++ identifier!", false},
                                           {"ServerController", "Error: Project name is taken by a unit or the build!",
                                            false},
                                           {"install", "Error: Project name is taken by a unit or the build!", false}}) {
    SCOPED_TRACE(c.Typed);
    dialog.NameEditChange(c.Typed);
    // The folder text follows the name as it is typed, with no trailing slash.
    EXPECT_EQ(dialog.DirEdit.Caption, Projects + c.Typed);
    EXPECT_EQ(dialog.WarningLabel.Visible, *c.Warning != '\0');
    if (*c.Warning != '\0') {
      EXPECT_EQ(dialog.WarningLabel.Caption, c.Warning);
    }
    EXPECT_EQ(dialog.OkButton.Enabled, c.OkEnabled);
  }

  dialog.SetThreadPoolChecked(true);
  // While the type is stand-alone, checking the thread pool has no effect.
  EXPECT_FALSE(dialog.ThreadPoolChecked) << "not offered for a stand-alone program";
  dialog.AppTypeClick(atISAPI);
  EXPECT_TRUE(dialog.ThreadPoolCheck.Enabled);
  dialog.SetThreadPoolChecked(true);
  // Going back to stand-alone disables the check again.
  dialog.AppTypeClick(atStandAlone);
  EXPECT_FALSE(dialog.ThreadPoolCheck.Enabled);

  dialog.NameEditChange("Chosen");
  // A browser returning nullopt means the user cancelled, and the folder stays as it was.
  Ide.FolderBrowser = [] { return std::nullopt; };
  dialog.BrowseClick();
  EXPECT_EQ(dialog.DirEdit.Caption, Projects + "Chosen") << "cancelled: unchanged";
  Ide.FolderBrowser = [this] { return std::optional<std::string>(Root + "elsewhere"); };
  dialog.BrowseClick();
  // The chosen folder is stored with a trailing slash, and the name is appended after it.
  EXPECT_EQ(dialog.ProjectFolder, Root + "elsewhere/");
  EXPECT_EQ(dialog.DirEdit.Caption, Root + "elsewhere/Chosen");

  dialog.SetPoolChecked(true);
  // OK folds the name into ProjectFolder, which then ends in the project's own folder without a
  // slash.
  dialog.OkClick();
  EXPECT_EQ(dialog.ProjectName, "Chosen");
  EXPECT_EQ(dialog.ProjectFolder, Root + "elsewhere/Chosen");
  EXPECT_TRUE(dialog.PoolDataModule);
  EXPECT_TRUE(dialog.UseISAPIThreadPool);
  EXPECT_EQ(dialog.AppType, atStandAlone);
  EXPECT_TRUE(dialog.CreateSession);
}

}  // namespace
}  // namespace korvella::test
