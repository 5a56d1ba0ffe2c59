// The painters of the framework controls.
#include "design/KVDsnPaintHandlers.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVRegion.h"
#include "design/KVDsnResources.h"
#include "platform/controls/Controls.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Caption of the button the File painter draws on the right.
constexpr const char* kBrowseCaption = "Browse...";

// Text alignments of the framework's alignment settings.
bool IsRight(const std::string& AAlignment) { return AAlignment == "taRightJustify"; }
// Any other value, including the empty text of a missing property, means left alignment.
bool IsCentre(const std::string& AAlignment) { return AAlignment == "taCenter"; }

}  // namespace

// ---- RadioGroup -------------------------------------------------------------------------------------------------------

void TKVPaintHandlerRadioGroup::Paint() {
  TCanvas* c = Canvas();
  TStrings* items = StringsProp("Items");
  // Without a canvas, without Items or with an empty list, only the silver outline is drawn.
  if (c == nullptr || items == nullptr || items->Count() == 0) return DrawOutline(kDsnSilver);
  SetTransparent();
  SetCanvasFont(FontProp());
  // Spacing comes from the first item alone: rows are at least 14 pixels apart (12 plus 2), and
  // columns add 18 pixels for the button and gap.
  const int rowHeight = std::max(c->TextHeight(items->Get(0)), 12) + 2;
  const int columnWidth = c->TextWidth(items->Get(0)) + 18;
  const bool horizontal = EnumProp("Layout") == "glHorizontal";
  // A missing ItemIndex reads as -1, so no button is checked.
  const std::int64_t itemIndex = OrdProp("ItemIndex", -1);
  int x = 0, y = 0;
  for (int i = 0; i < items->Count(); ++i) {
    DrawResource(i == itemIndex ? "RadioButtonChecked" : "RadioButtonUnchecked", x, y);
    c->Brush.Style = bsClear;
    // The text starts 14 pixels right of its button; the following ternary advances x by
    // columnWidth for glHorizontal and y by rowHeight otherwise.
    c->TextOut(x + 14, y, items->Get(i));
    (horizontal ? x : y) += horizontal ? columnWidth : rowHeight;
  }
}

// ---- Rectangle -------------------------------------------------------------------------------------------------------

void TKVPaintHandlerRectangle::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  const auto* border = ObjectAs<TKVBorderOptions>(ObjProp("BorderOptions"));
  // A missing Color reads as clNone, so hasColor is false.
  const bool hasColor = !IsNoColor(TKVColor(static_cast<std::int32_t>(OrdProp("Color", clNone))));
  int b = 0;
  // A border counts only with a width of at least 1 and a real colour; otherwise the area is
  // filled with Color, or merely outlined when there is no Color.
  if (border == nullptr || border->GetWidth() < 1 || IsNoColor(border->GetColor())) {
    if (!hasColor) {
      DrawOutline(kDsnSilver);
    } else {
      c->Brush = {ColorProp("Color", clWhite), bsSolid};
      c->FillRect({0, 0, w, h});
    }
  } else {
    // The whole area takes the border colour and the part b pixels in from each edge takes Color,
    // leaving a frame b pixels wide.
    b = border->GetWidth();
    c->Brush = {DsnRGB(border->GetColor()), bsSolid};
    c->FillRect({0, 0, w, h});
    c->Brush.Color = ColorProp("Color", clWhite);
    c->FillRect({b, b, w - b, h - b});
  }
  SetCanvasFont(FontProp());
  const std::string text = StrProp("Text");
  const int tw = c->TextWidth(text), th = c->TextHeight(text);
  const std::string alignment = EnumProp("Alignment"), valign = EnumProp("VAlign");
  // With w 100, b 2 and text width 40: right gives 58, centre 29, left 3.
  const int x = IsRight(alignment) ? w - b - tw : IsCentre(alignment) ? (w - b - tw) / 2 : b + 1;
  // Any VAlign other than vaMiddle or vaBottom, missing included, puts the text at the top, just
  // inside the border.
  const int y = valign == "vaMiddle" ? (h - th) / 2 : valign == "vaBottom" ? h - b - th : b + 1;
  c->Brush.Style = bsClear;
  c->TextOut(x, y, text);
}

