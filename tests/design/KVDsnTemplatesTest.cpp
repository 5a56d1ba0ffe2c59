// The source templates: positional filling, the class-name marker, the fill-in texts that depend on the settings,
// and every template of the package filled as its source object fills it (no placeholder left over).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "design/KVDsnTemplates.h"

namespace korvella::test {
namespace {

// The table sets out how FillTemplate fills a template. Each "%s" takes the next argument in
// order. Arguments left over after the last placeholder are dropped. A "%" that is not part of
// "%s", such as "100%" or "%d", is copied as it stands. Text that an argument puts in is not
// scanned again, so filling "%s" with "%s" leaves "%s".
TEST(KVDsnTemplatesTest, FillingReplacesEachPlaceholderWithTheNextArgument) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Args;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {"program %s;", {"Project1"}, "program Project1;"},
           {"%s in '%s.pas' {%s}", {"Unit1", "Unit1", "KVForm1"}, "Unit1 in 'Unit1.pas' {KVForm1}"},
           {"%s%s", {"a", "b"}, "ab"},
           {"no placeholder", {"ignored"}, "no placeholder"},
           {"%s and the rest", {"first", "beyond the last"}, "first and the rest"},
           {"100% of %d stays, %s", {"this goes"}, "100% of %d stays, this goes"},
           {"%s", {"%s"}, "%s"},  // an argument is not filled again
           {"%s|%s", {"", "x"}, "|x"},
       }) {
    // The streamed template text names the failing row, because all the rows share one assertion.
    EXPECT_EQ(FillTemplate(c.Text, c.Args), c.Expected) << c.Text;
  }
  // Two placeholders with only one argument is an error, not a silent empty fill.
  EXPECT_THROW(FillTemplate("%s and %s", {"one"}), EKVTemplateError);
}

TEST(KVDsnTemplatesTest, TheClassNameMarkerIsReplacedEverywhereInAnyCase) {
  // The marker matches in any letter case: "%classname%", "%ClassName%" and "%CLASSNAME%" all
  // become the same class name.
  EXPECT_EQ(ReplaceClassName("class %classname% {}; // %ClassName% %CLASSNAME%", "TKVTestCase3"),
            "class TKVTestCase3 {}; // TKVTestCase3 TKVTestCase3");
  // ReplaceClassName leaves "%s" alone, so it can run before or after positional filling without
  // touching the other's placeholders.
  EXPECT_EQ(ReplaceClassName("%s stays", "T"), "%s stays");
}

TEST(KVDsnTemplatesTest, AMissingTemplateIsAnError) {
  EXPECT_THROW(LoadTemplate("KV_NO_SUCH_TEMPLATE"), EKVTemplateError);
  // The lower-case and upper-case names load the same text, which shows that template lookup
  // ignores case.
  EXPECT_EQ(LoadTemplate("kv_form_file"), LoadTemplate("KV_FORM_FILE")) << "names compare ignoring case";
}

TEST(KVDsnTemplatesTest, TheMainFormRegistersItselfAndNoOtherFormDoes) {
  // With true, the text declares a function and a namespace-scope bool whose initialiser calls it
  // through the comma operator. The registration therefore runs while the unit's statics are set
  // up, with no call from elsewhere.
  EXPECT_EQ(MainFormRegistration("KVForm1", true),
            "void setAsMainForm() {\n"
            "  TKVForm1::SetAsMainForm(&TKVForm1::StaticClass());\n"
            "}\n"
            "const bool kMainFormSet = (setAsMainForm(), true);\n");
  // A form that is not the main one gets an empty string, so its unit carries no registration code
  // at all.
  EXPECT_EQ(MainFormRegistration("KVForm2", false), "");
}

TEST(KVDsnTemplatesTest, TheControllerFormFileHoldsThePoolOnlyWhenAsked) {
  // ServerControllerFormSlots gives the four arguments that KV_SERVERCONTROLLER_FORM takes, as the
  // count table below requires. The flag decides only what the pool-related slots hold.
  const std::string plain = ExpandTemplate("KV_SERVERCONTROLLER_FORM", ServerControllerFormSlots(false));
  const std::string pooled = ExpandTemplate("KV_SERVERCONTROLLER_FORM", ServerControllerFormSlots(true));
  const std::string common =
      "object KVServerController: TKVServerController\n"
      "  OldCreateOrder = False\n"
      "  AppName = 'MyApp'\n"
      "  ComInitialization = ciNone\n"
      "  Description = 'My Korvella Application'\n"
      "  ExceptionDisplayMode = smAlert\n"
      "  HistoryEnabled = False\n"
      "  Port = 8888\n"
      "  SessionTimeout = 10\n"
      "  SSLOptions.Port = 0\n"
      "  Version = 'Internal'\n"
      "  Left = 367\n"
      "  Top = 314\n"
      "  Height = 310\n"
      "  Width = 342\n"
      "   OnNewSession = KVServerControllerBaseNewSession\n"
      "\n";
  // Without the pool, the last three slots fill empty, which leaves three lines of two blanks
  // before "end".
  EXPECT_EQ(plain, common + "  \n  \n  \nend\n");
  // With the pool, the same common part is followed by an OnCreate handler and a nested Pool
  // object. The first of the three trailing lines stays blank in both cases.
  EXPECT_EQ(pooled, common +
                        "  \n"
                        "   OnCreate = KVServerControllerBaseCreate\n"
                        "\n"
                        "    object Pool: TKVDataModulePool\n"
                        "   OnCreateDataModule = PoolCreateDataModule\n"
                        "   OnFreeDataModule = PoolFreeDataModule\n"
                        "   PoolCount = 20\n"
                        "   Active = False\n"
                        "   Version = '0.1.1b'\n"
                        "   Left = 60\n"
                        "   Top = 12\n"
                        "  end\n"
                        "\n"
                        "end\n");
}

