// The HTML layout manager and the conversions between a template and the layout editor's HTML: the conversion
// tables, the round trip, the work files (pictures and index.html) in a temporary folder and what the folder must
// be, pages written from the published HTML text, and a template made from the work files that renders the same
// form again through the template processor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/core/KVException.h"
#include "Lib/forms/KVLayoutMgrHTML.h"
#include "Lib/forms/KVTemplateProcessing.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/graphics/JpegImage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/classes/FormWriter.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/controls/KVFormFileFixture.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// ConvertFromTemplate turns the first tag naming a listed control into an IMG, with the name as ID
// and name.jpg as SRC, followed by a CRLF. It takes the name off the list, so a repeat of the tag
// stays a tag. Spaces inside a tag are trimmed, an empty tag vanishes, and braces without the {%
// %} pair pass through.
TEST(KVTemplateProcessingTest, TemplateToEditorHTML) {
  const struct {
    const char* Template;
    const char* HTML;
  } cases[] = {
      {"<p>{%A%}</p>", "<p><IMG ID=\"A\" SRC=\"A.jpg\">\r\n</p>"},
      {"{%A%}{%A%}", "<IMG ID=\"A\" SRC=\"A.jpg\">\r\n{%A%}"},
      {"{% B %}x", "{%B%}x"},
      {"{%%}x", "x"},
      {"a { b } {x%} </td>", "a { b } {x%} </td>"},
  };
  for (const auto& c : cases) {
    TStringList controls;
    controls.Add("A");
    // The list is built again for each case because the conversion empties it.
    EXPECT_EQ(ConvertFromTemplate(c.Template, &controls), c.HTML) << c.Template;
  }
  TStringList controls;
  // An unclosed tag, a tag ended by anything but %}, and a quote opened inside a tag all end in
  // EParserError.
  EXPECT_THROW(ConvertFromTemplate("<p>{%A</p>", &controls), EParserError);
  EXPECT_THROW(ConvertFromTemplate("{%A%x", &controls), EParserError);
  EXPECT_THROW(ConvertFromTemplate("<a href='{%'>", &controls), EParserError) << "a quote runs to the end";
}

