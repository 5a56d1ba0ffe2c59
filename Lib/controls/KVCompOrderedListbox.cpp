// The ordered list box (see KVCompOrderedListbox.h).
#include "Lib/controls/KVCompOrderedListbox.h"

#include <vector>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVServer.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Both registered as a built-in file and added to each page that renders the control, so the two
// uses share this one path.
constexpr std::string_view kScriptFile = "/js/KVOrderedListbox.js";
// Pixels per visible line: a height of 100 gives SIZE 6.
constexpr int kLineHeight = 16;
// Pixels taken from the list's width beside the buttons.
constexpr int kSelectRoom = 16;
// A posted value looks like "3;*1;2": entries separated by ";", a selected one prefixed with "*".
constexpr char kSelectedMark = '*';
constexpr char kSeparator = ';';

std::string Quoted(std::string_view AText) { return EscapeHTMLQuotedAttribute(AText); }

}  // namespace

void RegisterOrderedListboxFiles() { TKVServer::AddInternalFile("KV_JS_KVORDEREDLISTBOX", std::string(kScriptFile)); }

void TKVOrderedListbox::InitControl() {
  inherited::InitControl();
  // The control needs the form so that its hidden field is posted.
  FNeedsFormTag = true;
  FItemIndex = 0;
  FMultiSelect = false;
  FFocusable = true;
}

// Split at the first "=": "Red=1" shows "Red"; "a=b=c" shows "a" and posts "b=c"; "Red" alone is
// both.
std::string TKVOrderedListbox::EntryText(int AIndex) const {
  const std::string& line = FItems->StringRef(AIndex);
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? line : line.substr(0, equals);
}

std::string TKVOrderedListbox::EntryValue(int AIndex) const {
  const std::string& line = FItems->StringRef(AIndex);
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? line : line.substr(equals + 1);
}

void TKVOrderedListbox::SetItemIndex(int AValue) {
  // While loading, Items may not be filled yet, so the index is stored without checks.
  if (ComponentState().Contains(csLoading)) {
    FItemIndex = AValue;
    return;
  }
  // -1 is accepted and means no entry is chosen.
  if (AValue < -1 || AValue >= FItems->Count() || AValue == FItemIndex) return;
  FItemIndex = AValue;
  set_DoRefreshControl(true);
  Invalidate();
}

bool TKVOrderedListbox::GetSelected(int AIndex) const {
  if (!FMultiSelect) return AIndex == FItemIndex;
  // Entries are looked up by their whole line, so two identical lines are selected or unselected
  // together.
  return AIndex >= 0 && AIndex < FItems->Count() && FSelection->IndexOf(FItems->StringRef(AIndex)) >= 0;
}

void TKVOrderedListbox::SetSelected(int AIndex, bool AValue) {
  if (AIndex < 0 || AIndex >= FItems->Count()) return;
  const std::string& line = FItems->StringRef(AIndex);
  const int at = FSelection->IndexOf(line);
  // Adds a line only once and removes only the found occurrence; the control is invalidated even
  // when nothing changed.
  if (AValue && at < 0) FSelection->Add(line);
  if (!AValue && at >= 0) FSelection->Delete(at);
  Invalidate();
}

void TKVOrderedListbox::ResetSelection() {
  FSelection->Clear();
  FItemIndex = -1;
}

void TKVOrderedListbox::Submit(const std::string& AParam) { inherited::Submit(AParam); }

void TKVOrderedListbox::GetInputControlNames(TStrings* ANames) { ANames->Add(get_HTMLName() + "_VALUE"); }

bool TKVOrderedListbox::IsForThisControl(const std::string& AName) { return AName == get_HTMLName() + "_VALUE"; }

void TKVOrderedListbox::SetValue(const std::string& AValue) {
  if (AValue.empty()) return;
  // The parent is told of the update with the raw posted text before Items change.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  ResetSelection();
  // One flag per entry: each entry is matched at most once, so a repeated value matches successive
  // entries with that value.
  std::vector<bool> used(static_cast<std::size_t>(FItems->Count()), false);
  TStringList ordered;
  std::string_view rest = AValue;
  while (!rest.empty()) {
    const std::size_t end = rest.find(kSeparator);
    std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // An empty piece (from ";;" or a leading ";") ends the parsing; the unmatched entries are then
    // appended below.
    if (piece.empty()) break;
    const bool marked = piece.front() == kSelectedMark;
    if (marked) piece.remove_prefix(1);
    for (int i = 0; i < FItems->Count(); ++i) {
      // A value that matches no unused entry is ignored.
      if (used[static_cast<std::size_t>(i)] || EntryValue(i) != piece) continue;
      used[static_cast<std::size_t>(i)] = true;
      const int at = ordered.Add(FItems->StringRef(i));
      if (marked && FMultiSelect) FSelection->Add(FItems->StringRef(i));
      // The index in the new order. For Items "Red=1","Green=2","Blue=3" and the post "3;*1", the
      // order becomes Blue, Red, Green and ItemIndex becomes 1.
      if (marked && !FMultiSelect) FItemIndex = at;
      break;
    }
  }
  // Entries the post left out stay, after the posted ones, in their order.
  for (int i = 0; i < FItems->Count(); ++i)
    if (!used[static_cast<std::size_t>(i)]) ordered.Add(FItems->StringRef(i));
  // The selection holds line texts, not indexes, so it stays valid across the reorder.
  FItems->Assign(&ordered);
  Invalidate();
}