// ---- Label -----------------------------------------------------------------------------------------------------------

void TKVPaintHandlerLabel::Paint() {
  TCanvas* c = Canvas();
  auto* control = ObjectAs<TControl>(Control());
  if (c == nullptr || control == nullptr) return;
  const int w0 = W(), h = H();
  // clInvalid as fallback marks a missing or no-colour background, which leaves the label
  // transparent.
  const TColor background = ColorProp("BGColor", clInvalid);
  if (background != clInvalid) {
    c->Brush = {background, bsSolid};
    c->FillRect({0, 0, w0, h});
  } else {
    c->Brush.Style = bsClear;
  }
  SetCanvasFont(FontProp());
  const std::string caption = ControlText("Caption");
  const int tw = c->TextWidth(caption), th = c->TextHeight(caption);
  // Aligned labels keep the size their alignment gives them and are never auto-sized here.
  const bool aligned = control->Align() != alNone;
  const bool autoSize = BoolProp("AutoSize");
  const std::string alignment = EnumProp("Alignment");
  const bool left = !IsRight(alignment) && !IsCentre(alignment);
  int w = w0;
  // With AutoSize and no Align, the width shrinks to the text: left-aligned text gets 10% extra,
  // so 80 becomes 88; other alignments get the exact width.
  if (!aligned && autoSize) w = left ? static_cast<int>(tw * 1.1) : tw;
  const int x = IsRight(alignment) ? w - tw : IsCentre(alignment) ? w / 2 - tw / 2 : 0;
  c->Brush.Style = bsClear;
  c->TextRect({x, 0, w, th}, x, 0, caption);
  // The control itself is resized to the measured width and text height, so later paints see the
  // new size.
  if (!aligned && autoSize) {
    control->SetWidth(w);
    control->SetHeight(th);
  }
}

// ---- Button ----------------------------------------------------------------------------------------------------------

void TKVPaintHandlerButton::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  // The face stops one pixel short of the right and bottom edges; its inner area is then filled
  // with Color.
  const TRect inner = DrawButton({0, 0, W() - 1, H() - 1}, 1, false, false);
  c->Brush = {ColorProp("Color", clWhite), bsSolid};
  c->FillRect(inner);
  SetCanvasFont(FontProp());
  const std::string caption = StrProp("Caption");
  // Centred within the inner area's size, clamped to 0 when the caption is wider or taller than
  // that area.
  const int x = std::max(0, (inner.Width() - c->TextWidth(caption)) / 2);
  const int y = std::max(0, (inner.Height() - c->TextHeight(caption)) / 2);
  c->Brush.Style = bsClear;
  c->TextRect(inner, x, y, caption);
}

// ---- Edit ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerEdit::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  SetCanvasFont(FontProp());
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  c->Pen = {clBlack, 1, psSolid, pmCopy};
  // A black frame over the whole control, then a silver box two pixels smaller for the sunken
  // look.
  c->Rectangle(0, 0, w, h);
  Draw3DBox({0, 0, w - 2, h - 2}, 1, {ssRight, ssBottom}, kDsnSilver);
  const std::string text = ControlText("Text");
  const int tw = c->TextWidth(text);
  const std::string alignment = EnumProp("Alignment");
  // Text is inset 2 pixels: with w 100 and width 40, right gives 58 and centre 32.
  const int x = IsRight(alignment) ? w - tw - 2 : IsCentre(alignment) ? w / 2 - tw / 2 + 2 : 2;
  c->Brush.Style = bsClear;
  // The clip ends at the text's end or 2 pixels before the right edge, whichever comes first.
  c->TextRect({x, 2, std::min(w - 2, x + tw), h - 2}, x, 2, text);
}