// ConvertToTemplate gives a tag back only for an IMG whose SRC is its ID plus .jpg. The SRC may be
// bare, under the work folder matched without regard to case, or the file URL shown. Other tags
// keep their text, with whitespace runs folded to one space and spaces before the closing bracket
// dropped. A bracket inside a quoted value does not end a tag.
TEST(KVTemplateProcessingTest, EditorHTMLToTemplate) {
  const struct {
    const char* HTML;
    const char* Template;
  } cases[] = {
      {"<IMG ID=\"A\" SRC=\"A.jpg\">", "{%A%}"},
      {"<img  id='A'\r\n src=\"/work/Area/A.jpg\" >", "{%A%}"},
      {"<IMG ID=\"A\" SRC=\"/WORK/area/A.jpg\">", "{%A%}"},
      {"<IMG ID=A SRC=\"file:///C|/editor/A.jpg\">", "{%A%}"},
      {"<IMG ID=\"A\" SRC=\"B.jpg\">", "<IMG ID=\"A\" SRC=\"B.jpg\">"},
      {"<IMG ID=\"A\" SRC=\"/elsewhere/A.jpg\">", "<IMG ID=\"A\" SRC=\"/elsewhere/A.jpg\">"},
      {"<IMG SRC=\"A.jpg\">", "<IMG SRC=\"A.jpg\">"},
      {"<p   class=x  >text</p >", "<p class=x>text</p>"},
      {"<b title=\"a > b\">x", "<b title=\"a > b\">x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertToTemplate(c.HTML, "/work/area/"), c.Template) << c.HTML;
}

TEST(KVTemplateProcessingTest, TheRoundTripGivesTheTagsBack) {
  const std::string original = "<HTML><BODY><h1>T</h1>{%NAME%}<P></P>{%OTHER%}{%NAME%}</BODY></HTML>";
  TStringList controls;
  controls.Add("NAME");
  controls.Add("OTHER");
  const std::string html = ConvertFromTemplate(original, &controls);
  // Both names were consumed, so the list is empty after the conversion.
  EXPECT_EQ(controls.Count(), 0);
  // The CRLF after each picture stays behind its tag. The second NAME has none because it never
  // became a picture.
  EXPECT_EQ(ConvertToTemplate(html, "/tmp/work/"),
            "<HTML><BODY><h1>T</h1>{%NAME%}\r\n<P></P>{%OTHER%}\r\n{%NAME%}</BODY></HTML>");
}

// A page form with two edits whose layout is an HTML layout manager, a controller with a template folder, and a
// work folder.
struct TLayoutPage : TControlsPage {
  // The folder name carries the process id, and any leftover folder is removed first. The
  // controller's template folder gets a trailing slash, and the two edits' bounds set the picture
  // sizes checked below.
  TLayoutPage() {
    Folder = fs::temp_directory_path() / ("kv-layout-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "work");
    fs::create_directories(Folder / "templates");
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Controller->SetTemplateDir((Folder / "templates").string() + "/");
    First = Add<TKVEdit>("First");
    First->SetBounds(0, 0, 120, 21);
    Second = Add<TKVEdit>("Second");
    Second->SetBounds(0, 30, 80, 21);
    Layout = TComponent::Create<TKVLayoutMgrHTML>(Form);
    Form->set_LayoutMgr(Layout);
  }
  // The form lets go of the layout before the controller goes and the folder is removed.
  ~TLayoutPage() {
    Form->set_LayoutMgr(nullptr);
    Controller.reset();
    fs::remove_all(Folder);
  }
  // Returned with a trailing slash, which is the form OutputWorkFiles and ConvertToTemplate are
  // given it in.
  std::string Work() const { return (Folder / "work").string() + "/"; }
  static std::string Read(const fs::path& APath) {
    std::ifstream file(APath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Render() { return Form->RenderPage(Session.get()); }

  fs::path Folder;
  TOwned<TKVServerControllerBase> Controller;
  TKVEdit* First = nullptr;
  TKVEdit* Second = nullptr;
  TKVLayoutMgrHTML* Layout = nullptr;
};

// A stray JPEG in the work folder does not stop the output, and it is left as it was.
TEST(KVLayoutMgrHTMLTest, TheWorkFilesShowEveryControlAsAPicture) {
  TLayoutPage p;
  std::ofstream(p.Folder / "work" / "holiday.jpg") << "not ours";
  p.Layout->OutputWorkFiles(p.Work());
  // The published HTML lists each control as an upper-case tag followed by an empty paragraph, in
  // the order the controls were added. index.html holds the same text with each tag replaced by
  // its picture.
  EXPECT_EQ(p.Layout->GetHTML()->Text(),
            "<HTML>\r\n<HEAD>\r\n</HEAD>\r\n<BODY>\r\n{%FIRST%}<P></P>\r\n{%SECOND%}<P></P>\r\n</BODY>\r\n</HTML>\r\n");
  EXPECT_EQ(TLayoutPage::Read(p.Folder / "work" / "index.html"),
            "<HTML>\r\n<HEAD>\r\n</HEAD>\r\n<BODY>\r\n<IMG CLASS=\"FIRST\" ID=\"FIRST\" SRC=\"FIRST.jpg\">\r\n<P></P>\r\n"
            "<IMG CLASS=\"SECOND\" ID=\"SECOND\" SRC=\"SECOND.jpg\">\r\n<P></P>\r\n</BODY>\r\n</HTML>\r\n");
  TJPEGImage picture;
  picture.LoadFromFile((p.Folder / "work" / "FIRST.jpg").string());
  // Each picture has its control's bounds, 120 by 21 for First.
  EXPECT_EQ(picture.Width(), 120);
  EXPECT_EQ(picture.Height(), 21);
  EXPECT_TRUE(fs::exists(p.Folder / "work" / "SECOND.jpg"));
  EXPECT_EQ(TLayoutPage::Read(p.Folder / "work" / "holiday.jpg"), "not ours") << "only the controls' pictures go";
  // A second output over its own files succeeds.
  p.Layout->OutputWorkFiles(p.Work());
  EXPECT_TRUE(fs::exists(p.Folder / "work" / "FIRST.jpg")) << "written again over the old one";
}

// Three folders are refused: an empty path, a folder holding a file other than a picture, and a
// folder holding a subfolder. With notes.txt present, no index.html is written.
TEST(KVLayoutMgrHTMLTest, TheWorkFolderMustBeTheEditorsOwn) {
  TLayoutPage p;
  EXPECT_THROW(p.Layout->OutputWorkFiles(""), EKVException);
  std::ofstream(p.Folder / "work" / "notes.txt") << "mine";
  EXPECT_THROW(p.Layout->OutputWorkFiles(p.Work()), EKVException);
  EXPECT_FALSE(fs::exists(p.Folder / "work" / "index.html"));
  fs::remove(p.Folder / "work" / "notes.txt");
  fs::create_directories(p.Folder / "work" / "sub");
  EXPECT_THROW(p.Layout->OutputWorkFiles(p.Work()), EKVException);
}

TEST(KVLayoutMgrHTMLTest, ThePageComesFromThePublishedHTML) {
  TLayoutPage p;
  // A tag that names no control goes to this handler, and its text replaces the tag.
  p.Layout->OnUnknownTag = [](const std::string& AName, std::string& VValue) { VValue = "[" + AName + "]"; };
  p.Layout->GetHTML()->SetText("<html><head><title>x</title></head><body>\n<p>{%First%} {%Nothing%}</p>\n</body></html>");
  const std::string page = p.Render();
  // The form's title replaces the one in the published text.
  EXPECT_NE(page.find("<TITLE>Page</TITLE>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p><input"), std::string::npos) << page;
  EXPECT_NE(page.find("[Nothing]"), std::string::npos) << page;
  EXPECT_NE(page.find("<input type=\"HIDDEN\" name=\"FIRST\">"), std::string::npos) << "the page's form\n" << page;
  EXPECT_EQ(page.find("<input type=\"HIDDEN\" name=\"SECOND\">"), std::string::npos) << "an unplaced input posts nothing";
  EXPECT_EQ(p.Layout->Processor()->GetCurrentContainer(), nullptr) << "the inner processor is unbound after the render";

  // A second page with no HTML text renders nothing, and rendering writes nothing into its work
  // folder.
  TLayoutPage empty;
  EXPECT_EQ(empty.Render(), "") << "an empty text writes nothing";
  EXPECT_TRUE(fs::is_empty(empty.Folder / "work"));
}

// A form whose HTML layout manager asks the form for the text of a tag that names no control.
class TUnknownTagForm : public TTestPageForm {
 public:
  // Registering the class, the field and the method lets the form file below find Layout and bind
  // OnUnknownTag to LayoutUnknownTag by name.
  KV_CLASS(TUnknownTagForm, TTestPageForm)
  TKVLayoutMgrHTML* Layout = nullptr;
  KV_PUBLISHED_FIELD(Layout)
  void LayoutUnknownTag(const std::string& AName, std::string& VValue) { VValue = "[" + AName + "]"; }
  KV_PUBLISHED_METHOD(LayoutUnknownTag)
};

constexpr std::string_view kUnknownTagForm = R"(object UnknownTagForm: TUnknownTagForm
  object Layout: TKVLayoutMgrHTML
    HTML.Strings = (
      '<html><body><p>{%Nothing%}</p></body></html>')
    OnUnknownTag = LayoutUnknownTag
  end
end
)";

TEST(KVLayoutMgrHTMLTest, TheFormFileBindsTheUnknownTagEventToTheFormsHandler) {
  TFormFileFixture<TUnknownTagForm> f(kUnknownTagForm);
  // The manager is the form's layout only for the render, and it is cleared before the form is
  // written back.
  f->set_LayoutMgr(f->Layout);
  const std::string page = f->RenderPage(f.Page.Session.get());
  f->set_LayoutMgr(nullptr);
  EXPECT_NE(page.find("<p>[Nothing]</p>"), std::string::npos) << page;
  const std::string written = WriteComponentToText(f.Form.get());
  // Writing the form back keeps the event binding, at the nesting depth of the manager's object.
  EXPECT_NE(written.find("    OnUnknownTag = LayoutUnknownTag\n"), std::string::npos) << written;
}

// The design-time bridge's side: counts the calls it gets.
struct TEditorBridge : IHTMLLayoutComponent {
  int Told = 0;
  IKVLayoutMgrHTML* Manager = nullptr;
  // Records the pointer it is given, so the test can compare it with the manager that was freed.
  void LayoutManagerDestroying(IKVLayoutMgrHTML* AManager) override {
    ++Told;
    Manager = AManager;
  }
  void RenameComponent(const std::string& /*AOldName*/, const std::string& /*ANewName*/) override {}
};

// Freeing the manager tells its registered editor exactly once and passes the manager itself. The
// form lets go of the manager first.
TEST(KVLayoutMgrHTMLTest, TheEditorIsToldOnceWhenTheManagerGoes) {
  TLayoutPage p;
  TEditorBridge editor;
  IKVLayoutMgrHTML* manager = p.Layout;
  EXPECT_FALSE(manager->HasHTMLEditor());
  manager->SetHTMLEditor(&editor);
  EXPECT_EQ(manager->GetHTMLEditor(), &editor);
  p.Form->set_LayoutMgr(nullptr);
  Free(p.Layout);
  p.Layout = nullptr;
  EXPECT_EQ(editor.Told, 1);
  EXPECT_EQ(editor.Manager, manager);
}

// The test outputs the work files, then converts the edited index.html back using the work folder.
// It saves the result as the form class's template and renders the form again through a template
// processor. Apart from line breaks, both pages match.
TEST(KVLayoutMgrHTMLTest, TheEditedWorkFilesRenderTheSameFormThroughATemplate) {
  TLayoutPage p;
  p.Layout->OutputWorkFiles(p.Work());
  const std::string byLayout = p.Render();
  const std::string edited = TLayoutPage::Read(p.Folder / "work" / "index.html");
  std::ofstream(p.Folder / "templates" / "TestPageForm.html", std::ios::binary)
      << ConvertToTemplate(edited, p.Work());
  auto* processor = TComponent::Create<TKVTemplateProcessorHTML>(p.Form);
  p.Form->set_LayoutMgr(processor);
  ASSERT_TRUE(processor->Able());
  const std::string byTemplate = p.Render();
  // The picture's line break stays behind each control tag; everything else is the same page.
  const auto withoutBreaks = [](std::string AText) {
    std::erase(AText, '\r');
    std::erase(AText, '\n');
    return AText;
  };
  // Guards against two empty pages comparing equal.
  EXPECT_NE(byLayout.find("<input"), std::string::npos) << byLayout;
  EXPECT_EQ(withoutBreaks(byTemplate), withoutBreaks(byLayout));
}

}  // namespace
}  // namespace korvella::test