std::string TKVOrderedListbox::ButtonStyle(TKVBrowser ABrowser, int AWidth) const {
  const std::string width = "width:" + IntToStr(AWidth);
  // With a CSS class the class supplies the font and only the width is written: a width of 50
  // gives "width:50".
  return get_Css().empty() ? FButtonsFont->FontToStringStyle(ABrowser) + width : width;
}

TOwned<TKVHTMLTag> TKVOrderedListbox::RenderHTML(TKVCompContext* AContext) {
  const std::string n = get_HTMLName();
  const std::string up = n + "up";
  const std::string down = n + "down";
  const std::string list = n + "list";
  const std::string value = n + "_VALUE";
  const TKVBrowser browser = RenderBrowser(AContext);
  // 0 means a third of the width: 300 gives buttons 100 wide.
  const int buttonWidth = ButtonWidth != 0 ? ButtonWidth : Width() / 3;
  const std::string css = get_Css();
  // Without a context the script file is not added to the page.
  if (AContext != nullptr) AContext->AddScriptFile(std::string(kScriptFile));

  TOwned<TKVHTMLTag> table = TKVHTMLTag::Create("TABLE");
  table->AddStringParam("ID", n);
  if (!Caption.empty()) {
    const std::string attribute = !css.empty() ? "CLASS = \"" + Quoted(css) + "\""
                                               : "STYLE = \"" + Quoted(FCaptionFont->FontToStringStyle(browser)) + "\"";
    table->GetContents().AddText("<TR><TD COLSPAN=2><CAPTION " + attribute + ">" + Caption + "</CAPTION></TD></TR>");
  }
  // Row one holds the list cell, spanning both rows, and the up button; row two holds only the
  // down button.
  TKVHTMLTag* first = table->GetContents().AddTag("TR");
  TKVHTMLTag* listCell = first->GetContents().AddTag("TD");
  listCell->AddStringParam("ROWSPAN", "2");
  listCell->AddStringParam("VALIGN", "MIDDLE");
  listCell->AddStringParam("ALIGN", "CENTER");
  TKVHTMLTag* select = listCell->GetContents().AddTag("SELECT");
  if (FMultiSelect) select->Add("MULTIPLE");
  select->AddIntegerParam("SIZE", Height() / kLineHeight);
  // Width 300 with ButtonWidth 0 gives 200 - 16 = 184; with ButtonWidth 80 it gives 300 - 80 - 16
  // = 204.
  const int listWidth = ButtonWidth != 0 ? Width() - ButtonWidth - kSelectRoom : (Width() * 2) / 3 - kSelectRoom;
  const std::string widthStyle = "width:" + IntToStr(listWidth) + ";";
  if (!css.empty()) {
    select->AddStringParam("STYLE", widthStyle);
    select->AddStringParam("CLASS", Quoted(css));
  } else {
    select->AddStringParam("STYLE", Quoted(FItemsFont->FontToStringStyle(browser) + widthStyle));
  }
  select->AddStringParam("ID", list);
  // The script receives the ids of both buttons and of the hidden field on every change of
  // selection.
  select->AddStringParam("OnChange", "DoOrderedListClick(this, '" + up + "', '" + down + "', '" + value + "')");
  for (int i = 0; i < FItems->Count(); ++i) {
    TKVHTMLTag* option = select->GetContents().AddTag("OPTION");
    option->AddStringParam("VALUE", Quoted(EntryValue(i)));
    if (GetSelected(i)) option->Add("SELECTED");
    // The shown text is converted to HTML, while the value attribute is escaped for its quotes.
    option->GetContents().AddText(TextToHTML(EntryText(i), false, false));
  }
  const auto addButton = [&](TKVHTMLTag* ACell, const std::string& AId, const std::string& ACaption, int ADirection,
                             bool ADisabled) {
    TKVHTMLTag* button = ACell->GetContents().AddTag("INPUT");
    button->AddStringParam("ID", AId);
    button->AddStringParam("TYPE", "BUTTON");
    button->AddStringParam("VALUE", Quoted(ACaption));
    if (ADisabled) button->AddStringParam("DISABLED", "true");
    button->AddStringParam("STYLE", Quoted(ButtonStyle(browser, buttonWidth)));
    if (!css.empty()) button->AddStringParam("CLASS", Quoted(css));
    button->AddStringParam("onclick", "MoveOrderedListItem(" + IntToStr(ADirection) + ", '" + list + "', '" + up +
                                          "', '" + down + "', '" + value + "')");
  };
  TKVHTMLTag* upCell = first->GetContents().AddTag("TD");
  upCell->AddStringParam("VALIGN", "BOTTOM");
  upCell->AddStringParam("ALIGN", "CENTER");
  // The up button starts disabled and the down one enabled; direction 1 moves up and -1 moves
  // down.
  addButton(upCell, up, MoveUpCaption, 1, true);
  TKVHTMLTag* downCell = table->GetContents().AddTag("TR")->GetContents().AddTag("TD");
  downCell->AddStringParam("VALIGN", "TOP");
  downCell->AddStringParam("ALIGN", "CENTER");
  addButton(downCell, down, MoveDownCaption, -1, false);
  // The field has no value until the script fills it; an empty post leaves Items unchanged,
  // because SetValue returns at once.
  TKVHTMLTag* field = table->GetContents().AddTag("INPUT");
  field->AddStringParam("TYPE", "HIDDEN");
  field->AddStringParam("NAME", value);
  return table;
}

}  // namespace korvella
