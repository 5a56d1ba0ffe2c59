// The website manager's menu entry and window (see KVDsnIDEMenu.h).
#include "design/KVDsnIDEMenu.h"

#include <memory>

#include "platform/controls/Menus.h"
#include "platform/ide/ToolsAPI.h"

namespace korvella {

namespace {

// The entries go under the main-menu item with this component name; FindMenuItem searches the
// whole menu tree for it.
constexpr const char* kViewsMenu = "ViewsMenu";
constexpr const char* kSeparator = "-";
constexpr const char* kWebsiteManager = "Website Manager";

// The names the package gives its two entries, by which it finds them again (and only them).
constexpr const char* kSeparatorName = "KVWebsiteManagerSeparator";
// RegisterIDEMenu looks for this name before inserting, so a second call adds nothing.
constexpr const char* kItemName = "KVWebsiteManagerItem";

// Created on the first click of the entry and reused for later clicks; FinalizeKVDsnIDEMenu
// destroys it.
std::unique_ptr<TformWebsite> gWebsiteWindow;

// Depth-first: each child is tested before its own submenu is searched, so the first match in that
// order wins; null when nothing matches.
TMenuItem* FindMenuItem(TMenuItem* AParent, const std::string& AName) {
  for (int i = 0; i < AParent->Count(); ++i) {
    TMenuItem* item = AParent->Items(i);
    if (item->Name() == AName) return item;
    if (TMenuItem* found = FindMenuItem(item, AName)) return found;
  }
  return nullptr;
}

TMenuItem* ViewsMenu() {
  // Null when the IDE services or the main menu are unavailable, which every caller treats as
  // nothing to do.
  TMainMenu* menu = BorlandIDEServices != nullptr ? BorlandIDEServices->MainMenu() : nullptr;
  return menu != nullptr ? FindMenuItem(menu->Items(), kViewsMenu) : nullptr;
}

void ShowWebsiteWindow(TObject* /*Sender*/) {
  if (!gWebsiteWindow) gWebsiteWindow = std::make_unique<TformWebsite>();
  gWebsiteWindow->Show();
}

}  // namespace

TformWebsite::TformWebsite() {
  Tree.Align = alClient;
  Tree.Anchors = AnchorAlign[alClient];
}

void TformWebsite::Show() {
  FVisible = false;
  FVisible = true;
  ++FShowCount;
}

TformWebsite* KVDsnWebsiteWindow() { return gWebsiteWindow.get(); }

void RegisterIDEMenu() {
  TMenuItem* views = ViewsMenu();
  if (views == nullptr || FindMenuItem(views, kItemName) != nullptr) return;
  // Both entries are owned by the menu's owner; UnregisterIDEMenu frees them explicitly by name.
  TMenuItem* separator = TComponent::Create<TMenuItem>(views->Owner());
  separator->SetName(kSeparatorName);
  separator->Caption = kSeparator;
  TMenuItem* item = TComponent::Create<TMenuItem>(views->Owner());
  item->SetName(kItemName);
  item->Caption = kWebsiteManager;
  item->OnClick = ShowWebsiteWindow;
  // Inserting the item at index 0 and then the separator at index 0 leaves the separator on top
  // with the item below it.
  views->Insert(0, item);
  views->Insert(0, separator);
}

void UnregisterIDEMenu() {
  TMenuItem* views = ViewsMenu();
  if (views == nullptr) return;
  // Each name is searched separately, so an entry that is already gone is skipped while the other
  // is still freed.
  for (const char* name : {kSeparatorName, kItemName})
    if (TMenuItem* entry = FindMenuItem(views, name)) Free(entry);
}

void FinalizeKVDsnIDEMenu() {
  UnregisterIDEMenu();
  gWebsiteWindow.reset();
}

}  // namespace korvella
