// The embedded objects and players: their markup per browser (OBJECT with PARAM texts or a DIV with an EMBED), the
// players' parameter lists, the asynchronous element, and values from outside that must not break the page.
#include <gtest/gtest.h>

#include "Lib/controls/KVCompActiveX.h"
#include "Lib/controls/KVCompFlash.h"
#include "Lib/controls/KVCompMPEG.h"
#include "Lib/controls/KVCompQuickTime.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {

// An application's own player class sends its own name as the type.
class TMyPlayer : public TKVFlash {
 public:
  // KV_CLASS gives the subclass its own class name, which the asynchronous reply writes as the
  // type MYPLAYER.
  KV_CLASS(TMyPlayer, TKVFlash)
};

namespace {

// Browser types with no sub-version. IE gets OBJECT markup and Gecko gets a DIV holding an EMBED.
constexpr TKVBrowserType kIE{brIE, brsNone};
constexpr TKVBrowserType kGecko{brGecko, brsNone};

// Only the movie URL is set. IE gets every setting as a PARAM, even an empty BGCOLOR, while
// Gecko's EMBED leaves bgcolor out. Both carry the same default values and the default 468 by 60
// size.
TEST(KVCompObjectTest, TheFlashMoviePerBrowser) {
  const struct {
    TKVBrowserType Browser;
    const char* Markup;
  } cases[] = {
      {kIE,
       "<object id=\"MOVIE1\" classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
       "codebase=\"https://download.macromedia.com/flash5/cabs/swflash.cab#version=5,0,0,0\" width=\"468\" "
       "height=\"60\"><param name=\"MOVIE\" value=\"movies/intro.swf\" valuetype=\"data\"><param name=\"PLAY\" "
       "value=\"TRUE\" valuetype=\"data\"><param name=\"LOOP\" value=\"TRUE\" valuetype=\"data\"><param "
       "name=\"QUALITY\" value=\"High\" valuetype=\"data\"><param name=\"MENU\" value=\"TRUE\" "
       "valuetype=\"data\"><param name=\"BGCOLOR\" value=\"\" valuetype=\"data\"><param name=\"ALIGN\" "
       "value=\"None\" valuetype=\"data\"><param name=\"SALIGN\" value=\"None\" valuetype=\"data\"><param "
       "name=\"SCALE\" value=\"Default\" valuetype=\"data\"><param name=\"SWLIVECONNECT\" value=\"FALSE\" "
       "valuetype=\"data\"></object>"},
      {kGecko,
       "\r\n<div name=\"MOVIE1\"><embed name=\"MOVIE1_EMBED\" id=\"MOVIE1_EMBED\" src=\"movies/intro.swf\" "
       "width=\"468\" height=\"60\" "
       "pluginspage=\"https://www.macromedia.com/shockwave/download/index.cgi?P1_Prod_Version=ShockwaveFlash\" "
       "movie=\"movies/intro.swf\" play=\"TRUE\" loop=\"TRUE\" quality=\"High\" menu=\"TRUE\" align=\"None\" "
       "salign=\"None\" scale=\"Default\" swliveconnect=\"FALSE\"></embed></div>"},
  };
  for (const auto& c : cases) {
    TControlsPage p(c.Browser);
    auto* flash = p.Add<TKVFlash>("Movie1");
    flash->FlashFile()->SetURL("movies/intro.swf");
    EXPECT_EQ(p.Html(flash), c.Markup) << c.Browser.Browser;
  }
}

// Changed enum and colour settings appear as their names on the EMBED: fqAutoLow as AutoLow,
// fsExactFit as ExactFit, clRed as #FF0000, and AutoPlay false as play=FALSE.
TEST(KVCompObjectTest, ThePlayersSettingsBecomeParameters) {
  TControlsPage p(kGecko);
  auto* flash = p.Add<TKVFlash>("Movie1");
  flash->Quality = fqAutoLow;
  flash->SAlign = fsBottomRight;
  flash->Scale = fsExactFit;
  flash->BGColor = clRed;
  flash->AutoPlay = false;
  const std::string page = p.Html(flash);
  for (const char* attribute : {"quality=\"AutoLow\"", "salign=\"BottomRight\"", "scale=\"ExactFit\"",
                                "bgcolor=\"#FF0000\"", "play=\"FALSE\""})
    EXPECT_NE(page.find(attribute), std::string::npos) << attribute << "\n" << page;

  auto* movie = p.Add<TKVQuickTime>("Clip");
  // The EMBED's width and height come from these bounds.
  movie->SetBounds(0, 0, 320, 240);
  // The second argument is the movie's path, which becomes the EMBED's src.
  TKVFileReference file("", "media/clip.mov");
  movie->SetMovFile(&file);
  movie->Controller = true;
  movie->Volume = 80;
  // Every QuickTime setting is written with its value, defaults included, in the fixed order
  // shown.
  EXPECT_EQ(p.Html(movie),
            "\r\n<div name=\"CLIP\"><embed name=\"CLIP_EMBED\" id=\"CLIP_EMBED\" src=\"media/clip.mov\" "
            "width=\"320\" height=\"240\" pluginspage=\"https://www.apple.com/quicktime/download/\" "
            "autoplay=\"FALSE\" bgcolor=\"#000000\" cache=\"FALSE\" controller=\"TRUE\" hidden=\"FALSE\" "
            "kioskmode=\"FALSE\" loop=\"FALSE\" pan=\"0\" playeveryframe=\"FALSE\" volume=\"80\"></embed></div>")
      << "the size comes from the parameters as well as from the control";
  // Even under IE the QuickTime control writes an EMBED, not an OBJECT.
  TControlsPage ie(kIE);
  EXPECT_NE(ie.Html(ie.Add<TKVQuickTime>("Clip")).find("<embed"), std::string::npos)
      << "a QuickTime movie is an EMBED in every browser";
}

// Without a class id or parameters, the IE markup holds only the id and the size.
TEST(KVCompObjectTest, AnEmptyObjectAndTheActiveXHolder) {
  TControlsPage p(kIE);
  auto* object = p.Add<TKVActiveX>("Box");
  object->SetBounds(0, 0, 10, 20);
  EXPECT_EQ(p.Html(object), "<object id=\"BOX\" width=\"10\" height=\"20\"></object>");
  // Declare adds the bare DECLARE word, StandBy adds the standby attribute, and a vtRef parameter
  // is written with valuetype="ref".
  object->ClassID = "clsid:1234";
  object->Declare = true;
  object->StandBy = "Loading";
  object->Params()->Add("file", "a.dat", vtRef);
  // ForceActivation wraps the OBJECT in a comment element inside a DIV. It then adds a script that
  // calls DoAXReWrite with the comment's id.
  object->ForceActivation = true;
  EXPECT_EQ(p.Html(object),
            "\r\n<div id=\"BOX_div\"><comment id=\"BOX_ToBeReWritten\">\r\n  <object id=\"BOX\" classid=\"clsid:1234\" "
            "width=\"10\" height=\"20\" DECLARE standby=\"Loading\"><param name=\"file\" value=\"a.dat\" "
            "valuetype=\"ref\"></object></comment><script language=\"Javascript\">DoAXReWrite( "
            "\"BOX_ToBeReWritten\" );</script></div>");
}

TEST(KVCompObjectTest, TheMPEGMovieFollowsItsFile) {
  TControlsPage p(kIE);
  auto* movie = p.Add<TKVMPEG>("Mpeg");
  movie->SetBounds(0, 0, 100, 50);
  // The refresh flag is cleared first so that its rise can be seen.
  movie->set_DoRefreshControl(false);
  // Setting the file's URL copies it into Data and marks the control to be sent again.
  movie->MPEGFile()->SetURL("clips/a.mpg");
  EXPECT_TRUE(movie->get_DoRefreshControl()) << "a new file is sent again";
  EXPECT_EQ(movie->Data, "clips/a.mpg");
  EXPECT_EQ(p.Html(movie), "<object id=\"MPEG\" data=\"clips/a.mpg\" width=\"100\" height=\"50\"></object>");
  movie->set_DoRefreshControl(false);
  // AutoStart is already false here, so setting false leaves the flag cleared, while setting true
  // raises it.
  movie->SetAutoStart(false);
  EXPECT_FALSE(movie->get_DoRefreshControl()) << "an unchanged value sends nothing";
  movie->SetAutoStart(true);
  EXPECT_TRUE(movie->get_DoRefreshControl());
  // With RenderEMBED the same movie is written as an EMBED even for IE, carrying the autostart
  // value.
  movie->RenderEMBED = true;
  EXPECT_EQ(p.Html(movie),
            "\r\n<div name=\"MPEG\"><embed name=\"MPEG_EMBED\" id=\"MPEG_EMBED\" src=\"clips/a.mpg\" width=\"100\" "
            "height=\"50\" autostart=\"true\"></embed></div>");
}

TEST(KVCompObjectTest, TheAsynchronousElementNamesTheClass) {
  TControlsPage p(kGecko);
  auto* flash = p.Add<TKVFlash>("Movie1");
  p.Html(flash);
  const std::string reply = p.Async(flash);
  // rfind from position 0 returning 0 means the reply starts with the control element. Its type is
  // the class name without the leading T, in upper case, and the EMBED follows inside CDATA.
  EXPECT_EQ(reply.rfind("<control id=\"MOVIE1\" type=\"KVFLASH\" name=\"MOVIE1\">\r\n  <innerhtml><![CDATA[<embed name=\"MOVIE1_EMBED\"", 0), 0u) << reply;
  auto* mine = p.Add<TMyPlayer>("Mine");
  p.Html(mine);
  EXPECT_NE(p.Async(mine).find("type=\"MYPLAYER\""), std::string::npos);
  TControlsPage ie(kIE);
  auto* object = ie.Add<TKVFlash>("Movie1");
  ie.Html(object);
  // Under IE the same control renders an OBJECT, and its reply carries no inner HTML.
  EXPECT_EQ(ie.Async(object).find("innerhtml"), std::string::npos) << "an OBJECT sends no inner HTML";
}

TEST(KVCompObjectTest, OutsideValuesNeitherBreakThePageNorRunScript) {
  // A PARAM text carries the odd name inside its quoted value; an EMBED cannot carry it at all.
  const struct {
    TKVBrowserType Browser;
    bool OddNameKept;
  } browsers[] = {{kIE, true}, {kGecko, false}};
  for (const auto& b : browsers) {
    TControlsPage p(b.Browser);
    auto* object = p.Add<TKVActiveX>("Box");
    // Gecko writes the EMBED form; IE writes the OBJECT with PARAM texts.
    object->RenderEMBED = b.Browser.Browser == brGecko;
    object->CodeBase = "javascript:alert(1)";
    // The scheme has mixed case and a tab inside it; the lower-cased page must still hold no
    // javascript.
    object->Data = " JaVa\tScript:alert(2)";
    object->Archive = "data:text/html,x";
    object->PluginsPage = "vbscript:x";
    TKVFileReference file("", "javascript:alert(3)");
    object->SetActiveXObject(&file);
    object->Params()->Add("MOVIE", "javascript:alert(4)");
    object->Params()->Add("src", "data:text/html,<script>");
    object->Params()->Add("title", "say \"hi\" <b>");
    // A parameter name that would add an onload attribute if written unquoted into a tag.
    object->Params()->Add("x onload=alert(5)", "1");
    // An ordinary https address must survive, with its & escaped.
    object->Params()->Add("next", "https://example.org/a?b=1&c=2");
    const std::string page = p.Html(object);
    // The search runs on the lower-cased page, so the mixed-case scheme is caught too.
    EXPECT_EQ(LowerCase(page).find("javascript"), std::string::npos) << page;
    EXPECT_EQ(page.find("data:"), std::string::npos) << page;
    EXPECT_EQ(page.find("vbscript"), std::string::npos) << page;
    // Under IE the odd name stays whole inside the PARAM's quoted name; under Gecko it is not
    // written at all.
    EXPECT_EQ(page.find("name=\"x onload=alert(5)\" value=\"1\"") != std::string::npos, b.OddNameKept) << page;
    EXPECT_EQ(page.find("onload=alert(5)=") , std::string::npos) << page;
    EXPECT_NE(page.find("say &quot;hi&quot; &lt;b&gt;"), std::string::npos) << page;
    EXPECT_NE(page.find("https://example.org/a?b=1&amp;c=2"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace korvella::test
