// The menu (see KVCompMenu.h).
#include "Lib/controls/KVCompMenu.h"

#include <array>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/controls/KVImageList.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"

namespace korvella {

namespace {

// Ends every CSS rule line and every line of the generated menu script.
constexpr std::string_view kCRLF = "\r\n";
// Appended to the application's internal URL base, both for the arrow cell in ItemTable and for
// the image cached in RenderHTML.
constexpr std::string_view kArrow = "/gfx/menu_arrow_right.gif";
// With kHeight, gives the 200 by 20 pixel default size returned by DefaultSize.
constexpr int kWidth = 200;
constexpr int kHeight = 20;
// The colour of the disabled-item font, set in the TKVMenuStyle constructor.
constexpr TKVColor kSilver{0xC0C0C0};
// The background of the main bar, set on the main style in InitControl.
constexpr TKVColor kBarColor{0xE3DFE0};

// The cursor word of each TKVCursor value; crHandPoint has none.
constexpr std::array<std::string_view, 17> kCursorWords = {
    "pointer;",  "crosshair;", "default;",   "pointer;",   "move;",     "e-resize;", "ne-resize;", "nw-resize;",
    "n-resize;", "se-resize;", "sw-resize;", "s-resize;",  "w-resize;", "text;",     "wait;",      "",
    "help;"};

// The word written after MenuOrientation in the script; any value other than the two orientations
// gives "error".
std::string_view OrientationWord(TKVMenuOrientation AOrientation) {
  return AOrientation == kvOHorizontal ? "moHorizontal" : AOrientation == kvOVertical ? "moVertical" : "error";
}

// Indented by two spaces like the other rule lines, for example "  background-color:" followed by
// the RGB string and ";".
std::string ColorLine(TKVColor AColor) { return "  background-color:" + ColorToRGBString(AColor) + ";"; }

// The lines of one rule, each ending in CR LF.
std::string Rule(std::initializer_list<std::string> ALines) {
  std::string rule;
  // Empty entries are skipped, so a clause that yields an empty string adds no line. For example,
  // Rule({".A {", "", "}"}) gives ".A {\r\n}\r\n".
  for (const std::string& line : ALines)
    if (!line.empty()) rule += line + std::string(kCRLF);
  return rule;
}

// Returns true, and sets VName to ADefault, when VName is empty or already equals the default; a
// custom class name returns false and stays as it is. For example, "" becomes "MenuContainer" and
// true, while "MyBar" gives false, so no default rule is written for it.
bool TakesDefault(std::string& VName, std::string_view ADefault) {
  if (!VName.empty() && VName != ADefault) return false;
  VName = ADefault;
  return true;
}

}  // namespace

// Every '&' is dropped, doubled ones included: "&&Save" gives "Save" and "Sa&ve" gives "Save".
std::string FixCaption(const std::string& AText) {
  std::string text;
  for (char c : AText)
    if (c != '&') text += c;
  return text;
}

// Strips any run of single or double quotes from both ends, keeps inner quotes, and wraps the rest
// in double quotes. For example, "'a'" gives "\"a\"", while "" and "''" both give "\"\"".
std::string DQuoteStr(const std::string& AText) {
  std::size_t first = 0;
  std::size_t last = AText.size();
  while (first < last && (AText[first] == '\'' || AText[first] == '"')) ++first;
  while (last > first && (AText[last - 1] == '\'' || AText[last - 1] == '"')) --last;
  return "\"" + AText.substr(first, last - first) + "\"";
}

// ---- TKVMenuStyle ---------------------------------------------------------------------------------------------------

TKVMenuStyle::TKVMenuStyle()
    : FMenuItemFont(std::make_unique<TKVFont>()),
      FSelectedMenuItemFont(std::make_unique<TKVFont>()),
      FDisabledMenuItemFont(std::make_unique<TKVFont>()) {
  FDisabledMenuItemFont->SetColor(kSilver);
}

// The fonts are copied with Assign into the destination's own font objects, then the orientation
// and the three class names are copied. A destination that is not a TKVMenuStyle goes to the
// inherited AssignTo.
void TKVMenuStyle::AssignTo(TPersistent* Dest) const {
  auto* style = ObjectAs<TKVMenuStyle>(Dest);
  if (style == nullptr) return inherited::AssignTo(Dest);
  style->FMenuItemFont->Assign(FMenuItemFont.get());
  style->FSelectedMenuItemFont->Assign(FSelectedMenuItemFont.get());
  style->FDisabledMenuItemFont->Assign(FDisabledMenuItemFont.get());
  style->Orientation = Orientation;
  style->Css = Css;
  style->SelectedMenuCss = SelectedMenuCss;
  style->DisabledMenuCss = DisabledMenuCss;
}

// ---- TKVMenu --------------------------------------------------------------------------------------------------------

TKVMenu::TKVDefaultSize TKVMenu::DefaultSize() const { return {kWidth, kHeight}; }

// The main style gets the bar colour and the submenu style is vertical, so the top level is laid
// out by the main style's orientation and every deeper level starts vertical.
void TKVMenu::InitControl() {
  inherited::InitControl();
  FMainMenuStyle = std::make_unique<TKVMainMenuStyle>();
  FMainMenuStyle->BGColor = kBarColor;
  FSubMenuStyle = std::make_unique<TKVMenuStyle>();
  FSubMenuStyle->Orientation = kvOVertical;
  set_SupportsPartial(false);
}

// Detaching first removes the free notification registered on the attached menu; the map is then
// emptied of its item pointers.
void TKVMenu::Dispose(bool Freeing) {
  SetAttachedMenu(nullptr);
  FItemMap.clear();
  inherited::Dispose(Freeing);
}

// The free notification moves from the old menu to the new one. The map is cleared because its
// pointers belong to the old menu's items.
void TKVMenu::SetAttachedMenu(TMainMenu* AValue) {
  if (AValue == FAttachedMenu) return;
  if (FAttachedMenu != nullptr) FAttachedMenu->RemoveFreeNotification(this);
  FAttachedMenu = AValue;
  if (FAttachedMenu != nullptr) FAttachedMenu->FreeNotification(this);
  FItemMap.clear();
  Invalidate();
}

// When the attached menu is freed, the pointer and the map are dropped, so no later render or
// Submit dereferences freed items.
void TKVMenu::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FAttachedMenu) {
    FAttachedMenu = nullptr;
    FItemMap.clear();
    Invalidate();
  }
}

