// The tab control and its pages.
#include "Lib/controls/KVCompTabControl.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Line separator that starts each statement appended to the generated script, so every statement
// begins on its own line.
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kScriptFile = "/js/tabcontrol.js";
// Suffix of the hidden field that posts the shown page's index; RenderHTML, GetInputControlNames
// and IsForThisControl all build the field name as HTML name plus this suffix.
constexpr std::string_view kInputSuffix = "_input";
// Appended to the HTML name to form the name under which the asynchronous page-change callback is
// registered.
constexpr std::string_view kAsyncCallBack = ".DoOnAsyncChange";
// The title strip's height, in the page and on the design surface; what a title takes on the design surface besides
// its text.
constexpr int kStripHeight = 20;
constexpr int kDesignTitlePadding = 7;
// Starts with ";" because it follows the colour value of the "background-color:" declaration in
// the style holders.
constexpr std::string_view kTabStyle = ";cursor: pointer; height: 20px; padding: 3px;";
constexpr TKVColor kTabControlColor{0xC0C0C0};
constexpr TKVColor kPageColor{0xFFFFFF};

// Wraps the text in double quotes to make a script string literal; the text is inserted unchanged.
std::string Quoted(std::string_view AText) { return "\"" + std::string(AText) + "\""; }

}  // namespace

// ---- TKVTabControl ------------------------------------------------------------------------------------------------------

void TKVTabControl::InitControl() {
  inherited::InitControl();
  // Active titles default to bold white on ActiveTabColor, inactive ones to black on
  // InactiveTabColor.
  FActiveTabFont->SetColor(TKVColor{0xFFFFFF});
  FActiveTabFont->SetStyle(TFontStyles{fsBold});
  FActiveTabFont->SetFontFamily("sans-serif");
  FInactiveTabFont->SetColor(TKVColor{0x000000});
  FInactiveTabFont->SetFontFamily("sans-serif");
  set_WebColor(kTabControlColor);
  set_Clip(false);
  BorderOptions()->SetStyle(cbsNone);
  BorderOptions()->SetNumericWidth(0);
  set_UseFrame(false);
}

void TKVTabControl::InitDesignTime() {
  inherited::InitDesignTime();
  set_Clip(false);
}

// Once the list is empty, any later pageRemoved call finds nothing to erase.
void TKVTabControl::Dispose(bool Freeing) {
  FPages.clear();
  inherited::Dispose(Freeing);
}

void TKVTabControl::SetActivePage(int AValue) {
  // Setting the same value again neither stores nor repaints.
  if (AValue == FActivePage) return;
  FActivePage = AValue;
  Invalidate();
}

void TKVTabControl::pageAdded(TKVTabPage* APage) {
  // A null page or one already listed is ignored, so each page appears at most once and pages keep
  // the order they joined in.
  if (APage != nullptr && std::find(FPages.begin(), FPages.end(), APage) == FPages.end()) FPages.push_back(APage);
}

// Removes every entry equal to APage; a page not in the list leaves it unchanged.
void TKVTabControl::pageRemoved(TKVTabPage* APage) { std::erase(FPages, APage); }

namespace {

bool TabOrderCompare(const TKVTabPage* A, const TKVTabPage* B) { return A->get_TabOrder() < B->get_TabOrder(); }

}  // namespace

// A stable sort keeps pages with equal tab orders in the order they joined.
void TKVTabControl::SortPages() { std::stable_sort(FPages.begin(), FPages.end(), TabOrderCompare); }

// Sorts a copy so that a const caller leaves FPages untouched.
std::vector<TKVTabPage*> TKVTabControl::SortedPages() const {
  std::vector<TKVTabPage*> pages = FPages;
  std::stable_sort(pages.begin(), pages.end(), TabOrderCompare);
  return pages;
}

