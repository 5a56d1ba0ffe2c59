// The menu: renders a main menu of the platform's menu model as a horizontal or vertical bar of tables with
// drop-down submenus, and writes the CSS rules that give it its look. The menu script opens and closes submenus in
// the browser; choosing a leaf submits the form and the server runs that item's Click, so the application's menu
// handlers do the work. Only an enabled, visible item on a shown branch runs, whatever is posted.
//
// Captions are written as markup (without their "&"): the application escapes what it takes from outside.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFont.h"
#include "platform/controls/Menus.h"

namespace korvella {

class TKVMenu;

KV_ENUM(TKVMenuOrientation, kvOHorizontal, kvOVertical)
KV_ENUM(TKVSpaceItems, itsNone, itsEvenlySpaced)
KV_ENUM(TKVMenuAutoSize, mnaNone, mnaFullWidth, mnaFullHeight)

// The look of one level kind (the bar or the submenus).
class TKVMenuStyle : public TPersistent {
 public:
  KV_CLASS(TKVMenuStyle, TPersistent)
  TKVMenuStyle();

  TKVFont* MenuItemFont() const noexcept { return FMenuItemFont.get(); }
  TKVFont* SelectedMenuItemFont() const noexcept { return FSelectedMenuItemFont.get(); }
  TKVFont* DisabledMenuItemFont() const noexcept { return FDisabledMenuItemFont.get(); }
  TKVColor BGColor = clNone;
  TKVColor ItemBGColor = clNone;
  TKVColor SelectedItemBGColor = clNone;
  TKVColor DisabledItemBGColor = clNone;
  TKVColor BorderColor = clNone;
  std::string Css;
  std::string SelectedMenuCss;
  std::string DisabledMenuCss;
  TKVMenuOrientation Orientation = kvOHorizontal;

  KV_PUBLISHED_READONLY(MenuItemFont, MenuItemFont)
  KV_PUBLISHED_READONLY(SelectedMenuItemFont, SelectedMenuItemFont)
  KV_PUBLISHED_READONLY(DisabledMenuItemFont, DisabledMenuItemFont)
  KV_PUBLISHED_VAR(BGColor)
  KV_PUBLISHED_VAR(ItemBGColor)
  KV_PUBLISHED_VAR(SelectedItemBGColor)
  KV_PUBLISHED_VAR(DisabledItemBGColor)
  KV_PUBLISHED_VAR(BorderColor)
  KV_PUBLISHED_VAR(Css)
  KV_PUBLISHED_VAR(SelectedMenuCss)
  KV_PUBLISHED_VAR(DisabledMenuCss)
  KV_PUBLISHED_VAR(Orientation)

 protected:
  // From another style: the fonts, the orientation and the three class names (not the colours).
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::unique_ptr<TKVFont> FMenuItemFont;
  std::unique_ptr<TKVFont> FSelectedMenuItemFont;
  std::unique_ptr<TKVFont> FDisabledMenuItemFont;
};

// The style of the bar; the renderer tells the bar from a submenu by this class.
class TKVMainMenuStyle : public TKVMenuStyle {
 public:
  KV_CLASS(TKVMainMenuStyle, TKVMenuStyle)
  using TKVMenuStyle::TKVMenuStyle;
};

class TKVMenu;

// The table of one level of a menu: a "table" tag that knows the menu it belongs to and the menu item whose
// children it shows. It is written exactly as a plain tag.
class TKVHTMLTable : public TKVHTMLTag {
 public:
  KV_CLASS(TKVHTMLTable, TKVHTMLTag)
  static TOwned<TKVHTMLTable> Create(TKVMenu* AMenu, TMenuItem* AMenuItem);
  TKVMenu* Menu() const noexcept { return FMenu; }
  TMenuItem* MenuItem() const noexcept { return FMenuItem; }

 protected:
  bool UsesBaseSerializer() const override { return true; }

 private:
  TKVMenu* FMenu = nullptr;
  TMenuItem* FMenuItem = nullptr;
};

class TKVMenu : public TKVCustomControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVMenu, TKVCustomControl)
  KV_NOTIFIED_OF_REMOVALS
  int TimeOut = 0;
  bool ComboBoxHide = true;
  std::string SubMenuCss;

  TMainMenu* AttachedMenu() const noexcept { return FAttachedMenu; }
  void SetAttachedMenu(TMainMenu* AValue);
  TKVSpaceItems ItemSpacing() const noexcept { return FItemSpacing; }
  void SetItemSpacing(TKVSpaceItems AValue);
  TKVMenuAutoSize MenuAutoSize() const noexcept { return FAutoSize; }
  void SetMenuAutoSize(TKVMenuAutoSize AValue);
  TKVMenuStyle* MainMenuStyle() const noexcept { return FMainMenuStyle.get(); }
  TKVMenuStyle* SubMenuStyle() const noexcept { return FSubMenuStyle.get(); }
  int Padding() const noexcept { return FPadding; }
  void SetPadding(int AValue);
  int TextOffset() const noexcept { return FTextOffset; }
  void SetTextOffset(int AValue);

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // An id of the last rendering: runs that item's Click when it and its branch are enabled and visible.
  void Submit(const std::string& AParam) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(AttachedMenu, AttachedMenu, SetAttachedMenu)
  KV_PUBLISHED_PROP(ItemSpacing, ItemSpacing, SetItemSpacing)
  KV_PUBLISHED_PROP(AutoSize, MenuAutoSize, SetMenuAutoSize)
  KV_PUBLISHED_READONLY(MainMenuStyle, MainMenuStyle)
  KV_PUBLISHED_READONLY(SubMenuStyle, SubMenuStyle)
  KV_PUBLISHED_VAR(SubMenuCss)
  KV_PUBLISHED_VAR(TimeOut)

 protected:
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  void AddRules(TKVCompContext* AContext);
  // Fills the table of one level (the table's menu item) and answers its script.
  std::string RenderLevel(TKVHTMLTable* ATable, TKVCompContext* AContext, TKVHTMLTag* AResult, int ADepth,
                          const TKVMenuStyle& AStyle);
  TOwned<TKVHTMLTag> ItemTable(TMenuItem* AItem, int AIndex, const TKVMenuStyle& AStyle, TKVCompContext* AContext);
  int AddToMap(TMenuItem* AItem);
  // The cache URL of AItem's picture, which the attached menu's image list writes into the session's cache; empty
  // without a picture list of the framework, an image index, or a picture at that index.
  std::string IconLocation(const TMenuItem* AItem) const;
  // Whether AItem lies below AParent on a branch of visible, enabled items (found by walking down, so a pointer
  // of the map is never followed before it is found again).
  bool Reachable(const TMenuItem* AParent, const TMenuItem* AItem) const;

  TMainMenu* FAttachedMenu = nullptr;
  TKVSpaceItems FItemSpacing = itsNone;
  TKVMenuAutoSize FAutoSize = mnaNone;
  std::unique_ptr<TKVMenuStyle> FMainMenuStyle;
  std::unique_ptr<TKVMenuStyle> FSubMenuStyle;
  int FPadding = 0;
  int FTextOffset = 30;
  // Element id and item of each entry, rebuilt by every rendering and read by the next submit.
  std::vector<std::pair<std::string, TMenuItem*>> FItemMap;
};

// The text without any "&".
std::string FixCaption(const std::string& AText);
// The text without "'" and double quotes at its start and end, between double quotes.
std::string DQuoteStr(const std::string& AText);

}  // namespace korvella