// ---- CheckBox --------------------------------------------------------------------------------------------------------

void TKVPaintHandlerCheckBox::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  // The check square fills the top-left 14x14 pixels, with the white inside from 3 to 13.
  Draw3DBox({1, 1, 14, 14}, 1, {ssRight, ssBottom}, kDsnSilver);
  c->Brush = {clWhite, bsSolid};
  c->Pen = {clWhite, 1, psSolid, pmCopy};
  c->Rectangle(3, 3, 13, 13);
  SetCanvasFont(FontProp());
  c->Brush.Style = bsClear;
  // The caption starts 20 pixels in, clear of the square.
  c->TextRect({20, 2, W() - 1, H() - 2}, 20, 2, StrProp("Caption"));
  // An unchecked box stops here; a checked one gets a black tick polygon inside the white square.
  if (!BoolProp("Checked")) return;
  c->Pen = {clBlack, 1, psSolid, pmCopy};
  c->Brush = {clBlack, bsSolid};
  c->Polygon({{5, 7}, {5, 9}, {7, 11}, {11, 7}, {11, 5}, {7, 9}, {5, 7}});
}

// ---- ComboBox --------------------------------------------------------------------------------------------------------

void TKVPaintHandlerComboBox::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  Draw3DBox();
  SetCanvasFont(FontProp());
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  TStrings* items = StringsProp("Items");
  const std::int64_t index = OrdProp("ItemIndex", -1);
  // Only an ItemIndex inside the item range shows text; otherwise the text area is blanked in the
  // background colour.
  if (items != nullptr && index >= 0 && index < items->Count()) {
    const int i = static_cast<int>(index);
    std::string text = items->Get(i);
    // With ItemsHaveValues the value shown is taken from the first item with the same name as the
    // selected one, or from the selected item when its name is not found.
    if (BoolProp("ItemsHaveValues")) {
      const int first = items->IndexOfName(items->Names(i));
      text = items->ValueFromIndex(first >= 0 ? first : i);
    }
    c->TextRect({2, 2, w - 18, h - 2}, 2, 2, text);
  } else {
    // The pen takes the brush colour so the blank rectangle shows no edge.
    c->Pen = {c->Brush.Color, 1, psSolid, pmCopy};
    c->Rectangle(2, 2, w - 18, h - 2);
  }
  // The drop-down button fills the bottom-right 15x16 pixels, with a down arrow inside its bevel.
  DrawArrow(DrawButton({w - 17, h - 18, w - 2, h - 2}, 1, false, false), adDown);
}

// ---- ListBox ---------------------------------------------------------------------------------------------------------

void TKVPaintHandlerListBox::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  const TColor background = ColorProp("BGColor", clWhite);
  c->Brush = {background, bsSolid};
  c->FillRect({0, 0, w, h});
  TStrings* items = StringsProp("Items");
  const auto* listbox = ObjectAs<TKVCustomListbox>(Control());
  const bool multi = BoolProp("MultiSelect");
  const bool values = BoolProp("ItemsHaveValues");
  const std::int64_t index = OrdProp("ItemIndex", -1);
  int y = 1;
  // Rows stop once they reach 2 pixels above the bottom edge, and the last row is clipped there.
  for (int i = 0; items != nullptr && i < items->Count() && y < h - 2; ++i) {
    // The font is set again for each row because a selected row turns its colour white.
    SetCanvasFont(FontProp());
    // With ItemsHaveValues only the name part of each name=value item is shown.
    std::string text = values ? items->Names(i) : items->Get(i);
    if (text.empty()) text = " ";
    const int next = std::min(y + c->TextHeight(text), h - 2);
    // In MultiSelect mode the listbox's own selection decides; otherwise, or when the control is
    // no listbox, only ItemIndex is highlighted.
    const bool selected = multi && listbox != nullptr ? listbox->GetSelected(i) : i == index;
    c->Brush = {selected ? clBlack : background, bsSolid};
    if (selected) c->Font.Color = clWhite;
    c->TextRect({4, y + 2, w - 5, next}, 4, y + 2, text);
    y = next;
  }
  // The frame is drawn last, over the rows' edges.
  Draw3DBox();
}