bool TKVTabControl::CMDesignHitTest(const TWMMouse& AMessage) {
  // Only a left-button press with Y from 0 to 20 inclusive is a title click; anything else goes to
  // the designer.
  if (!AMessage.Keys.Contains(mkLButton) || AMessage.Pos.Y < 0 || AMessage.Pos.Y > kStripHeight) return false;
  const TKVPaintHandler* painter = PaintHandler();
  if (painter == nullptr) return false;
  // Sorting first makes the x positions below follow tab order, the order in which the header says
  // the titles are laid out.
  SortPages();
  // Titles are laid out side by side from x = 1. For example, titles 40 and 60 pixels wide become
  // 47 and 67 pixels; they cover x 1–47 and 48–114, so a click at x = 50 picks the second page.
  int x = 1;
  for (std::size_t i = 0; i < FPages.size(); ++i) {
    const std::optional<int> title = painter->TextWidth(FPages[i]->GetTitle());
    // When a title's width cannot be measured, the click is left to the designer.
    if (!title) return false;
    const int width = *title + kDesignTitlePadding;
    if (AMessage.Pos.X >= x && AMessage.Pos.X < x + width) {
      // The position passed is the page's index in the full sorted list, hidden pages included.
      SetActivePage(static_cast<int>(i));
      FPages[i]->BringToFront();
      // Repaints even when SetActivePage found the same value, so BringToFront is shown.
      Invalidate();
      return true;
    }
    x += width;
  }
  return false;
}

std::vector<TKVTabPage*> TKVTabControl::VisiblePages() const {
  std::vector<TKVTabPage*> pages = SortedPages();
  // Invisible pages are dropped after sorting, which gives the numbering the browser and SetValue
  // use.
  std::erase_if(pages, [](const TKVTabPage* APage) { return !APage->Visible(); });
  return pages;
}

int TKVTabControl::ActiveIndex() const {
  // For example, with visible tab orders [0, 2] and FActivePage 2, the result is 1; when no
  // visible page has that tab order, the result is 0.
  const std::vector<TKVTabPage*> pages = VisiblePages();
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i]->get_TabOrder() == FActivePage) return static_cast<int>(i);
  return 0;
}

TOwned<TKVMarkupLanguageTag> TKVTabControl::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return RenderHTML(AContext);
}

