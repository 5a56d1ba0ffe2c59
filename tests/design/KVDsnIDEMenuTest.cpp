// The website manager's entry in the environment's View menu: put there and taken out again only when asked (never
// by registration), and the window its click shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/KVDsnIDEMenu.h"
#include "platform/controls/Menus.h"
#include "tests/design/DesignTestSupport.h"

namespace korvella {
namespace {

// Views finds the main menu's item named ViewsMenu, or nullptr when there is none. Captions reads
// the captions of that item's entries in order, looking the menu up again for each one.
class KVDsnIDEMenuTest : public test::TDesignFixture {
 protected:
  TMenuItem* Views() {
    TMenuItem* bar = Environment->Services.MainMenu()->Items();
    for (int i = 0; i < bar->Count(); ++i)
      if (bar->Items(i)->Name() == "ViewsMenu") return bar->Items(i);
    return nullptr;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < Views()->Count(); ++i) captions.push_back(Views()->Items(i)->Caption);
    return captions;
  }
};

TEST_F(KVDsnIDEMenuTest, TheEntryGoesOnTopOfTheViewMenuAndLeavesItAsItWas) {
  ASSERT_NE(Views(), nullptr);
  // Registration is expected to leave the menu alone, so these captions are the environment's own.
  const std::vector<std::string> own = Captions();
  ASSERT_FALSE(own.empty()) << "registration put nothing into the menu";

  // Two registrations add a separator and the entry only once, at the top. Unregistering, even
  // twice, leaves exactly the starting captions.
  RegisterIDEMenu();
  RegisterIDEMenu();
  std::vector<std::string> expected = {"-", "Website Manager"};
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(Captions(), expected) << "at the top, once";

  UnregisterIDEMenu();
  EXPECT_EQ(Captions(), own);
  UnregisterIDEMenu();
  EXPECT_EQ(Captions(), own) << "the environment's own entries stay";
}

TEST_F(KVDsnIDEMenuTest, TheEntryShowsTheWebsiteManagerWindow) {
  RegisterIDEMenu();
  EXPECT_EQ(KVDsnWebsiteWindow(), nullptr);
  // Entry 1 is the website manager's entry, below the separator at 0. The first click makes the
  // dockable window; the second shows that same window again, giving two shows.
  Views()->Items(1)->Click();
  TformWebsite* window = KVDsnWebsiteWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Caption, "Korvella Website Manager");
  EXPECT_TRUE(window->Dockable);
  EXPECT_EQ(window->Tree.Align, alClient);
  EXPECT_TRUE(window->Visible());
  Views()->Items(1)->Click();
  EXPECT_EQ(KVDsnWebsiteWindow(), window) << "shown again, not made again";
  EXPECT_EQ(window->ShowCount(), 2);
}

TEST_F(KVDsnIDEMenuTest, UnloadingThePackageTakesTheEntryOut) {
  const std::vector<std::string> own = Captions();
  RegisterIDEMenu();
  Views()->Items(1)->Click();
  // Unloading the package must remove the entry as unregistering does, even after its window was
  // shown.
  Package->Unload();
  EXPECT_EQ(Captions(), own) << "no entry whose handler lay in the unloaded package";
}

TEST_F(KVDsnIDEMenuTest, WithoutAMainMenuNothingHappens) {
  // With the main menu removed, registering and unregistering find no menu and make no window.
  Environment->Services.RemoveMainMenu();
  RegisterIDEMenu();
  UnregisterIDEMenu();
  EXPECT_EQ(KVDsnWebsiteWindow(), nullptr);
}

}  // namespace
}  // namespace korvella
