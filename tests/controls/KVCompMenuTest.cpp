// The menu: its CSS rules, its tables and init script for a small menu, and which posted ids run an item.
#include <gtest/gtest.h>

#include <filesystem>

#include "Lib/controls/KVCompMenu.h"
#include "Lib/controls/KVImageList.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {
namespace {

// File (New, -, Recent > Old, Gone (disabled)), Edit (hidden), Help (disabled) on a menu control "Menu1".
struct TMenuPage : TControlsPage {
  // Builds the tree in the order the render hands out ids. The visible bar items File and Help
  // become MENU1_submenu1 and 2. File's New, Recent and Gone become 3 to 5, and the separator gets
  // no number. Recent's Old becomes 6 and Help's About 7. The hidden Edit gets no number at all.
  TMenuPage() {
    MainMenu = TComponent::Create<TMainMenu>(Form);
    File = MainMenu->Items()->AddItem("&File");
    New = File->AddItem("&New");
    File->AddItem("-");
    Recent = File->AddItem("Recent");
    Old = Recent->AddItem("Old");
    Gone = File->AddItem("Gone");
    Gone->Enabled = false;
    Edit = MainMenu->Items()->AddItem("Edit");
    Edit->Visible = false;
    Help = MainMenu->Items()->AddItem("Help");
    Help->Enabled = false;
    Help->AddItem("About");
    // The control's name is written in upper case as the element id, so "Menu1" gives MENU1 and
    // the item ids MENU1_submenuN.
    Menu = Add<TKVMenu>("Menu1");
    // The control draws nothing until a main menu is attached, as the empty case further down
    // shows.
    Menu->SetAttachedMenu(MainMenu);
  }
  TMainMenu* MainMenu;
  TMenuItem *File, *New, *Recent, *Old, *Gone, *Edit, *Help;
  TKVMenu* Menu;
};

// After one render, the eight class names checked below each carry a rule in the page's style tag.
TEST(KVCompMenuTest, WritesTheEightDefaultRulesOnceAndKeepsTheirNames) {
  TMenuPage p;
  p.Html(p.Menu);
  const std::string styles = p.Page.StyleTag()->Render();
  const std::string font = "font-weight:normal;font-style:normal;text-decoration: none;font-size:13px; ";
  const std::string expected[] = {
      ".MenuContainer {\r\n  z-index: 100;\r\n",
      "background-color:#e0dfe3;\r\n  border: 1px solid #e0dfe3;\r\n}\r\n",
      ".MenuSelectedItem {\r\n  z-index: 100;\r\n",
      "  background-color:#b2b4bf;\r\n}\r\n",
      ".MenuMainItem {",
      ".MenuDisabledItem {\r\n  text-align: left;\r\n  z-index: 100;\r\n",
      ".MenuSubContainer {\r\n  z-index: 100;\r\n  background-color:#FFFFFF;\r\n",
      "  border: 1px solid #000000;\r\n}\r\n",
      ".MenuSubSelectedItem {",
      ".MenuSubItem {",
      ".MenuSubDisabledItem {",
  };
  // Each fragment is searched for on its own, so the order of the rules inside the tag is not
  // fixed by this check.
  for (const std::string& piece : expected) EXPECT_NE(styles.find(piece), std::string::npos) << piece << "\n" << styles;
  // Equal first and last positions mean the container rule appears exactly once.
  EXPECT_EQ(styles.find(".MenuContainer {"), styles.rfind(".MenuContainer {")) << "once per render";
  // Writing the rules leaves the default class names on the control and on its bar and submenu
  // styles.
  EXPECT_EQ(p.Menu->get_Css(), "MenuContainer");
  EXPECT_EQ(p.Menu->SubMenuCss, "MenuSubContainer");
  EXPECT_EQ(p.Menu->MainMenuStyle()->DisabledMenuCss, "MenuDisabledItem");
  EXPECT_EQ(p.Menu->SubMenuStyle()->SelectedMenuCss, "MenuSubSelectedItem");

  // A fresh page gets a custom container class. The default container rule is then left out, and
  // the container element carries the given class instead.
  TMenuPage custom;
  custom.Menu->set_Css("Bar");
  const std::string page = custom.Html(custom.Menu);
  EXPECT_EQ(custom.Page.StyleTag()->Render().find(".MenuContainer"), std::string::npos);
  EXPECT_NE(page.find(R"(class="Bar")"), std::string::npos) << page;
}

TEST(KVCompMenuTest, RendersTheBarTheSubmenuTablesAndTheirScript) {
  TMenuPage p;
  // The caption is copied into its cell without escaping, as the expected "<td><i>Old</i></td>"
  // shows.
  p.Old->Caption = "<i>Old</i>";  // captions are the application's markup
  // A context made by hand lets the init script be read back from it after the render.
  TKVCompContext context(p.Menu, &p.Page, &p.Container);
  const std::string page = p.Menu->RenderHTML(&context)->Render();
  // Help is disabled, so its bar table takes MenuDisabledItem. Each submenu is a hidden,
  // absolutely placed table named after its parent's id plus _table. A separator becomes an hr
  // row. Recent, which has items, gets the right arrow picture.
  const std::string expected[] = {
      R"(id="MENU1" class="MenuContainer")",
      R"(<table class="MenuMainItem" border="0" width="100%" height="100%" cellspacing="0" cellpadding="0" style="cursor:pointer;" id="MENU1_submenu1">)",
      R"(<td nowrap>File</td>)",
      R"(<table class="MenuDisabledItem" border="0" width="100%" height="100%" cellspacing="0" cellpadding="0" style="cursor:pointer;" id="MENU1_submenu2">)",
      R"(<td width="100%">&nbsp;</td>)",
      R"(<table id="MENU1_submenu1_table" class="MenuSubContainer" border="0" cellspacing="0" cellpadding="0" style="position:absolute; visibility:hidden; display:none; z-index:100">)",
      R"(<td class="MenuSubItem"><hr></td>)",
      R"(<td>New</td>)",
      R"(<td><i>Old</i></td>)",
      R"(<img src="/app/$/gfx/menu_arrow_right.gif">)",
      R"(class="MenuSubDisabledItem")",
  };
  for (const std::string& piece : expected) EXPECT_NE(page.find(piece), std::string::npos) << piece << "\n" << page;
  EXPECT_EQ(page.find("Edit"), std::string::npos) << "a hidden item is not written";
  // One with block is written per item, nested as the tree nests. Bar items take MenuSelectedItem
  // and sub items MenuSubSelectedItem. Each item with children closes with moVertical, while the
  // root is moHorizontal. Disabled Gone, disabled Help and About under it are still listed; only
  // the hidden Edit is absent. The whole script runs only if MENU1KVCL is set.
  EXPECT_EQ(context.InitProc(),
            "if (MENU1KVCL){MENU1_menu = initMenu(\"MENU1\")\r\n"
            "with (MENU1_menu) {\r\n"
            "  SelectedItemStyle = \"MenuSelectedItem\";\r\n"
            "  MenuOrientation = moHorizontal;\r\n"
            "with (addMenuItem(\"MENU1_submenu1\", id)) { \r\n"
            "  SelectedItemStyle = \"MenuSelectedItem\";\r\n"
            "  with (addMenuItem(\"MENU1_submenu3\", id)) { \r\n"
            "    SelectedItemStyle = \"MenuSubSelectedItem\";\r\n"
            "  }\r\n"
            "  with (addMenuItem(\"MENU1_submenu4\", id)) { \r\n"
            "    SelectedItemStyle = \"MenuSubSelectedItem\";\r\n"
            "    with (addMenuItem(\"MENU1_submenu6\", id)) { \r\n"
            "      SelectedItemStyle = \"MenuSubSelectedItem\";\r\n"
            "    }\r\n"
            "    MenuOrientation = moVertical;\r\n"
            "  }\r\n"
            "  with (addMenuItem(\"MENU1_submenu5\", id)) { \r\n"
            "    SelectedItemStyle = \"MenuSubSelectedItem\";\r\n"
            "  }\r\n"
            "  MenuOrientation = moVertical;\r\n"
            "}\r\n"
            "with (addMenuItem(\"MENU1_submenu2\", id)) { \r\n"
            "  SelectedItemStyle = \"MenuSelectedItem\";\r\n"
            "  with (addMenuItem(\"MENU1_submenu7\", id)) { \r\n"
            "    SelectedItemStyle = \"MenuSubSelectedItem\";\r\n"
            "  }\r\n"
            "  MenuOrientation = moVertical;\r\n"
            "}\r\n"
            "}\r\n"
            "MENU1_menu.ComboBoxHide = true;}\r\n");
  // The menu variable that the init script assigns is declared in the page's script.
  EXPECT_NE(context.JavaScript().find("var MENU1_menu;"), std::string::npos);
}

TEST(KVCompMenuTest, OnlyAnEnabledVisibleLeafRunsWhateverIsPosted) {
  struct TPost {
    std::string Param;
    std::string Runs;
  };
  // Each id is checked on a fresh page. New and Old run. Disabled Gone and About under the
  // disabled Help run nothing. Recent only opens its submenu. An unknown number, an empty text and
  // number 0 also run nothing.
  const TPost posts[] = {
      {"MENU1_submenu3", "New"},  {"MENU1_submenu6", "Old"}, {"MENU1_submenu5", ""} /* disabled */,
      {"MENU1_submenu7", ""} /* under a disabled item */,    {"MENU1_submenu4", ""} /* opens a submenu */,
      {"MENU1_submenu99", ""},    {"", ""},                  {"MENU1_submenu0", ""} /* the root */,
  };
  for (const TPost& post : posts) {
    TMenuPage p;
    std::string ran;
    // Every item gets a handler, including the branch, the disabled ones and the hidden one. An
    // empty result therefore means no handler was called, not that none was set. FixCaption turns
    // "&New" into "New".
    for (TMenuItem* item : {p.New, p.Old, p.Gone, p.Recent, p.Help, p.Help->Items(0), p.Edit})
      item->OnClick = [&ran, item](TObject*) { ran = FixCaption(item->Caption); };
    // The render hands out the ids that the post names, so it must come before the submit.
    p.Html(p.Menu);
    SubmitInterface(p.Menu)->Submit(post.Param);
    EXPECT_EQ(ran, post.Runs) << post.Param;
  }
  // The last two checks use one page rendered once, change the tree after that render, and post
  // Old's id again.
  TMenuPage p;
  p.Html(p.Menu);
  bool ran = false;
  p.Old->OnClick = [&ran](TObject*) { ran = true; };
  p.Recent->Visible = false;
  SubmitInterface(p.Menu)->Submit("MENU1_submenu6");
  EXPECT_FALSE(ran) << "an item under a branch hidden since the render";
  // Old is freed after the render, yet its id still names its old place; the submit must find
  // nothing and call nothing.
  korvella::Free(p.Old);
  SubmitInterface(p.Menu)->Submit("MENU1_submenu6");
  EXPECT_FALSE(ran) << "an item freed since the render";
}

TEST(KVCompMenuTest, WithoutAMenuOrItemsNothingIsWritten) {
  TMenuPage p;
  // With the main menu detached the control has nothing to draw, so its markup is an empty string.
  p.Menu->SetAttachedMenu(nullptr);
  EXPECT_EQ(p.Html(p.Menu), "");
  TMenuPage q;
  // Freeing the main menu clears the control's reference to it.
  korvella::Free(q.MainMenu);
  EXPECT_EQ(q.Menu->AttachedMenu(), nullptr) << "a freed menu is let go";
  EXPECT_EQ(q.Html(q.Menu), "");
  // FixCaption removes every &, even a doubled one. In "&Save && go" both ampersands of && go,
  // leaving the spaces on either side: "Save  go".
  EXPECT_EQ(FixCaption("&Save && go"), "Save  go");
  // From '"a'b"' DQuoteStr drops the enclosing single quotes and keeps the double-quoted text
  // inside, "a'b", as it stands.
  EXPECT_EQ(DQuoteStr("'\"a'b\"'"), "\"a'b\"");
}

TEST(KVCompMenuTest, SubmenuIconsAreTheMenusImageListPicturesWrittenIntoTheCache) {
  TFormFixture fixture;
  const std::string cacheDir = IncludeTrailingPathDelimiter(fixture.Controller->GetCacheDir());
  auto& services = KVServerControllerServices();
  // The cache folder hook is swapped for one that makes and returns user/ID under the controller's
  // cache folder; the saved hook is put back near the end.
  const auto saved = services.SessionUserCacheDir;
  services.SessionUserCacheDir = [&](TKVApplication*) {
    std::filesystem::create_directories(cacheDir + "user/ID");
    return cacheDir + "user/ID/";
  };
  auto* form = fixture.NewForm("Planner");
  auto* icons = TComponent::Create<TKVImageList>(form);
  icons->SetName("Icons");
  TBitmap bitmap;
  bitmap.SetSize(16, 16);
  icons->Add(bitmap);
  auto* plainList = TComponent::Create<TImageList>(form);
  plainList->Add(bitmap);
  auto* mainMenu = TComponent::Create<TMainMenu>(form);
  TMenuItem* file = mainMenu->Items()->AddItem("File");
  // File sits on the horizontal bar, so its picture index yields neither an icon nor a blank cell.
  // The counts below therefore cover Open, Lost and Plain only.
  file->ImageIndex = 0;  // the bar is horizontal: its items have no picture cell
  file->AddItem("Open")->ImageIndex = 0;
  // Index 3 is past the single picture in each list, so Lost gets the blank cell.
  file->AddItem("Lost")->ImageIndex = 3;
  file->AddItem("Plain");
  auto* menu = fixture.NewControl<TKVMenu>(form, "Menu");
  menu->SetAttachedMenu(mainMenu);
  // The expected picture URL is the cache URL, then the per-user folder, then form name, list name
  // and index joined by underscores: Planner_Icons_0.jpg.
  const std::string icon = "<img src=\"" + fixture.Controller->GetCacheURL() + "user/ID/Planner_Icons_0.jpg\" border=\"0\">";
  const std::string noIcon = R"(<td width="24px" align="left" valign="middle">&nbsp;</td>)";
  struct TListCase {
    const char* What;
    TComponent* Images;
    int Icons;
    int Blanks;
  };
  // The framework list gives Open its picture and Lost and Plain blanks, so one icon and two
  // blanks. A plain TImageList writes no picture, so all three are blank. No list at all also
  // gives three blanks.
  const TListCase cases[] = {
      {"the framework's list: Open's picture; Lost names none and Plain has none", icons, 1, 2},
      {"a list that writes no pictures", plainList, 0, 3},
      {"no list", nullptr, 0, 3},
  };
  // The same menu is rendered again for each list in turn.
  for (const TListCase& c : cases) {
    mainMenu->Images = c.Images;
    const std::string page = fixture.Page();
    EXPECT_EQ(Occurrences(page, icon), c.Icons) << c.What << "\n" << page;
    EXPECT_EQ(Occurrences(page, noIcon), c.Blanks) << c.What;
  }
  // The picture file was written into the per-user folder during the render with the framework
  // list.
  EXPECT_TRUE(FileExists(cacheDir + "user/ID/Planner_Icons_0.jpg"));
  // Restores the hook and removes the per-user folders so later cases start without them.
  services.SessionUserCacheDir = saved;
  std::filesystem::remove_all(cacheDir + "user");
}

}  // namespace
}  // namespace korvella::test