TOwned<TKVHTMLTag> TKVTabControl::RenderHTML(TKVCompContext* AContext) {
  SortPages();
  TOwned<TKVHTMLTag> tag = inherited::RenderHTML(AContext);
  // An empty tag from the inherited rendering is returned without the strip or script.
  if (!tag) return tag;
  const std::string name = get_HTMLName();
  const std::string variable = "TABCONTROL_" + name;
  // Script file, declarations and init call are registered only when the page context is a
  // TKVPageContext40.
  auto* page = AContext != nullptr ? ObjectAs<TKVPageContext40>(AContext->PageContext()) : nullptr;
  const TKVBrowser browser = AContext != nullptr ? AContext->Browser() : brIE;
  if (page != nullptr) {
    page->AddScriptFile(std::string(kScriptFile));
    // Declares the global variable once per page, however often the control renders.
    page->AddToJavaScriptOnce(std::string(kCRLF) + "var " + variable + "=null;");
  }
  std::string script = variable + "= new JSTabControl( document.getElementById( " + Quoted(name) + " ) );";
  // The browser submits the form on a page change only when an OnChange handler is assigned.
  if (OnChange) script += std::string(kCRLF) + variable + ".SubmitOnChange = true;";
  if (OnAsyncChange) {
    // Routes the browser's asynchronous change to DoOnAsyncChange through the form session; the
    // SubmitOnAsync flag below is set whether or not a session was found.
    if (IKVFormSession* session = FormSession(AContext != nullptr ? AContext->WebApplication() : nullptr))
      session->RegisterCallBack(name + std::string(kAsyncCallBack),
                                [this](TStringList& AParams) { DoOnAsyncChange(AParams); }, this);
    script += std::string(kCRLF) + variable + ".SubmitOnAsync = true;";
  }
  const int activeIndex = ActiveIndex();

  TKVHTMLTag* strip = tag->GetContents().AddTag("div");
  strip->AddStringParam("style", "z-index:1;white-space:nowrap;overflow:hidden;height:" + std::to_string(kStripHeight) +
                                     ";margin-top: 0;");
  // AIndex is the parameter of the init function built below, so the shown page is chosen at page
  // start-up.
  script += std::string(kCRLF) + variable + ".selectedIndex = AIndex;";
  // Adds a hidden input whose id is STYLEHOLDER_ + name + suffix and whose style holds the title
  // font, background colour and kTabStyle.
  const auto addHolder = [&](std::string_view ASuffix, const TKVFont& AFont, TKVColor AColor) {
    TKVHTMLTag* holder = strip->GetContents().AddTag("INPUT");
    holder->AddStringParam("type", "hidden");
    holder->AddStringParam("id", "STYLEHOLDER_" + name + std::string(ASuffix));
    holder->AddStringParam("style", AFont.FontToStringStyle(browser) + "background-color:" + ColorToRGBString(AColor) +
                                        std::string(kTabStyle));
  };
  addHolder("_ACTIVE", *FActiveTabFont, ActiveTabColor);
  addHolder("_INACTIVE", *FInactiveTabFont, InactiveTabColor);
  // Titles and addTabPage calls follow the visible pages in tab order, so the browser's indexes
  // match ActiveIndex and SetValue.
  for (TKVTabPage* tabPage : VisiblePages()) {
    const std::string pageName = tabPage->get_HTMLName();
    TKVHTMLTag* title = strip->GetContents().AddTag("span");
    title->AddStringParam("id", "PAGETITLE_" + pageName);
    title->AddStringParam("style", "margin-top: 0;");
    // Titles are markup: the application decides what a title shows.
    title->Contents().AddText(tabPage->GetTitle());
    script += std::string(kCRLF) + variable + ".addTabPage(document.getElementById( " + Quoted(pageName) + " )," +
              Quoted("PAGETITLE_" + pageName) + ");";
  }
  // The whole script runs only when the expression name + "KVCL" is truthy in the browser.
  script = "if (" + name + "KVCL){" + script + "}";
  if (page != nullptr) {
    page->AddToJavaScriptOnce("function init_" + name + "(AIndex) {" + std::string(kCRLF) + script +
                              std::string(kCRLF) + "}");
    // For example, a control Tab1 whose second visible page is shown gets the call init_Tab1(1);.
    page->AddToInitProc("init_" + name + "(" + IntToStr(activeIndex) + ");");
  }
  // The hidden input carries the shown page's index and is posted back to SetValue under name +
  // "_input".
  TKVHTMLTag* form = tag->GetContents().AddTag("FORM");
  form->AddStringParam("onSubmit", "return FormDefaultSubmit();");
  TKVHTMLTag* input = form->GetContents().AddTag("INPUT");
  input->AddStringParam("TYPE", "HIDDEN");
  input->AddStringParam("NAME", name + std::string(kInputSuffix));
  input->AddStringParam("ID", name + std::string(kInputSuffix));
  input->AddStringParam("value", IntToStr(activeIndex));
  return tag;
}

void TKVTabControl::GetInputControlNames(TStrings* ANames) {
  if (ANames == nullptr) return;
  // The list is replaced, not extended: the control has exactly one input name.
  ANames->Clear();
  ANames->Add(get_HTMLName() + std::string(kInputSuffix));
}

bool TKVTabControl::IsForThisControl(const std::string& AName) {
  // Matches the posted field name regardless of case.
  return SameText(AName, get_HTMLName() + std::string(kInputSuffix));
}