// Setting itsNone also forces the automatic size to mnaNone. With SetMenuAutoSize this keeps the
// rule that an automatic size implies evenly spaced items.
void TKVMenu::SetItemSpacing(TKVSpaceItems AValue) {
  if (AValue == FItemSpacing) return;
  FItemSpacing = AValue;
  if (AValue == itsNone) FAutoSize = mnaNone;
  Invalidate();
}

// There is no equality check, so the control is always invalidated. Any size other than mnaNone
// forces evenly spaced items.
void TKVMenu::SetMenuAutoSize(TKVMenuAutoSize AValue) {
  FAutoSize = AValue;
  if (AValue != mnaNone) FItemSpacing = itsEvenlySpaced;
  Invalidate();
}

void TKVMenu::SetPadding(int AValue) {
  if (AValue == FPadding) return;
  FPadding = AValue;
  Invalidate();
}

void TKVMenu::SetTextOffset(int AValue) {
  if (AValue == FTextOffset) return;
  FTextOffset = AValue;
  Invalidate();
}

// Writes a default CSS rule for each of the eight class names that is still empty or already holds
// its default, and sets the name to that default so rendering uses it. A custom name gets no rule
// here.
void TKVMenu::AddRules(TKVCompContext* AContext) {
  const TKVBrowser browser = RenderBrowser(AContext);
  TKVMenuStyle& main = *FMainMenuStyle;
  TKVMenuStyle& sub = *FSubMenuStyle;
  // The rules sit 100 above the control's own z-index: a ZIndex of 5 gives "  z-index: 105;".
  const std::string z = "  z-index: " + std::to_string(get_ZIndex() + 100) + ";";
  const auto font = [browser](const TKVFont* AFont) { return AFont->FontToStringStyle(browser); };
  const auto barColor = [](TKVColor AColor) {
    return AColor == clNone ? std::string("background-color:#e0dfe3;") : ColorLine(AColor);
  };
  const auto subColor = [](TKVColor AColor) {
    return AColor == clNone ? std::string("  background-color:#FFFFFF;") : ColorLine(AColor);
  };
  std::string css = get_Css();
  if (TakesDefault(css, "MenuContainer"))
    AContext->AddStyle(Rule({".MenuContainer {", z, font(main.MenuItemFont()), barColor(main.ItemBGColor),
                             "  border: 1px solid " +
                                 (main.BorderColor == clNone ? std::string("#e0dfe3") : ColorToRGBString(main.BorderColor)) +
                                 ";",
                             "}"}));
  // After this, an empty Css reads "MenuContainer", which RenderLevel and RenderHTML then use as
  // the root table's class.
  set_Css(css);
  if (TakesDefault(main.SelectedMenuCss, "MenuSelectedItem"))
    AContext->AddStyle(Rule({".MenuSelectedItem {", z, font(main.SelectedMenuItemFont()),
                             main.SelectedItemBGColor == clNone ? std::string("  background-color:#b2b4bf;")
                                                                : ColorLine(main.SelectedItemBGColor),
                             "}"}));
  if (TakesDefault(main.Css, "MenuMainItem"))
    AContext->AddStyle(Rule({".MenuMainItem {", z, font(main.MenuItemFont()), barColor(main.ItemBGColor), "}"}));
  // A clNone disabled background gives an empty string, which Rule leaves out, so the rule has no
  // background line.
  if (TakesDefault(main.DisabledMenuCss, "MenuDisabledItem"))
    AContext->AddStyle(Rule({".MenuDisabledItem {", "  text-align: left;", z, font(main.DisabledMenuItemFont()),
                             main.DisabledItemBGColor == clNone ? std::string() : ColorLine(main.DisabledItemBGColor),
                             "}"}));
  // SubMenuCss is the menu's own field, and RenderLevel uses it as the class of every submenu
  // table.
  if (TakesDefault(SubMenuCss, "MenuSubContainer"))
    AContext->AddStyle(Rule({".MenuSubContainer {", z, subColor(sub.ItemBGColor), font(sub.MenuItemFont()),
                             "  border: 1px solid " +
                                 (sub.BorderColor == clNone ? std::string("#000000") : ColorToRGBString(sub.BorderColor)) +
                                 ";",
                             "}"}));
  if (TakesDefault(sub.SelectedMenuCss, "MenuSubSelectedItem"))
    AContext->AddStyle(Rule({".MenuSubSelectedItem {", z,
                             sub.SelectedItemBGColor == clNone ? std::string("  background-color:#b2b4bf;")
                                                               : ColorLine(sub.SelectedItemBGColor),
                             font(sub.SelectedMenuItemFont()), "}"}));
  if (TakesDefault(sub.Css, "MenuSubItem"))
    AContext->AddStyle(Rule({".MenuSubItem {", z, subColor(sub.ItemBGColor), font(sub.MenuItemFont()), "}"}));
  if (TakesDefault(sub.DisabledMenuCss, "MenuSubDisabledItem"))
    AContext->AddStyle(Rule({".MenuSubDisabledItem {", "  text-align: left;", z,
                             sub.DisabledItemBGColor == clNone ? std::string() : ColorLine(sub.DisabledItemBGColor),
                             font(sub.DisabledMenuItemFont()), "}"}));
}