// ---- Memo ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerMemo::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  Draw3DBox();
  // The pen matches the background so the cleared area has no edge; 16 pixels stay free on the
  // right for the scroll bar.
  c->Pen = {c->Brush.Color, 1, psSolid, pmCopy};
  c->Rectangle(2, 2, w - 16, h - 2);
  SetCanvasFont(FontProp());
  // A missing WordWrap reads as 1, so wrapping is on by default.
  DrawTextLines({3, 2, w - 15, h - 1}, StringsProp("Lines"), OrdProp("WordWrap", 1) != 0);
  if (BoolProp("VertScrollBar")) DrawScrollBar({w - 16, 1, w - 1, h - 1});
}

// ---- Link ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerLink::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  SetCanvasFont(FontProp());
  c->Brush.Style = bsClear;
  const std::string caption = StrProp("Caption");
  const TRect clip = c->ClipRect();
  const int tw = c->TextWidth(caption);
  const std::string alignment = EnumProp("Alignment");
  // Right-aligned text ends at the clip rectangle's right edge; left-aligned text starts at 0.
  const int x = IsRight(alignment) ? clip.Right - tw : IsCentre(alignment) ? (clip.Right - clip.Left - tw) / 2 : 0;
  c->TextOut(x, 0, caption);
}

// ---- Text ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerText::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  TStrings* lines = StringsProp("Lines");
  // Without lines the control is shown transparent with its outline and palette picture.
  if (lines == nullptr || lines->Count() == 0) {
    SetTransparent();
    DrawOutline(kDsnSilver);
    return DrawPalettePicture();
  }
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  c->FillRect({0, 0, W(), H()});
  SetCanvasFont(FontProp());
  DrawTextLines({1, 1, W() - 2, H() - 2}, lines, OrdProp("WordWrap", 1) != 0);
}

// ---- Image -----------------------------------------------------------------------------------------------------------

void TKVPaintHandlerImage::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  const auto* border = ObjectAs<TKVBorderOptions>(ObjProp("BorderOptions"));
  // A border is drawn only with a positive width and a real colour; the picture then starts b
  // pixels in.
  const int b = border != nullptr ? border->GetWidth() : 0;
  int x = 0, y = 0;
  if (b > 0 && !IsNoColor(border->GetColor())) {
    c->Pen = {DsnRGB(border->GetColor()), 1, psSolid, pmCopy};
    c->Brush = {DsnRGB(border->GetColor()), bsSolid};
    c->Rectangle(0, 0, w, h);
    c->Brush.Color = ColorProp("Color", clWhite);
    c->Pen.Color = c->Brush.Color;
    c->Rectangle(b, b, w - b, h - b);
    x = y = b;
  }
  const auto* picture = ObjectAs<TPicture>(ObjProp("Picture"));
  const TGraphic* graphic = picture != nullptr ? picture->Graphic() : nullptr;
  if (graphic != nullptr && !graphic->Empty()) {
    // UseSize stretches the picture over the whole control, border included; otherwise it is drawn
    // at its own size inside the border.
    if (BoolProp("UseSize")) return c->StretchDraw({0, 0, w, h}, *graphic);
    return c->Draw(x, y, *graphic);
  }
  // Without a picture, the outline and the palette picture mark the control.
  DrawOutline(x, y, w - std::max(b, 0), h - std::max(b, 0), kDsnSilver);
  DrawPalettePicture();
}

// ---- HRule -----------------------------------------------------------------------------------------------------------

void TKVPaintHandlerHRule::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  c->Brush = {clBlack, bsSolid};
  // Black fill over the whole control.
  c->FillRect({0, 0, W(), H()});
}