void TKVTabControl::SetValue(const std::string& AValue) {
  // The parent is notified before the value is parsed, so it hears of the value even when parsing
  // then throws.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent()); parent != nullptr && RequiresUpdateNotification(Parent()))
    parent->NotifyUpdate(this, AValue);
  // Raises for text that is not an integer, before the page is changed.
  const int index = StrToInt(AValue);
  const std::vector<TKVTabPage*> pages = VisiblePages();
  if (index < 0 || index >= static_cast<int>(pages.size()))
    throw EListError(Format("List index out of bounds (%d)", index));
  // Stores the page's TabOrder, not the position. For example, "1" with visible tab orders [0, 2]
  // sets ActivePage to 2.
  SetActivePage(pages[static_cast<std::size_t>(index)]->get_TabOrder());
}

void TKVTabControl::Submit(const std::string& AParam) {
  // Stored before OnChange fires, so the handler can read it through GetSubmitParam.
  FSubmitParam = AParam;
  if (OnChange) OnChange(this);
}

TKVSubmitProc TKVTabControl::getSubmitProc() {
  // The returned procedure holds this control and calls Submit on it.
  return [this](const std::string& AParam) { Submit(AParam); };
}

void TKVTabControl::DoOnAsyncChange(TStringList& AParams) {
  // Without a handler, the request changes no page at all.
  if (!OnAsyncChange) return;
  int index = -1;
  // A missing or non-integer "page" becomes -1, which changes no page, but the handler still
  // fires.
  if (!TryStrToInt(AParams.Values("page"), index)) index = -1;
  const std::vector<TKVTabPage*> pages = VisiblePages();
  if (index >= 0 && index < static_cast<int>(pages.size()))
    SetActivePage(pages[static_cast<std::size_t>(index)]->get_TabOrder());
  OnAsyncChange(this, &AParams);
}

// ---- TKVTabPage ---------------------------------------------------------------------------------------------------------

void TKVTabPage::InitControl() {
  inherited::InitControl();
  set_WebColor(kPageColor);
  set_Clip(false);
  BorderOptions()->SetStyle(cbsNone);
  BorderOptions()->SetNumericWidth(0);
  set_UseFrame(false);
  // Anchored on all four sides, the page resizes with the tab control.
  SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
}

void TKVTabPage::InitDesignTime() {
  inherited::InitDesignTime();
  set_Clip(false);
}

void TKVTabPage::Dispose(bool Freeing) {
  // Leaves the parent control's page list before being torn down.
  if (auto* control = ObjectAs<TKVTabControl>(Parent())) control->pageRemoved(this);
  inherited::Dispose(Freeing);
}

void TKVTabPage::SetTitle(const std::string& AValue) {
  if (AValue == FTitle) return;
  FTitle = AValue;
  Invalidate();
}

void TKVTabPage::Invalidate() {
  // The tab control repaints too, because its title strip shows this page's title.
  if (auto* control = ObjectAs<TKVTabControl>(Parent())) control->Invalidate();
  inherited::Invalidate();
}

void TKVTabPage::ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  inherited::ParentChanging(AOldParent, ANewParent);
  // Checked after the inherited step; a null new parent is allowed and only detaches the page.
  if (ANewParent != nullptr && ObjectAs<TKVTabControl>(ANewParent) == nullptr)
    throw EInvalidCast("Invalid class typecast");
  // Moving a page within the same control removes it and appends it again, placing it last in join
  // order.
  if (auto* old = ObjectAs<TKVTabControl>(AOldParent)) old->pageRemoved(this);
  if (auto* control = ObjectAs<TKVTabControl>(ANewParent)) control->pageAdded(this);
}

std::string TKVTabPage::RenderStyle(TKVCompContext* /*AContext*/) {
  // Absolute position from Left and Top, with z-index 2 so the page sits above the title strip at
  // z-index 1.
  return "z-index:2; width:" + IntToStr(get_HTMLWidth()) + "px;height:" + IntToStr(get_HTMLHeight()) +
         "px;position: absolute;left:" + IntToStr(Left()) + "px;top:" + IntToStr(Top()) +
         "px;background-color:" + ColorToRGBString(get_WebColor()) + ";";
}

}  // namespace korvella