// The id starts empty and is filled by ItemTable or RenderLevel. The returned index j is the
// number in that entry's "_submenuj" id.
int TKVMenu::AddToMap(TMenuItem* AItem) {
  FItemMap.emplace_back(std::string(), AItem);
  return static_cast<int>(FItemMap.size()) - 1;
}

// The table starts with no parameters; it records the menu and the item whose children RenderLevel
// will put into it.
TOwned<TKVHTMLTable> TKVHTMLTable::Create(TKVMenu* AMenu, TMenuItem* AMenuItem) {
  TOwned<TKVHTMLTable> table = MakeTag<TKVHTMLTable>("table", nullptr);
  table->FMenu = AMenu;
  table->FMenuItem = AMenuItem;
  return table;
}

// The result is empty when there is no attached menu, when its Images is not a TKVImageList, when
// ImageIndex is negative, or when extraction yields no file. Otherwise it is the cache URL (empty
// without a server controller) followed by the file.
std::string TKVMenu::IconLocation(const TMenuItem* AItem) const {
  auto* list = FAttachedMenu != nullptr ? ObjectAs<TKVImageList>(FAttachedMenu->Images) : nullptr;
  if (list == nullptr || AItem->ImageIndex < 0) return {};
  const std::string file = list->ExtractImageToCache(AItem->ImageIndex);
  if (file.empty()) return {};
  return (gServerController != nullptr ? gServerController->GetCacheURL() : std::string()) + file;
}