// ---- List ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerList::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  SetTransparent();
  SetCanvasFont(FontProp());
  TStrings* items = StringsProp("Items");
  if (items == nullptr || items->Count() == 0) {
    DrawOutline(kDsnSilver);
    return DrawPalettePicture();
  }
  // Every row gets the first item's height; numbered lists prefix "1 ", "2 " and so on, others "*
  // ".
  const int lineHeight = c->TextHeight(items->Get(0));
  const bool numbered = BoolProp("Numbered");
  c->Brush.Style = bsClear;
  for (int i = 0; i < items->Count(); ++i)
    c->TextOut(0, i * lineHeight, (numbered ? std::to_string(i + 1) + " " : std::string("* ")) + items->Get(i));
}

// ---- DBNavigator -----------------------------------------------------------------------------------------------------

void TKVPaintHandlerDBNavigator::Paint() {
  TCanvas* c = Canvas();
  auto* control = ObjectAs<TControl>(Control());
  if (c == nullptr || control == nullptr) return;
  // Bit i of VisibleButtons shows the button at index i in this order.
  static constexpr std::array<const char*, 10> kButtons = {
      "KV_DT_DBNav_first",  "KV_DT_DBNav_prior",  "KV_DT_DBNav_next", "KV_DT_DBNav_last",   "KV_DT_DBNav_insert",
      "KV_DT_DBNav_delete", "KV_DT_DBNav_edit",   "KV_DT_DBNav_post", "KV_DT_DBNav_cancel", "KV_DT_DBNav_refresh"};
  // Anything but orVertical, a missing setting included, lays the buttons out horizontally.
  const bool horizontal = EnumProp("Orientation") != "orVertical";
  // The step is the image size plus 6 along the layout direction and 0 across it.
  const int dx = horizontal ? static_cast<int>(OrdProp("ImageWidth")) + 6 : 0;
  const int dy = horizontal ? 0 : static_cast<int>(OrdProp("ImageHeight")) + 6;
  const std::int64_t visible = OrdProp("VisibleButtons");
  int x = 0, y = 0;
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    // Hidden buttons take no space.
    if ((visible & (std::int64_t{1} << i)) == 0) continue;
    const TBitmap* glyph = FindPackageBitmap(UpperCase(kButtons[i]));
    if (glyph != nullptr) {
      TBitmap copy;
      copy.Assign(glyph);
      // The glyph's top-left pixel becomes its transparent colour.
      copy.SetTransparentColor(glyph->Pixels(0, 0));
      copy.SetTransparent(true);
      // A bevel-less frame 6 pixels larger than the glyph, with the glyph drawn 3 pixels inside.
      DrawButton({x, y, x + copy.Width() + 6, y + copy.Height() + 6}, 0, false, false);
      c->Draw(x + 3, y + 3, copy);
    }
    // The position advances even when the glyph is not found, so that button leaves a gap.
    x += dx;
    y += dy;
  }
  // Unless aligned, the control is resized to the total step length: four visible buttons with
  // ImageWidth 16 make it 88 wide.
  if (control->Align() != alNone) return;
  if (horizontal)
    control->SetWidth(x);
  else
    control->SetHeight(y);
}

// ---- ProgressBar -----------------------------------------------------------------------------------------------------

void TKVPaintHandlerProgressBar::Paint() {
  TCanvas* c = Canvas();
  if (c == nullptr) return;
  const int w = W(), h = H();
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  c->Pen = {clBlack, 1, psSolid, pmCopy};
  c->Rectangle(0, 0, w, h);
  const std::int64_t percent = OrdProp("Percent");
  // A zero or negative percent leaves just the empty frame.
  if (percent <= 0) return;
  const TColor color = ColorProp("Color", clBlack);
  c->Brush.Color = color;
  c->Pen.Color = color;
  // The filled width uses integer arithmetic: w 150 at 33 percent gives 49.
  c->Rectangle(1, 1, static_cast<int>(w * percent / 100), h - 1);
}

// ---- RadioButton -----------------------------------------------------------------------------------------------------

