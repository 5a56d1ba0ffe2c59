// The benchmark form as its form file lays it out: each row's caption is the label of the row's edit, so that the
// edits have a name for assistive technology and a click on a caption reaches its edit.
#include <gtest/gtest.h>

#include <string>

#include "demo/DemoForm20.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

constexpr int kRows = 5;

TEST(DemoForm20Test, EveryCaptionIsTheLabelOfItsRowsEdit) {
  demo::RegisterForm20();
  TControlsPage page;
  TKVBaseForm* form = TKVBaseForm::CreateForm(&demo::TForm20::StaticClass(), page.Session.get());
  ASSERT_NE(form, nullptr);
  for (int row = 1; row <= kRows; ++row) {
    const std::string name = "Row" + std::to_string(row);
    SCOPED_TRACE(name);
    auto* caption = ObjectAs<TKVLabel>(form->FindComponent(name + "Caption"));
    auto* edit = ObjectAs<TKVEdit>(form->FindComponent(name + "Edit"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(caption->GetForControl(), edit);
    const std::string html = page.Html(caption);
    EXPECT_NE(html.find("for=\"" + edit->get_HTMLName() + "\""), std::string::npos) << html;
  }
}

// Sessions make their forms holding the name space only as readers: no constructor or Loaded handler of the form or
// of any of its controls may register anything. Held here as a reader around the whole creation, any registration
// would raise.
TEST(DemoForm20Test, TheFormIsMadeWithTheNameSpaceHeldAsAReader) {
  demo::RegisterForm20();
  TControlsPage page;
  TKVBaseForm* form = nullptr;
  {
    TNameSpaceReadLock reading;
    ASSERT_NO_THROW(form = TKVBaseForm::CreateForm(&demo::TForm20::StaticClass(), page.Session.get()));
  }
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->FindComponent("Row5Result"), nullptr);
}

}  // namespace
}  // namespace korvella::test
