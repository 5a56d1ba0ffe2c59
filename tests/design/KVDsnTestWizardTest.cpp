// The test wizards through the environment's stand-in: the test project and its test case unit, the names they
// get, and the test unit added to the current project.
#include <gtest/gtest.h>

#include <filesystem>

#include "WizardTestSupport.h"

namespace korvella::test {
namespace {

TEST_F(WizardTest, ATestProjectGetsItsTestCaseUnitInAFolderOfItsOwn) {
  TKVTestApplicationWizard(false).Execute();
  const std::string folder = Documents + "/Borland Studio Projects/Project1/";
  auto* project = dynamic_cast<TIDEProject*>(Module("Project1"));
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->FileName, folder + "Project1.cpp");
  EXPECT_EQ(project->CreatorType, "Application");
  EXPECT_TRUE(project->Unnamed);
  ASSERT_EQ(project->GetModuleCount(), 1);
  TIDEModule* unit = project->GetModule(0);
  EXPECT_EQ(unit->CreatorType, "Unit");
  EXPECT_TRUE(unit->Unnamed);
  EXPECT_EQ(unit->Files, std::vector<std::string>{folder + "Unit1.cpp"}) << "no header, no form file";

  const std::string source = ReadText(folder + "Unit1.cpp");
  EXPECT_NE(source.find("class TKVTestCase1 : public ::testing::Test"), std::string::npos);
  EXPECT_NE(source.find("TEST_F(TKVTestCase1, Test)"), std::string::npos);
  EXPECT_NE(source.find("// Unit1: test cases"), std::string::npos);
  EXPECT_EQ(source.find('%'), std::string::npos) << "every marker and placeholder filled";
  EXPECT_NE(ReadText(folder + "Project1.cpp").find("// Test units: Unit1 (Unit1.cpp)"), std::string::npos);
  const std::string cmake = ReadText(folder + "CMakeLists.txt");
  EXPECT_NE(cmake.find("add_test(NAME Project1 COMMAND Project1)"), std::string::npos);
  EXPECT_NE(cmake.find("target_link_libraries(Project1 PRIVATE Korvella::korvella_start GTest::gtest)"),
            std::string::npos)
      << "no application open: the framework alone";
}

// Makes an application (its dialog answered already) and then its test project in ATestFolder, and answers the test
// project's build file, having checked that the build takes the application from AApplicationFolder.
std::string TestProjectOfANewApplication(const std::string& ATestFolder, const std::string& AApplicationFolder) {
  TKVApplicationWizard(true).Execute();
  TKVTestApplicationWizard(false).Execute();
  const std::string cmake = ReadText(ATestFolder + "CMakeLists.txt");
  const std::string subdirectory = "add_subdirectory(\"${CMAKE_CURRENT_SOURCE_DIR}/";
  const std::size_t at = cmake.find(subdirectory);
  EXPECT_NE(at, std::string::npos) << cmake;
  if (at == std::string::npos) return cmake;
  const std::size_t from = at + subdirectory.size();
  const std::string relative = cmake.substr(from, cmake.find('"', from) - from);
  EXPECT_EQ(std::filesystem::weakly_canonical(ATestFolder + relative),
            std::filesystem::weakly_canonical(AApplicationFolder))
      << cmake;
  return cmake;
}

// The application that is the current project when a test project is made is the one it tests: the test program
// links the application's units (which register its forms and its controller), found from the test project's folder.
TEST_F(WizardTest, ATestProjectLinksTheUnitsOfTheApplicationOpenWhenItWasMade) {
  AnswerDialog("Shop");
  const std::string cmake =
      TestProjectOfANewApplication(Documents + "/Borland Studio Projects/Project1/", Projects + "Shop");
  EXPECT_NE(cmake.find("if(NOT TARGET ShopUnits)\n"), std::string::npos);
  EXPECT_NE(cmake.find("\" Shop)\n"), std::string::npos);
  EXPECT_NE(cmake.find("target_link_libraries(Project1 PRIVATE ShopUnits GTest::gtest)"), std::string::npos);
}

// An application made in a projects folder named relative to the working folder (as on a command line), tested by a
// project in the absolute test projects folder: the build still finds the application, not the test project itself.
TEST_F(WizardTest, ATestProjectFindsAnApplicationMadeInARelativeFolder) {
  Ide.UserSettings.WriteString(kGlobalsKey, "DefaultProjectsDirectory",
                               std::filesystem::relative(Projects).generic_string());
  AnswerDialog("Shop");
  TestProjectOfANewApplication(Documents + "/Borland Studio Projects/Project1/", Projects + "Shop");
}

// An application named as the first test project would be, made without a project group (the environment's
// default name then): its test project links the application's units into the same build, so it takes the next name.
TEST_F(WizardTest, ATestProjectIsNeverNamedAfterTheApplicationItTests) {
  AnswerDialog("Project1");
  TKVApplicationWizard(true).Execute();
  ASSERT_EQ(FirstProjectGroup(), nullptr);
  TKVTestApplicationWizard(false).Execute();
  EXPECT_EQ(GKVTestGenerationSettings.ProjectName, "Project2");
  const std::string cmake = ReadText(Documents + "/Borland Studio Projects/Project2/CMakeLists.txt");
  EXPECT_NE(cmake.find("target_link_libraries(Project2 PRIVATE Project1Units GTest::gtest)"), std::string::npos)
      << cmake;
}

TEST_F(WizardTest, ATestProjectIsNamedAfterTheOpenProjectsAndNeverIntoAnExistingFolder) {
  TIDEProjectGroup* group = Modules().OpenProjectGroup(Root + "Group.groupproj");
  Modules().OpenProject(Root + "Project1.cpp", group);
  Modules().OpenProject(Root + "Project2.cpp", group);
  std::filesystem::create_directories(Documents + "/Borland Studio Projects/Project3");
  TKVTestApplicationWizard(false).Execute();
  EXPECT_EQ(GKVTestGenerationSettings.ProjectName, "Project4");
  EXPECT_TRUE(std::filesystem::is_empty(Documents + "/Borland Studio Projects/Project3"));
  EXPECT_EQ(group->ActiveProject->Name, "Project4");
}

TEST_F(WizardTest, TheTestUnitWizardAddsAnUnnamedUnitToTheCurrentProject) {
  TKVTestUnitWizard(false).Execute();
  EXPECT_EQ(Modules().ModuleCount(), 0) << "no current project: nothing";

  TIDEProjectGroup* group = Modules().OpenProjectGroup(Root + "Group.groupproj");
  TIDEProject* project = Modules().OpenProject(Root + "App/App.cpp", group);
  TKVTestUnitWizard(false).Execute();
  ASSERT_EQ(project->GetModuleCount(), 1);
  TIDEModule* unit = project->GetModule(0);
  EXPECT_EQ(unit->FileName, unit->Name + ".cpp") << "no test project made before: no folder";
  EXPECT_TRUE(unit->Unnamed);
  const std::string testCase = "TKVTestCase" + unit->Name.substr(4);
  EXPECT_NE(unit->Texts[unit->FileName].find("TEST_F(" + testCase + ", Test)"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(unit->FileName)) << "an unnamed unit is not saved by itself";

  // A test project made meanwhile lends its folder to the next test unit, wherever that unit goes.
  TKVTestApplicationWizard(false).Execute();
  ASSERT_NE(group->ActiveProject, project) << "the new test project is the active one";
  group->ActiveProject = project;
  TKVTestUnitWizard(false).Execute();
  ASSERT_EQ(project->GetModuleCount(), 2) << "the second test unit went into the application again";
  const TIDEModule* second = project->GetModule(1);
  EXPECT_EQ(second->FileName.substr(0, second->FileName.rfind('/') + 1),
            Documents + "/Borland Studio Projects/Project1/")
      << "the folder of the last test project";
  EXPECT_TRUE(second->Unnamed);
}

TEST_F(WizardTest, TheTestWizardsShareTheDelphiGalleryCategory) {
  TKVTestUnitWizard unit(false);
  EXPECT_EQ(unit.GetGalleryCategory(), nullptr);
  const TGalleryCategoryRef category = TKVTestApplicationWizard(false).GetGalleryCategory();
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->IDString, "Holvex.KVTestWizard");
  EXPECT_EQ(category->Parent->IDString, "Borland.Delphi.New");
  EXPECT_EQ(unit.GetGalleryCategory(), category);
  EXPECT_EQ(TKVApplicationWizard(false).GetGalleryCategory(), category) << "made once, by whichever came first";
}

}  // namespace
}  // namespace korvella::test