void TKVPaintHandlerRadioButton::Paint() {
  TCanvas* c = Canvas();
  // Classes other than TKVRadioButton, and paints without a canvas, fall back to the base painter.
  if (c == nullptr || Control()->ClassName() != "TKVRadioButton") return TKVPaintHandlerDsn::Paint();
  c->Pen = {clBlack, 1, psSolid, pmCopy};
  c->Brush.Style = bsClear;
  SetCanvasFont(FontProp());
  // The row is centred vertically on the height of one character.
  const int y = (H() - c->TextHeight("O")) / 2;
  DrawResource(BoolProp("Checked") ? "RadioButtonChecked" : "RadioButtonUnchecked", 2, y);
  c->Brush.Style = bsClear;
  c->TextOut(16, y, StrProp("Caption"));
}

// ---- File ------------------------------------------------------------------------------------------------------------

void TKVPaintHandlerFile::Paint() {
  TCanvas* c = Canvas();
  // Controls that do not inherit from TKVFile fall back to the base painter.
  if (c == nullptr || !Control()->InheritsFrom(&TKVFile::StaticClass())) return TKVPaintHandlerDsn::Paint();
  const int w = W(), h = H();
  // The button is at most a quarter of the width and at most 75 wide, at most 23 high and centred
  // vertically: w 200, h 30 gives bw 50, bh 23, t 3.
  const int bw = std::min(w / 4, 75), bh = std::min(23, h - 4), t = (h - bh) / 2;
  const TRect inner = DrawButton({w - bw + 4, t, w - 4, t + bh}, 1, false, false);
  c->Brush = {DsnRGB(clBtnFace), bsSolid};
  c->FillRect(inner);
  SetCanvasFont(FontProp());
  const int x = std::max(inner.Left, inner.Left + (inner.Width() - c->TextWidth(kBrowseCaption)) / 2);
  const int y = std::max(inner.Top, inner.Top + (inner.Height() - c->TextHeight(kBrowseCaption)) / 2);
  c->Brush.Style = bsClear;
  c->TextRect(inner, x, y, kBrowseCaption);
  // The edit box fills the space left of the button at the same height, with its inside in
  // BGColor.
  Draw3DBox({0, t, w - bw, t + bh}, 1, {ssRight, ssBottom}, kDsnSilver);
  c->Brush = {ColorProp("BGColor", clWhite), bsSolid};
  c->FillRect({2, t + 2, w - bw - 2, t + bh - 2});
}

// ---- Region ----------------------------------------------------------------------------------------------------------

void TKVPaintHandlerRegion::Paint() {
  TCanvas* c = Canvas();
  // Controls that are not regions draw nothing.
  const auto* region = ObjectAs<TKVCustomRegion>(Control());
  if (c == nullptr || region == nullptr) return;
  const int w = W(), h = H();
  const TColor color = ColorProp("Color", clWhite);
  c->Brush = {color, bsSolid};
  c->FillRect({0, 0, w, h});
  // The border comes from the region's own options, not a published property.
  const TKVContainerBorderOptions* border = region->BorderOptions();
  if (border == nullptr) return;
  // A border of no colour takes the fill colour.
  const TColor borderColor = IsNoColor(border->GetColor()) ? color : DsnRGB(border->GetColor());
  const int p = border->GetPixelWidth();
  if (p <= 0) return;
  c->Pen = {borderColor, p, psSolid, pmCopy};
  c->Brush.Style = bsClear;
  // Half the pen width is taken off each side to keep a wide pen inside the control: p 4 gives {2,
  // 2, w - 2, h - 2}.
  const int half = p / 2;
  const TRect r{half, half, w - half, h - half};
  switch (border->GetStyle()) {
    case cbsDotted: c->Pen.Style = psDot; return c->Rectangle(r);
    case cbsDashed: c->Pen.Style = psDash; return c->Rectangle(r);
    case cbsSolid: return c->Rectangle(r);
    // Double draws two rectangles with a pen a third of p, at least 1: p 6 draws at 2 and at 3.
    case cbsDouble: {
      const int pen = p / 3;
      c->Pen.Width = std::max(pen, 1);
      c->Rectangle(pen, pen, w - pen, h - pen);
      const int inner = p / 3 + 1;
      return c->Rectangle(inner, inner, w - inner, h - inner);
    }
    // Groove draws an outer box lit bottom-right, then an inner one half in and lit top-left.
    case cbsGroove:
      Draw3DBox({0, 0, w, h}, half, {ssRight, ssBottom}, borderColor);
      return Draw3DBox({half, half, w - half, h - half}, half, {ssLeft, ssTop}, borderColor);
    // Ridge, inset and outset share one box p wide, lit bottom-right.
    case cbsRidge:
    case cbsInset:
    case cbsOutset: return Draw3DBox({0, 0, w, h}, p, {ssRight, ssBottom}, borderColor);
    // Other styles leave just the fill.
    default: return;
  }
}

