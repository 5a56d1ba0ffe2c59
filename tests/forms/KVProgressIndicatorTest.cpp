// The progress indicator: its overlay markup and its four scripts for each setting that changes them.
#include <gtest/gtest.h>

#include <string>

#include "Lib/forms/KVProgressIndicator.h"
#include "Lib/forms/KVWholePageForm.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVApplication.h"
#include "platform/rtl/Exceptions.h"

namespace korvella::test {
namespace {

// A whole-page form whose EndFormClassType answers its own class. The tests build it through
// TKVBaseForm::CreateForm and hang the indicator on it, because the last test shows that an
// indicator with no owner is refused when it renders.
class TIndicatorPage : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TIndicatorPage, TKVBaseForm)
  TClass EndFormClassType() const override { return ClassType(); }
};

class KVProgressIndicatorTest : public ::testing::Test {
 protected:
  // Each test gets a new form made without a session (nullptr) and an indicator owned by that
  // form, so settings changed in one test do not reach the next. With no session, the picture path
  // in kDefaultOverlay starts with "/$".
  void SetUp() override {
    Form = TOwned<TIndicatorPage>(static_cast<TIndicatorPage*>(TKVBaseForm::CreateForm(&TIndicatorPage::StaticClass(), nullptr)));
    Indicator = TComponent::Create<TKVProgressIndicator>(Form.get());
    Indicator->ProgressTextSettings()->Font()->SetEnabled(false);  // no font style: the table keeps its size
  }
  // Form holds the page. Indicator is only a plain pointer to a component the form owns, and SetUp
  // sets it anew for each test.
  TOwned<TIndicatorPage> Form;
  TKVProgressIndicator* Indicator = nullptr;
};

// The full default rendering, compared whole. The grey overlay at opacity 60 and the white box are
// both hidden until the pre-script shows them. The table keeps "width:100%; height:100%" because
// SetUp turned the font off.
constexpr const char* kDefaultOverlay =
    "<div id=\"ProgressIndicator\" class=\"ProgressIndicator\" style=\"position:absolute;visibility:hidden;left:0px;"
    "top:0px;height:100%;width:100%;z-index:50000;background-color:#808080;filter:alpha(opacity=60);opacity:.6;\">"
    "<div id=\"ProgressIndicatorBox\" class=\"ProgressIndicatorBox\" style=\"text-align:center;position:relative; "
    "visibility:hidden;margin:auto;top:25%; width:20%;height:14%;z-index:50500;background-color:#FFFFFF;border: 3px "
    "solid #000000\">&nbsp;<br><table style=\"width:100%; height:100%\" id=\"ProgressText\" class=\"ProgressText\">"
    "<tbody><tr><td>&nbsp; &nbsp; &nbsp; &nbsp; <img src=\"/$/gfx/loading.gif\"></td><td valign=\"middle\">"
    "&nbsp; Please wait...</td></tr></tbody></table></div></div>";

// Without any setting, only the submit lists are filled. PreScript makes the overlay and the box
// visible, PostScript holds two lines, and both async lists stay empty.
TEST_F(KVProgressIndicatorTest, TheDefaultLookIsAGreyOverlayWithItsBoxAndTheSubmitScriptsOnly) {
  EXPECT_EQ(Indicator->Render(), kDefaultOverlay);
  EXPECT_EQ(Indicator->PreScript()->Text(),
            "document.getElementById('ProgressIndicator').style.visibility='visible';\r\n"
            "document.getElementById('ProgressIndicatorBox').style.visibility='visible';\r\n");
  EXPECT_EQ(Indicator->PostScript()->Count(), 2);
  EXPECT_EQ(Indicator->PreAsyncScript()->Count(), 0);
  EXPECT_EQ(Indicator->PostAsyncScript()->Count(), 0);
}

// The waiting picture is a built-in file of the session: a web-server extension serves it below its script name.
TEST(KVProgressIndicatorSessionTest, TheWaitingPictureIsBelowTheSessionsInternalURLBase) {
  // The global application type and the thread-variable hook are saved here and put back at the
  // end, so the ISAPI setting and the hook to this short-lived session do not reach other tests.
  const TKVAppType appType = GAppType;
  const TKVGetWebApplicationThreadVar getSession = GGetWebApplicationThreadVar;
  // With atISAPI the picture is written below the session's AppURLBase, which gives
  // "/scripts/app.so/$/gfx/loading.gif".
  GAppType = atISAPI;
  {
    TOwned<TKVApplication> session = TComponent::Create<TKVApplication>();
    session->AppURLBase = "/scripts/app.so/$";
    // The hook answers this session for the current thread while the form and the indicator are
    // made and rendered. The inner block ends the session before the hook is put back.
    GGetWebApplicationThreadVar = [&session] { return session.get(); };
    TKVBaseForm* form = TKVBaseForm::CreateForm(&TIndicatorPage::StaticClass(), session.get());
    auto* indicator = TComponent::Create<TKVProgressIndicator>(form);
    const std::string overlay = indicator->Render();
    EXPECT_NE(overlay.find("<img src=\"/scripts/app.so/$/gfx/loading.gif\">"), std::string::npos) << overlay;
  }
  GGetWebApplicationThreadVar = getSession;
  GAppType = appType;
}