TOwned<TKVHTMLTag> TKVMenu::ItemTable(TMenuItem* AItem, int AIndex, const TKVMenuStyle& AStyle,
                                      TKVCompContext* AContext) {
  const std::string id = get_HTMLName() + "_submenu" + std::to_string(AIndex);
  TOwned<TKVHTMLTag> table = TKVHTMLTag::Create("table");
  table->AddStringParam("class", AItem->Enabled ? AStyle.Css : AStyle.DisabledMenuCss);
  table->AddIntegerParam("border", 0);
  table->AddStringParam("width", "100%");
  table->AddStringParam("height", "100%");
  table->AddIntegerParam("cellspacing", 0);
  table->AddIntegerParam("cellpadding", 0);
  // at() throws std::out_of_range for a cursor value past the 17 entries. An empty word adds no
  // style parameter.
  const std::string_view cursor = kCursorWords.at(static_cast<std::size_t>(get_WebCursor()));
  if (!cursor.empty()) table->AddStringParam("style", "cursor:" + std::string(cursor));
  table->AddStringParam("id", id);
  // The entry at AIndex must already exist, because AddToMap runs before ItemTable.
  FItemMap[static_cast<std::size_t>(AIndex)].first = id;
  TKVHTMLTag* tr = table->GetContents().AddTag("tr");
  const auto cell = [tr]() { return tr->GetContents().AddTag("td"); };
  const std::string caption = FixCaption(AItem->Caption);
  // A horizontal level shows only the caption, between two 16-pixel spacer cells; it has no icon
  // and no submenu arrow.
  if (AStyle.Orientation == kvOHorizontal) {
    TKVHTMLTag* left = cell();
    left->AddStringParam("width", "16px");
    left->Contents().AddText("&nbsp;");
    TKVHTMLTag* text = cell();
    text->Add("nowrap");
    text->Contents().AddText(caption);
    TKVHTMLTag* right = cell();
    right->AddStringParam("width", "16px");
    right->Contents().AddText("&nbsp;");
    return table;
  }
  // A vertical level has four cells: a 24-pixel icon cell, the caption, an 8-pixel gap, and a
  // 16-pixel cell that holds the arrow only when the item has children.
  TKVHTMLTag* picture = cell();
  picture->AddStringParam("width", "24px");
  picture->AddStringParam("align", "left");
  picture->AddStringParam("valign", "middle");
  if (const std::string location = IconLocation(AItem); !location.empty()) {
    TKVHTMLTag* image = picture->GetContents().AddTag("img");
    image->AddStringParam("src", EscapeHTMLQuotedAttribute(location));
    image->AddIntegerParam("border", 0);
  } else {
    picture->Contents().AddText("&nbsp;");
  }
  cell()->Contents().AddText(caption);
  TKVHTMLTag* gap = cell();
  gap->AddStringParam("width", "8px");
  gap->Contents().AddText("&nbsp;");
  TKVHTMLTag* arrow = cell();
  arrow->AddStringParam("width", "16px");
  if (AItem->Count() > 0) {
    TKVHTMLTag* image = arrow->GetContents().AddTag("img");
    const std::string base = AContext->WebApplication() != nullptr ? AContext->WebApplication()->GetInternalURLBase() : "";
    image->AddStringParam("src", base + std::string(kArrow));
  } else {
    arrow->Contents().AddText("&nbsp;");
  }
  return table;
}