// ---- TabControl / TabPage --------------------------------------------------------------------------------------------

void TKVPaintHandlerTabControl::Paint() {
  TCanvas* c = Canvas();
  auto* tabs = ObjectAs<TKVTabControl>(Control());
  if (c == nullptr || tabs == nullptr) return;
  // Only the tabs are drawn; the titles' background takes the control's brush.
  c->Brush = {ColorProp("Color", clWhite), bsSolid};
  c->Pen = {clBlack, 1, psSolid, pmCopy};
  // The tabs go in tab order; the control's own list stays as it is (painting changes nothing it paints).
  const std::vector<TKVTabPage*> pages = tabs->SortedPages();
  int x = 1;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Each tab is its title width plus 4 and 20 pixels high, with 3 pixels between tabs: titles 30
    // and 50 wide put tabs at x 1 and 38.
    const int w = c->TextWidth(pages[i]->GetTitle()) + 4;
    std::vector<TPoint> tab = {{x, 20}, {x, 0}, {x + w, 0}, {x + w, 20}};
    // Inactive tabs are closed along the bottom; the active one, matched by its position in tab
    // order, stays open toward its page.
    if (static_cast<int>(i) != tabs->GetActivePage()) tab.push_back({x, 20});
    c->Polyline(tab);
    c->TextOut(x + 2, 2, pages[i]->GetTitle());
    x += w + 3;
  }
}

void TKVPaintHandlerTabPage::Paint() {
  TCanvas* c = Canvas();
  auto* page = ObjectAs<TKVTabPage>(Control());
  // Only pages whose parent is a tab control draw anything.
  const auto* tabs = page != nullptr ? ObjectAs<TKVTabControl>(page->Parent()) : nullptr;
  if (c == nullptr || tabs == nullptr) return;
  const int w0 = W(), h = H();
  // The same walk as the control's painter: in tab order.
  const std::vector<TKVTabPage*> pages = tabs->SortedPages();
  int x = 1;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int w = c->TextWidth(pages[i]->GetTitle()) + 4;
    // Only the page at the active position draws; other pages return once that position is
    // reached.
    if (static_cast<int>(i) == tabs->GetActivePage()) {
      if (pages[i] != page) return;
      c->Pen = {clBlack, 1, psSolid, pmCopy};
      // Runs from the active tab's left edge along the top to the page's left side, down, across,
      // up, and back along the top to the tab's right edge, leaving a gap under the tab.
      c->Polyline({{x, 0}, {1, 0}, {1, h - 1}, {w0 - 1, h - 1}, {w0 - 1, 0}, {x + w - 1, 0}});
      return;
    }
    x += w + 3;
  }
}

// ---- registration ----------------------------------------------------------------------------------------------------