TEST_F(KVProgressIndicatorTest, EachSettingChangesItsPart) {
  // 100 is in range and is taken. 150 is out of range and leaves the opacity at 100, which is
  // written as "opacity:1;" with no digit after the point.
  Indicator->SetOpacity(100);
  Indicator->SetOpacity(150);  // ignored
  EXPECT_NE(Indicator->Render().find("filter:alpha(opacity=100);opacity:1;"), std::string::npos);
  // One digit after the point, none before it.
  for (const auto& [percent, css] : {std::pair{5, "(opacity=5);opacity:.1;"}, std::pair{0, "(opacity=0);opacity:.0;"},
                                     std::pair{75, "(opacity=75);opacity:.8;"}, std::pair{99, "(opacity=99);opacity:1.0;"}}) {
    // Each percent is divided by 100 and written with one digit. 5 gives ".1", 75 gives ".8", and
    // 99 rounds up to "1.0", unlike 100 itself.
    Indicator->SetOpacity(percent);
    EXPECT_NE(Indicator->Render().find(css), std::string::npos) << percent;
  }

  // Hiding the box drops its div from the markup. pimAsync moves the generated show line into
  // PreAsyncScript, which then holds the overlay line alone.
  Indicator->BoxVisible = false;
  Indicator->Mode = pimAsync;
  // PreScript is given a user line before rendering. After Render it holds just that line with a
  // line break added, because in async mode the generated lines go to the async lists.
  Indicator->PreScript()->SetText("mine();");
  const std::string overlay = Indicator->Render();
  EXPECT_EQ(overlay.find("ProgressIndicatorBox"), std::string::npos);
  EXPECT_EQ(Indicator->PreAsyncScript()->Text(),
            "document.getElementById('ProgressIndicator').style.visibility='visible';\r\n");
  EXPECT_EQ(Indicator->PreScript()->Text(), "mine();\r\n");  // the other mode's list is left alone

  Indicator->BoxVisible = true;
  // The progress text is escaped as HTML, and right alignment becomes "text-align:right;". Turning
  // the font back on drops the table's fixed size and writes a font size instead.
  Indicator->ProgressTextSettings()->Text = "<b>Wait</b>";
  Indicator->ProgressTextSettings()->TextAlignment = taRightJustify;
  Indicator->ProgressTextSettings()->Font()->SetEnabled(true);
  const std::string styled = Indicator->Render();
  EXPECT_NE(styled.find("&nbsp; &lt;b&gt;Wait&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(styled.find("style=\"text-align:right;"), std::string::npos);
  EXPECT_EQ(styled.find("width:100%; height:100%"), std::string::npos);
  EXPECT_NE(styled.find("font-size:16px"), std::string::npos) << styled;
}

// A user-defined overlay is rendered exactly as the tag given to SetDiv, here a span. No show
// script is generated for it, so PreScript stays empty.
TEST_F(KVProgressIndicatorTest, AUserDefinedOverlayIsWrittenAsGiven) {
  TOwned<TKVHTMLTag> mine = TKVHTMLTag::Create("SPAN");
  mine->AddStringParam("id", "ProgressIndicator");
  Indicator->UserDefined = true;
  Indicator->SetDiv(*mine);
  EXPECT_EQ(Indicator->Render(), "<span id=\"ProgressIndicator\"></span>");
  EXPECT_EQ(Indicator->PreScript()->Count(), 0);
}

// A CSS class name makes Render throw. An indicator with no owner throws too, and its message is
// checked below.
TEST_F(KVProgressIndicatorTest, AStyleClassAndAnOwnerThatIsNoPageFormAreRefused) {
  Indicator->Css = "mine";
  EXPECT_THROW(Indicator->Render(), Exception);
  TOwned<TKVProgressIndicator> loose = TComponent::Create<TKVProgressIndicator>();
  // try/catch is used rather than EXPECT_THROW so that the message text can be compared. FAIL
  // marks the case where Render returns normally.
  try {
    loose->Render();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message, "Owner of ProgressIndicator must be a TKVForm descendant");
  }
}

}  // namespace
}  // namespace korvella::test
