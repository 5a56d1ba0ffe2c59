// The player application control, the video player (its scene file and creation script) and the extra-script holder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/controls/KVJQueryWidget.h"
#include "Lib/controls/KVSilverlight.h"
#include "Lib/server/KVServerControllerBase.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes into one string.
std::string ReadFile(const std::string& AName) {
  std::ifstream file(AName, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The player is created by a script inside a div rather than placed absolutely. The source URL has
// its quote escaped with a backslash, the parent element and the id use the upper-case name, the
// size comes from the bounds, and Windowless sets isWindowless.
TEST(KVSilverlightTest, TheApplicationIsCreatedByScriptInItsDiv) {
  TControlsPage p;
  auto* player = p.Add<TKVSilverlight>("Player");
  player->SetBounds(0, 0, 300, 200);
  player->XAP()->SetURL("apps/it's.xap");
  player->Windowless = true;
  EXPECT_EQ(p.Html(player),
            "\r\n<div><script type=\"text/javascript\">function createSilverlight()\r\n{\r\n "
            "Silverlight.createObjectEx({\r\n   source: 'apps/it\\'s.xap',\r\n   "
            "parentElement:document.getElementById(\"PLAYER\"),\r\n   id: 'PLAYER',\r\n   properties:{\r\n     "
            "width:'300',\r\n     height:'200',\r\n     background:'#FFFFFF',\r\n     isWindowless:'true',\r\n     "
            "framerate:'24',\r\n     enableFramerateCounter:'true',\r\n     version:'1.1'\r\n   }, "
            "events:{onError:null,onLoad:null,OnResize:null},context:null});\r\n};\r\n;createSilverlight();</script></div>");
  EXPECT_FALSE(player->get_StyleRenderOptions()->RenderAbsolute);
}

// A controller whose cache folder receives the scenes.
struct TVideoPage : TControlsPage {
  // The controller gives the player a cache folder to write its scene file into and a cache URL to
  // load it from.
  TVideoPage() {
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Video = Add<TKVSilverlightVideo>("Video");
    Video->SetBounds(0, 0, 320, 300);
  }
  // Keeps the context's JavaScript in Script for the checks on the control functions.
  std::string Render() {
    TKVCompContext context(Video, &Page, &Container);
    TOwned<TKVMarkupLanguageTag> tag = Video->RenderMarkupLanguageTag(&context);
    Script = context.JavaScript();
    return tag->Render();
  }
  TOwned<TKVServerControllerBase> Controller;
  TKVSilverlightVideo* Video = nullptr;
  std::string Script;
};

// Each case starts from a fresh page and adds at most one line, and the untouched case adds none.
// Volume 0 adds a line, but neither 11 nor -1 does. The media element's name is the upper-case
// control name plus media.
TEST(KVSilverlightTest, TheDefaultSceneAndItsSettings) {
  const struct {
    void (*Set)(TKVSilverlightVideo&);
    const char* Lines;
  } cases[] = {
      {[](TKVSilverlightVideo&) {}, ""},
      {[](TKVSilverlightVideo& v) { v.AutoPlay = false; }, "AutoPlay=\"false\"\r\n"},
      {[](TKVSilverlightVideo& v) { v.Muted = true; }, "IsMuted=\"true\"\r\n"},
      {[](TKVSilverlightVideo& v) { v.SetVolume(0); }, "Volume=\"0\"\r\n"},
      {[](TKVSilverlightVideo& v) { v.SetVolume(11); }, ""},
      {[](TKVSilverlightVideo& v) { v.SetVolume(-1); }, ""},
      {[](TKVSilverlightVideo& v) { v.Stretch = stretchUniformToFill; }, "Stretch=\"UniformToFill\"\r\n"},
  };
  for (const auto& c : cases) {
    TVideoPage p;
    // A URL with double quotes shows that they come out as &quot; in the scene.
    p.Video->Media()->SetURL("clips/\"a\".wmv");
    c.Set(*p.Video);
    TStringList lines;
    p.Video->RenderScene(&lines);
    EXPECT_EQ(lines.Text(),
              "<Canvas xmlns=\"http://schemas.microsoft.com/client/2007\" "
              "xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\"\r\n Width=\"320\" Height=\"300\">\r\n"
              "<MediaElement x:Name=\"VIDEOmedia\" Source=\"clips/&quot;a&quot;.wmv\" Width=\"320\" Height=\"300\"\r\n" +
                  std::string(c.Lines) + "/>\r\n</Canvas>\r\n");
  }
}

// With ShowControls on, the scene gains a canvas for each button, wired by MouseLeftButtonDown to
// a handler. RenderVideoControlsJS writes the stop, pause and play handlers for the named media
// element.
TEST(KVSilverlightTest, TheButtonsAndTheirScript) {
  TVideoPage p;
  p.Video->ShowControls = true;
  TStringList lines;
  p.Video->RenderScene(&lines);
  const std::string scene = lines.Text();
  EXPECT_NE(scene.find("<Canvas MouseLeftButtonDown=\"media_pause\" Canvas.Left=\"70\" Canvas.Top=\"265\">\r\n"
                       "<Rectangle Stroke=\"Black\" Height=\"30\" Width=\"55\" RadiusX=\"5\" RadiusY=\"5\">\r\n"
                       "<Rectangle.Fill>\r\n<RadialGradientBrush GradientOrigin=\"0.75,0.25\">\r\n"
                       "<GradientStop Color=\"Yellow\" Offset=\"0.0\" />\r\n<GradientStop Color=\"Orange\" "
                       "Offset=\"1.0\" />\r\n</RadialGradientBrush>\r\n</Rectangle.Fill>\r\n</Rectangle>\r\n"
                       "<TextBlock Canvas.Left=\"5\" Canvas.Top=\"5\">pause</TextBlock>\r\n</Canvas>"),
            std::string::npos)
      << scene;
  EXPECT_NE(scene.find("media_stop"), std::string::npos);
  EXPECT_NE(scene.find("\"LimeGreen\""), std::string::npos);
  EXPECT_EQ(TKVSilverlightVideo::RenderVideoControlsJS("VIDEOmedia"),
            "function media_stop(sender, args) {\r\n  sender.findName(\"VIDEOmedia\").stop();\r\n}\r\n"
            "function media_pause(sender, args) {\r\n  sender.findName(\"VIDEOmedia\").pause();\r\n}\r\n"
            "function media_begin(sender, args) {\r\n  sender.findName(\"VIDEOmedia\").play();\r\n}\r\n");
}

// The scene file goes into the cache folder with an SVIDEO prefix and a .xaml extension, and the
// creation script loads it by its cache URL. Rendering the same scene keeps the file. A change
// writes a new file and deletes the old one, and freeing the player deletes the last one.
TEST(KVSilverlightTest, TheSceneFileIsWrittenOnlyWhenTheSceneChanges) {
  TVideoPage p;
  const std::string first = p.Render();
  const std::string file = p.Video->SceneFile();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(fs::path(file).filename().string().rfind("SVIDEO", 0), 0u) << file;
  EXPECT_EQ(fs::path(file).extension(), ".xaml");
  EXPECT_NE(ReadFile(file).find("x:Name=\"VIDEOmedia\""), std::string::npos);
  EXPECT_NE(first.find("source: '" + p.Controller->GetCacheURL() + fs::path(file).filename().string() + "'"),
            std::string::npos)
      << "the creation script loads the scene\n" << first;
  // The control functions reach the page's script even though ShowControls is left off.
  EXPECT_NE(p.Script.find("function media_stop"), std::string::npos);
  p.Render();
  EXPECT_EQ(p.Video->SceneFile(), file) << "the same scene keeps its file";
  p.Video->Muted = true;
  p.Render();
  EXPECT_NE(p.Video->SceneFile(), file);
  EXPECT_FALSE(fs::exists(file)) << "the old scene goes";
  const std::string second = p.Video->SceneFile();
  // The file name is taken before Free, because the player is gone after it.
  Free(p.Video);
  EXPECT_FALSE(fs::exists(second)) << "a freed player leaves no scene behind";
}

// For both values of Enabled, GetOnReadyProc joins the lines with CRLF. Only an enabled holder
// wraps them in a document-ready function and lists its content file on the page.
TEST(KVSilverlightTest, TheScriptHolderAddsItsFilesAndReadyCodeWhenEnabled) {
  for (const bool enabled : {true, false}) {
    TFormFixture fixture;
    TPageForm* form = fixture.NewForm();
    auto* holder = TComponent::Create<TKVJQueryWidget>(form);
    holder->Enabled = enabled;
    holder->ContentFiles()->Add("lib/ready.js");
    holder->OnReady()->Add("ReadyOne();");
    holder->OnReady()->Add("ReadyTwo();");
    EXPECT_EQ(holder->GetOnReadyProc(), "ReadyOne();\r\nReadyTwo();\r\n");
    const std::string page = fixture.Page();
    EXPECT_EQ(page.find("$(document).ready(function(){ReadyOne();\r\nReadyTwo();\r\n});") != std::string::npos,
              enabled)
        << page;
    EXPECT_EQ(page.find("lib/ready.js") != std::string::npos, enabled) << page;
  }
}

}  // namespace
}  // namespace korvella::test