namespace {

// Maps component class names to painter classes; several classes share a painter, and the generic
// component painter covers the classes shown only by their palette picture.
const std::vector<std::pair<const char*, TClass>>& PainterTable() {
  static const std::vector<std::pair<const char*, TClass>> table = {
      {"TKVTabControl", &TKVPaintHandlerTabControl::StaticClass()},
      {"TKVTabPage", &TKVPaintHandlerTabPage::StaticClass()},
      {"TKVApplet", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVFlash", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVHTMLFlash", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVGrid", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVTimer", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVTreeView", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVRadioGroup", &TKVPaintHandlerRadioGroup::StaticClass()},
      {"TKVRectangle", &TKVPaintHandlerRectangle::StaticClass()},
      {"TKVHTMLRectangle", &TKVPaintHandlerRectangle::StaticClass()},
      {"TKVLabel", &TKVPaintHandlerLabel::StaticClass()},
      {"TKVButton", &TKVPaintHandlerButton::StaticClass()},
      {"TKVEdit", &TKVPaintHandlerEdit::StaticClass()},
      {"TKVTimeEdit", &TKVPaintHandlerEdit::StaticClass()},
      {"TKVMemo", &TKVPaintHandlerMemo::StaticClass()},
      {"TKVLink", &TKVPaintHandlerLink::StaticClass()},
      {"TKVURL", &TKVPaintHandlerLink::StaticClass()},
      {"TKVText", &TKVPaintHandlerText::StaticClass()},
      {"TKVList", &TKVPaintHandlerList::StaticClass()},
      {"TKVHRule", &TKVPaintHandlerHRule::StaticClass()},
      {"TKVImage", &TKVPaintHandlerImage::StaticClass()},
      {"TKVImageFile", &TKVPaintHandlerImage::StaticClass()},
      {"TKVImageButton", &TKVPaintHandlerImage::StaticClass()},
      {"TKVRadioButton", &TKVPaintHandlerRadioButton::StaticClass()},
      {"TKVFile", &TKVPaintHandlerFile::StaticClass()},
      {"TKVComboBox", &TKVPaintHandlerComboBox::StaticClass()},
      {"TKVListBox", &TKVPaintHandlerListBox::StaticClass()},
      {"TKVCheckBox", &TKVPaintHandlerCheckBox::StaticClass()},
      {"TKVProgressBar", &TKVPaintHandlerProgressBar::StaticClass()},
      {"TKVDBFile", &TKVPaintHandlerFile::StaticClass()},
      {"TKVDBGrid", &TKVPaintHandlerComponent::StaticClass()},
      {"TKVDBEdit", &TKVPaintHandlerEdit::StaticClass()},
      {"TKVDBLabel", &TKVPaintHandlerLabel::StaticClass()},
      {"TKVDBCheckBox", &TKVPaintHandlerCheckBox::StaticClass()},
      {"TKVDBComboBox", &TKVPaintHandlerComboBox::StaticClass()},
      {"TKVDBLookupComboBox", &TKVPaintHandlerComboBox::StaticClass()},
      {"TKVDBListBox", &TKVPaintHandlerListBox::StaticClass()},
      {"TKVDBLookupListBox", &TKVPaintHandlerListBox::StaticClass()},
      {"TKVDBText", &TKVPaintHandlerText::StaticClass()},
      {"TKVDBMemo", &TKVPaintHandlerMemo::StaticClass()},
      {"TKVDBImage", &TKVPaintHandlerImage::StaticClass()},
      {"TKVDBNavigator", &TKVPaintHandlerDBNavigator::StaticClass()},
      {"TKVRegion", &TKVPaintHandlerRegion::StaticClass()},
  };
  return table;
}

}  // namespace

void InitializeKVDsnPaintHandlers() {
  // Painters are registered by class name, one per table row.
  for (const auto& [name, painter] : PainterTable()) KVRegisterPaintHandler(name, painter);
}

void FinalizeKVDsnPaintHandlers() {
  // Unregisters by the same names, so one table drives both load and unload.
  for (const auto& [name, painter] : PainterTable()) KVUnRegisterPaintHandler(name);
}

}  // namespace korvella
