// The walk-through of docs/ARCHITECTURE.md ("Write a control", "Write a form", the control library's star rating):
// the code the document shows is the code here (tests/forms/walkthrough, examples/contacts), it builds, the form
// reads its embedded form file and writes it back unchanged, and the star rating takes a click's value and sends
// its stars back in an update the page applies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KVFormFiles.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "examples/contacts/StarRating.h"
#include "tests/forms/KVPageFixtures.h"
#include "tests/forms/walkthrough/Greeting.h"
#include "tests/forms/walkthrough/HelloForm.h"

namespace korvella::walkthrough {
namespace {

std::string ReadText(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::filesystem::path kSourceRoot = std::filesystem::path(KORVELLA_SOURCE_DIR);

class WalkThroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKVColor();
    // What an application's init function does: one line per form, and the controls its form files name.
    RegisterFormClass<THelloForm>(formfiles::HelloForm);
    RegisterClass(&TGreeting::StaticClass());
  }
  void TearDown() override {
    RegisterFormResource(&THelloForm::StaticClass(), {});
    UnRegisterClass(&THelloForm::StaticClass());
    UnRegisterClass(&TGreeting::StaticClass());
    FinalizeKVColor();
  }
  static TOwned<THelloForm> NewForm() {
    return TOwned<THelloForm>(
        static_cast<THelloForm*>(TKVBaseForm::CreateForm(&THelloForm::StaticClass(), nullptr)));
  }
};

TEST_F(WalkThroughTest, TheFormReadsItsFormFileAndWritesItBackUnchanged) {
  const TOwned<THelloForm> form = NewForm();
  ASSERT_NE(form->Greeting, nullptr);
  EXPECT_EQ(form->Greeting->Caption, "Hello, world");
  EXPECT_EQ(form->Greeting->Repeat, 2);
  EXPECT_EQ(form->Greeting->Parent(), form.get());
  EXPECT_NE(form->BGColor(), clNone);
  EXPECT_EQ(WriteComponentToText(form.get()), formfiles::HelloForm);
}

TEST_F(WalkThroughTest, TheGreetingRendersItsCaptionAndItsClickRunsTheFormsHandler) {
  const TOwned<THelloForm> form = NewForm();
  TGreeting& greeting = *form->Greeting;
  const TOwned<TKVHTMLTag> tag = greeting.RenderHTML(nullptr);
  TKVRenderStream stream;
  tag->Render(stream);
  EXPECT_EQ(stream.Extract(), "<span id=\"GREETING\">Hello, worldHello, world</span>");
  greeting.DoClick();
  EXPECT_EQ(greeting.Repeat, 3);
  EXPECT_NE(WriteComponentToText(form.get()).find("Repeat = 3"), std::string::npos);
  greeting.Caption = "<b>";
  greeting.Repeat = 1;
  greeting.RenderHTML(nullptr)->Render(stream);
  EXPECT_EQ(stream.Extract(), "<span id=\"GREETING\">&lt;b&gt;</span>") << "the caption is text, never markup";
}

TEST_F(WalkThroughTest, ANewGreetingWritesNoneOfItsDefaults) {
  const TOwned<TGreeting> greeting = TComponent::Create<TGreeting>();
  greeting->SetName("Greeting");
  const std::string text = WriteComponentToText(greeting.get());
  EXPECT_EQ(text.find("Caption"), std::string::npos) << text;
  EXPECT_EQ(text.find("Repeat"), std::string::npos) << text;
  greeting->Repeat = 5;
  EXPECT_NE(WriteComponentToText(greeting.get()).find("Repeat = 5"), std::string::npos);
}

// A click on the fourth star sends "value=4" with the control's own event: the stars change, the control is marked
// for the update, and the update carries the stars as inner HTML (a property the page applies), also when the form
// gave no handler.
TEST(WalkThroughStarRatingTest, AClickedStarsValueRatesAndTheUpdateCarriesTheStars) {
  test::TPageFormFixture page;
  auto* rating = page.Add<contacts::TStarRating>("Rating");
  TKVPageContext40 pageContext(page.Session.get());
  TKVContainerContext container(page.Session.get(), true);
  TKVCompContext context(rating, &pageContext, &container);
  EXPECT_EQ(rating->RenderHTML(&context)->Render(),
            "<span><span data-value=\"1\">&#9734;</span><span data-value=\"2\">&#9734;</span>"
            "<span data-value=\"3\">&#9734;</span><span data-value=\"4\">&#9734;</span>"
            "<span data-value=\"5\">&#9734;</span></span>");
  rating->set_DoRefreshControl(false);
  TStringList params;
  params.Add("x=30");
  params.Add("value=4");
  rating->DoOnAsyncEvent(aeClick, params);
  EXPECT_EQ(rating->Stars, 4);
  EXPECT_TRUE(rating->get_DoRefreshControl());
  page.Session->IsCallBack = true;
  const std::string update = rating->RenderAsync(&context)->Render();
  page.Session->IsCallBack = false;
  EXPECT_NE(update.find("<innerhtml><![CDATA[<span data-value=\"1\">&#9733;</span>"), std::string::npos) << update;
  params.SetValue("value", "99");
  rating->DoOnAsyncEvent(aeClick, params);
  EXPECT_EQ(rating->Stars, 5) << "a forged value stays within the stars";
}

// Each code block of the document that names its file (a line "<!-- file: PATH -->" before the block) shows that
// file whole.
TEST(WalkThroughDocumentTest, TheDocumentShowsTheCodeThatIsBuiltHere) {
  const std::string doc = ReadText(kSourceRoot / "docs" / "ARCHITECTURE.md");
  ASSERT_FALSE(doc.empty());
  constexpr std::string_view kMarker = "<!-- file: ";
  int blocks = 0;
  for (std::size_t at = doc.find(kMarker); at != std::string::npos; at = doc.find(kMarker, at + 1)) {
    const std::size_t nameStart = at + kMarker.size();
    const std::string file = doc.substr(nameStart, doc.find(" -->", nameStart) - nameStart);
    const std::size_t open = doc.find('\n', doc.find("```", nameStart)) + 1;
    const std::string block = doc.substr(open, doc.find("```", open) - open);
    EXPECT_EQ(block, ReadText(kSourceRoot / file)) << file;
    ++blocks;
  }
  EXPECT_EQ(blocks, 4) << "the control, the form, its form file and the star rating";
}

}  // namespace
}  // namespace korvella::walkthrough