TEST(KVDsnTemplatesTest, TheControllerHeaderIncludesWhatItsHandlersName) {
  EXPECT_EQ(ServerControllerIncludes(false), "#include \"UserSessionUnit.h\"\n");
  // The data module's header is included only when the pool is chosen, because only then does the
  // controller's OnCreate handler refer to it.
  EXPECT_EQ(ServerControllerIncludes(true), "#include \"UserSessionUnit.h\"\n#include \"DatamoduleUnit.h\"\n");
  const std::string handler = NewSessionHandler();
  EXPECT_NE(handler.find("ASession->SetData(korvella::TComponent::Create<TKVUserSession>(ASession));"),
            std::string::npos);
  // The handler text carries a separator line made of "//" followed by 75 dashes.
  EXPECT_NE(handler.find("//" + std::string(75, '-') + "\n"), std::string::npos);
  EXPECT_NE(NewSessionDeclaration().find("KV_PUBLISHED_METHOD(KVServerControllerBaseNewSession)"), std::string::npos);
}

// Every template with the number of arguments its source object gives: all of them filled, none left over.
TEST(KVDsnTemplatesTest, EveryTemplateTakesExactlyTheArgumentsItsSourceGives) {
  struct TCase {
    const char* Name;
    std::size_t Args;
  };
  // The ISAPI build template's count comes from ExtensionProjectOptions itself, so the row keeps
  // following whatever that function supplies.
  const std::vector<TCase> cases = {
      {"KV_BCB_STANDALONE_PROJECT", 3},       {"KV_BCB_STANDALONE_PROJECT_CMAKE", 8},
      {"KV_BCB_UNIT_FILE", 4},                {"KV_BCB_UNIT_H_FILE", 7},
      {"KV_FORM_FILE", 2},                    {"KV_BCB_SERVERCONTROLLER_FILE", 3},
      {"KV_BCB_SERVERCONTROLLER_POOL_FILE", 3}, {"KV_BCB_SERVERCONTROLLER_HEADER", 2},
      {"KV_BCB_SERVERCONTROLLER_POOL_HEADER", 2}, {"KV_SERVERCONTROLLER_FORM", 4},
      {"KV_BCB_USERSESSION_FILE", 1},         {"KV_BCB_USERSESSION_HEADER", 0},
      {"KV_USERSESSION_FORM", 0},             {"KV_BCB_DATAMODULE_FILE", 1},
      {"KV_BCB_DATAMODULE_HEADER", 0},        {"KV_DATAMODULE_FORM", 0},
      {"KV_BCB_FRAME_UNIT", 3},               {"KV_BCB_FRAME_UNIT_H_FILE", 6},
      {"KV_FRAME_FILE", 5},                   {"KV_TEST_PROJECT", 3},
      {"KV_TEST_PROJECT_CMAKE", 9},           {"KV_TEST_UNIT", 1},
      {"KV_BCB_ISAPI_PROJECT_60", 4},         {"KV_BCB_ISAPI_PROJECT_CMAKE", ExtensionProjectOptions("P", true).size()},
  };
  std::vector<std::string> names = TemplateNames();
  // Equal sizes, together with the membership check in the loop, mean each template of the package
  // has exactly one row.
  EXPECT_EQ(names.size(), cases.size()) << "a template of the package that no case covers";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NE(std::find(names.begin(), names.end(), c.Name), names.end());
    const std::string text = LoadTemplate(c.Name);
    std::size_t count = 0;
    // Each search restarts two characters past the last match, so "%s%s" counts as 2 and no "%s"
    // is counted twice.
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++count;
    EXPECT_EQ(count, c.Args);
    // A carriage return anywhere in a template fails this check.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end with the platform's line end";
  }
}

}  // namespace
}  // namespace korvella::test