// Fills ATable with the visible children of its item and returns their script. Each child that has
// children of its own gets a hidden table added to AResult, so every submenu table is a sibling of
// the root table, not nested in it. Its script is nested in the parent's with block and indented
// two spaces deeper per level.
std::string TKVMenu::RenderLevel(TKVHTMLTable* ATable, TKVCompContext* AContext, TKVHTMLTag* AResult, int ADepth,
                                 const TKVMenuStyle& AStyle) {
  TMenuItem* level = ATable->MenuItem();
  const std::string name = get_HTMLName();
  int k = 0;
  while (k < static_cast<int>(FItemMap.size()) && FItemMap[static_cast<std::size_t>(k)].second != level) ++k;
  // For example, "Menu1_submenu2_table".
  ATable->AddStringParam("id", name + "_submenu" + std::to_string(k) + "_table");
  FItemMap[static_cast<std::size_t>(k)].first = name + "_submenu" + std::to_string(k);
  // Only RenderHTML passes a TKVMainMenuStyle; each recursion passes a plain TKVMenuStyle, so only
  // the root table takes the menu's Css.
  const bool mainLevel = AStyle.Is<TKVMainMenuStyle>();
  ATable->AddStringParam("class", mainLevel ? get_Css() : SubMenuCss);
  ATable->AddIntegerParam("border", 0);
  ATable->AddIntegerParam("cellspacing", 0);
  ATable->AddIntegerParam("cellpadding", 0);
  ATable->AddStringParam("style", "position:absolute; visibility:hidden; display:none; z-index:" +
                                      std::to_string(get_ZIndex() + 100));
  const bool vertical = AStyle.Orientation == kvOVertical;
  TKVHTMLTag* sharedRow = nullptr;
  std::vector<std::pair<TMenuItem*, int>> shown;
  // Hidden children are skipped entirely. Separators become unmapped hr rows in vertical levels
  // and are dropped in horizontal ones.
  for (int i = 0; i < level->Count(); ++i) {
    TMenuItem* child = level->Items(i);
    if (!child->Visible) continue;
    if (child->IsLine()) {
      if (!vertical) continue;
      TKVHTMLTag* td = ATable->GetContents().AddTag("tr")->GetContents().AddTag("td");
      td->AddStringParam("class", AStyle.Css);
      td->GetContents().AddTag("hr");
      continue;
    }
    const int j = AddToMap(child);
    shown.emplace_back(child, j);
    // A vertical level puts each item in its own row; a horizontal level puts them all in one row,
    // created with the first item.
    TKVHTMLTag* row = vertical ? ATable->GetContents().AddTag("tr")
                               : (sharedRow != nullptr ? sharedRow : (sharedRow = ATable->GetContents().AddTag("tr")));
    row->GetContents().AddTag("td")->GetContents().AddTagAsObject(ItemTable(child, j, AStyle, AContext));
  }
  // Only on the top level with itsNone, a filler cell takes the remaining height or width, so the
  // items pack at the start.
  if (FAttachedMenu != nullptr && level == FAttachedMenu->Items() && FItemSpacing == itsNone) {
    if (vertical) {
      TKVHTMLTag* td = ATable->GetContents().AddTag("tr")->GetContents().AddTag("td");
      td->AddStringParam("height", "100%");
      td->Contents().AddText("&nbsp;");
    } else {
      if (sharedRow == nullptr) sharedRow = ATable->GetContents().AddTag("tr");
      TKVHTMLTag* td = sharedRow->GetContents().AddTag("td");
      td->AddStringParam("width", "100%");
      td->Contents().AddText("&nbsp;");
    }
  }
  const std::string indent(static_cast<std::size_t>(ADepth) * 2, ' ');
  std::string script;
  for (const auto& [child, j] : shown) {
    // Each shown item opens a with block on addMenuItem with its id and sets its selected class. A
    // submenu's script and its MenuOrientation go inside that block.
    script += indent + "with (addMenuItem(\"" + name + "_submenu" + std::to_string(j) + "\", id)) { " +
              std::string(kCRLF) + indent + "  SelectedItemStyle = \"" + AStyle.SelectedMenuCss + "\";" +
              std::string(kCRLF);
    if (child->Count() > 0) {
      TKVHTMLTable* table = AResult->GetContents().AddTagAsObject(TKVHTMLTable::Create(this, child));
      // Each submenu level renders with a fresh copy of the submenu style, whatever the depth.
      TKVMenuStyle sub;
      sub.Assign(FSubMenuStyle.get());
      script += RenderLevel(table, AContext, AResult, ADepth + 1, sub);
      script += indent + "  MenuOrientation = " + std::string(OrientationWord(sub.Orientation)) + ";" +
                std::string(kCRLF);
    }
    script += indent + "}" + std::string(kCRLF);
  }
  return script;
}

