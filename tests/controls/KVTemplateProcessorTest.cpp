// Forms laid out by HTML templates from a temporary template folder: the template found by the form's class, the
// language variant and names that would leave the folder, the tags put in place, the title, the body and the page's
// form, unknown and malformed tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Exceptions.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// The folder name carries the process id, and any leftover folder is removed first. The processor
// is the form's layout manager. Name is placed by the templates below, and Unplaced never is.
struct TTemplatePage : TControlsPage {
  TTemplatePage() {
    Folder = fs::temp_directory_path() / ("kv-templates-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "templates");
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetTemplateDir((Folder / "templates").string() + "/");
    Name = Add<TKVEdit>("Name");
    Unplaced = Add<TKVEdit>("Unplaced");
    Processor = TComponent::Create<TKVTemplateProcessorHTML>(Form);
    Form->set_LayoutMgr(Processor);
  }
  ~TTemplatePage() {
    Form->set_LayoutMgr(nullptr);
    Controller.reset();
    fs::remove_all(Folder);
  }
  // Creates the parent folders first, so names with subfolders or a leading .. can be written.
  void Write(const std::string& AName, const std::string& AText) {
    fs::create_directories((Folder / "templates" / AName).parent_path());
    std::ofstream(Folder / "templates" / AName, std::ios::binary) << AText;
  }
  std::string Render() { return Form->RenderPage(Session.get()); }

  fs::path Folder;
  TOwned<TKVServerControllerBase> Controller;
  TKVEdit* Name = nullptr;
  TKVEdit* Unplaced = nullptr;
  TKVTemplateProcessorHTML* Processor = nullptr;
};

// The test below checks each part of this page: the title, the body's attributes (with quotes
// inside a single-quoted value), a tag for no control and a relative picture path.
constexpr const char* kPage =
    "<html><head><title>Template title</title></head>\r\n"
    "<body bgcolor=\"#FFFFFF\" class='x \"y\"'>\r\n"
    "<p>Name: {%Name%}</p>{%Missing%} <img src=\"../files/logo.gif\">\r\n"
    "</body></html>";

TEST(KVTemplateProcessorHTMLTest, TheClassTemplatePlacesTheControlsInThePageAndItsForm) {
  TTemplatePage p;
  // Able is false until a file exists for the default name, which is the form's class name plus
  // .html.
  EXPECT_FALSE(p.Processor->Able()) << "no template yet";
  p.Write("TestPageForm.html", kPage);
  p.Processor->OnUnknownTag = [](const std::string& AName, std::string& VValue) { VValue = "[" + AName + "]"; };
  ASSERT_TRUE(p.Processor->Able());
  EXPECT_EQ(p.Processor->Templates()->Default, "TestPageForm.html");
  const std::string page = p.Render();
  EXPECT_NE(page.find("<HEAD>\r\n"), std::string::npos) << page;
  // The form's title replaces the template's, and the template's title text is gone.
  EXPECT_NE(page.find("<TITLE>Page</TITLE>"), std::string::npos) << "the form's title wins\n" << page;
  EXPECT_EQ(page.find("Template title"), std::string::npos);
  EXPECT_NE(page.find("<p>Name: <input"), std::string::npos) << page;
  EXPECT_NE(page.find("class=\"NAMECSS\""), std::string::npos) << page;
  EXPECT_NE(page.find("[Missing]"), std::string::npos);
  // The path that goes up from the template folder is rewritten under /app.
  EXPECT_NE(page.find("src=\"/app/files/logo.gif\""), std::string::npos) << page;
  EXPECT_NE(page.find("bgcolor=\"#FFFFFF\""), std::string::npos) << page;
  EXPECT_NE(page.find("class=\"x &quot;y&quot;\""), std::string::npos) << "moved attributes are escaped\n" << page;
  EXPECT_NE(page.find("<FORM onSubmit=\"return FormDefaultSubmit();\" style=\"display:inline;\">"), std::string::npos);
  EXPECT_NE(page.find("</FORM>\r\n"), std::string::npos);
  EXPECT_NE(page.find("name=\"NAME\">"), std::string::npos) << "the placed edit keeps its hidden field\n" << page;
  // A control the template does not place gets no hidden field.
  EXPECT_EQ(page.find("<input type=\"HIDDEN\" name=\"UNPLACED\">"), std::string::npos) << page;
  EXPECT_NE(page.find("</BODY>"), std::string::npos);
}

TEST(KVTemplateProcessorHTMLTest, WithoutATitleElementThePageHasNoTitle) {
  TTemplatePage p;
  p.Write("TestPageForm.html", "<html><head></head><body>{%Name%}</body></html>");
  const std::string page = p.Render();
  // Without a title element in the template, the form's title is not added.
  EXPECT_EQ(page.find("Page"), std::string::npos) << page;
}

TEST(KVTemplateProcessorHTMLTest, MalformedTagsFailAndBorlandTagsLeaveBracesAlone) {
  TTemplatePage p;
  p.Write("TestPageForm.html", "<html><body>{%Name</body></html>");
  // An unclosed tag ends in EParserError when the page renders.
  EXPECT_THROW(p.Render(), EParserError);
  TTemplatePage b;
  // With Borland tags, only <#Name> is replaced and the {%Name%} text is kept.
  b.Processor->TagType = ttBorland;
  b.Write("TestPageForm.html", "<html><body>{%Name%} <#Name></body></html>");
  const std::string page = b.Render();
  EXPECT_NE(page.find("{%Name%} <input"), std::string::npos) << page;
}

TEST(KVTemplateProcessorHTMLTest, TemplateNamesStayInsideTheTemplateFolder) {
  TTemplatePage p;
  p.Write("../outside.html", "<html><body>{%Name%}</body></html>");
  p.Processor->Templates()->Default = "../outside.html";
  // A default name that climbs out of the template folder gives an empty path and makes the
  // processor unable. A dot in a subfolder's name is allowed.
  EXPECT_EQ(p.Processor->TemplatePathname(), "");
  EXPECT_FALSE(p.Processor->Able());
  p.Write("sub.d/Main.html", "x");
  p.Processor->Templates()->Default = "sub.d/Main.html";
  EXPECT_NE(p.Processor->TemplatePathname().find("sub.d/Main.html"), std::string::npos);
}

TEST(KVTemplateProcessorHTMLTest, TheLanguageVariantTakesOnlyAPrimaryLanguageOfLetters) {
  const struct {
    const char* Header;
    const char* Language;
  } cases[] = {{"de-DE,en;q=0.8", "de"}, {"FR", "fr"},         {"de;q=1", "de"}, {"../x", ""},
               {"toolonglanguage", ""}, {"d3", ""},           {"", ""},         {" en-US", "en"}};
  // LanguageOf takes the first entry before a comma or semicolon, trims a leading space,
  // lower-cases it and keeps the part before a hyphen. An entry with a non-letter gives an empty
  // string, and so does the fifteen-letter case.
  for (const auto& c : cases) EXPECT_EQ(TKVTemplateProcessorHTML::LanguageOf(c.Header), c.Language) << c.Header;
  // The language goes before the file's extension, not at a dot in the folder's name.
  EXPECT_EQ(TKVTemplateProcessorHTML::LanguageVariant("/t/MainForm.html", "de"), "/t/MainForm.de.html");
  EXPECT_EQ(TKVTemplateProcessorHTML::LanguageVariant("/t.d/MainForm.html", "de"), "/t.d/MainForm.de.html");
}

TEST(KVTemplateProcessorHTMLTest, ARegionTemplateWritesOnlyItsBodyInTheInlineForm) {
  TTemplatePage p;
  auto* region = p.Add<TKVRegion>("Box");
  // The region has its own processor, whose template is named by hand. The page template places
  // the region with {%Box%}.
  auto* processor = TComponent::Create<TKVTemplateProcessorHTML>(p.Form);
  region->set_LayoutMgr(processor);
  auto* inside = p.Add<TKVLabel>("Inside", region);
  inside->SetCaption("inside");
  p.Write("TestPageForm.html", "<html><body>{%Box%}</body></html>");
  p.Write("TestPageFormTKVRegion.html", "<html><head><title>no</title></head><body><b>{%Inside%}</b></body></html>");
  processor->Templates()->Default = "TestPageFormTKVRegion.html";
  const std::string page = p.Render();
  // Only the body of the region's template is written, so its title does not appear.
  EXPECT_NE(page.find("<b><span"), std::string::npos) << page;
  EXPECT_EQ(page.find("<title>no"), std::string::npos) << page;
  region->set_LayoutMgr(nullptr);
}

}  // namespace
}  // namespace korvella::test