// Sizes are rendered only inside a layout-manager form. Nothing is rendered without an attached
// menu or when that menu has no items.
TOwned<TKVHTMLTag> TKVMenu::RenderHTML(TKVCompContext* AContext) {
  const TKVContainerContext* container = AContext->ContainerContext();
  set_RenderSize(container != nullptr && ObjectAs<TKVLayoutMgrForm>(container->LayoutMgr) != nullptr);
  if (FAttachedMenu == nullptr || FAttachedMenu->Items()->Count() == 0) return nullptr;
  const std::string name = get_HTMLName();
  AContext->AddScriptFile("/js/KVMenu.js");
  // Runs before the tables are built, so class names left empty already hold their defaults when
  // they are written out.
  AddRules(AContext);
  TOwned<TKVHTMLTag> result = TKVHTMLTag::Create("");
  TKVMainMenuStyle main;
  main.Assign(FMainMenuStyle.get());
  // The map is rebuilt on each render, so Submit matches ids from the page most recently rendered.
  FItemMap.clear();
  AddToMap(FAttachedMenu->Items());
  TKVHTMLTable* root = result->GetContents().AddTagAsObject(TKVHTMLTable::Create(this, FAttachedMenu->Items()));
  const std::string script = RenderLevel(root, AContext, result.get(), 0, main);
  // Replaces the id, class and style that RenderLevel set, so the root table is named after the
  // control itself.
  root->Params().SetValue("style", RenderStyle(AContext));
  root->Params().SetValue("id", name);
  root->Params().SetValue("class", get_Css());
  AContext->AddToJavaScriptOnce("var " + name + "_menu;");
  // The initialisation runs only when the page variable formed by the name followed by KVCL is
  // true. It sets the main level's selected class and orientation, then runs the item script.
  AContext->AddToInitProc("if (" + name + "KVCL){" + name + "_menu = initMenu(\"" + name + "\")" + std::string(kCRLF) +
                          "with (" + name + "_menu) {" + std::string(kCRLF) + "  SelectedItemStyle = \"" +
                          FMainMenuStyle->SelectedMenuCss + "\";" + std::string(kCRLF) + "  MenuOrientation = " +
                          std::string(OrientationWord(main.Orientation)) + ";" + std::string(kCRLF) + script + "}" +
                          std::string(kCRLF) + name + "_menu.ComboBoxHide = " + (ComboBoxHide ? "true" : "false") +
                          ";" + "}");
  const std::string base = AContext->WebApplication() != nullptr ? AContext->WebApplication()->GetInternalURLBase() : "";
  // The arrow image is cached under the name followed by "_arrow".
  AContext->CacheImage(name + "_arrow", base + std::string(kArrow));
  return result;
}

// A depth-first search that neither matches nor descends into a hidden or disabled child. AParent
// itself is never matched, so Reachable(root, root) is false.
bool TKVMenu::Reachable(const TMenuItem* AParent, const TMenuItem* AItem) const {
  for (int i = 0; i < AParent->Count(); ++i) {
    const TMenuItem* child = AParent->Items(i);
    if (!child->Visible || !child->Enabled) continue;
    if (child == AItem || Reachable(child, AItem)) return true;
  }
  return false;
}

void TKVMenu::Submit(const std::string& AParam) {
  TKVCustomControl::Submit(AParam);
  if (FAttachedMenu == nullptr) return;
  // Entry 0 is the root, whose id gets the "_submenu0" form in RenderLevel. The root is not
  // reachable from itself, so posting that id clicks nothing.
  for (const auto& [id, item] : FItemMap) {
    if (id != AParam) continue;
    // Found again from the menu itself: a post that names a disabled or hidden item, one under a disabled or hidden
    // branch, or one no longer on the menu, runs nothing.
    if (Reachable(FAttachedMenu->Items(), item) && item->Count() == 0) item->Click();
    return;
  }
}

}  // namespace korvella
