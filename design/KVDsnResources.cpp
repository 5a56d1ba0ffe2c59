// The package's pictures, drawn with the designer's canvas when the package loads.
#include "design/KVDsnResources.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ide/Canvas.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

// Declares the module whose registration function InitializeKVDsnResources calls before it lists
// the embedded palette pictures.
KV_DECLARE_RESOURCE_MODULE(korvelladsn_pictures);

namespace korvella {

namespace {

// The module name under which the embedded palette pictures are registered, listed and, at unload,
// withdrawn.
constexpr std::string_view kPaletteModule = "korvelladsn_pictures";

constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGray = 0x808080;
// The navigator glyphs' background: their pixel (0, 0), which painters take as the transparent colour.
constexpr TColor kGlyphKey = 0x008080;
// Width and height in pixels of every navigator glyph.
constexpr int kGlyph = 16;

using TPainter = std::function<void(TCanvas&)>;

// Fills the whole new bitmap with ABackground before APaint draws, so every pixel the painter
// leaves alone keeps that colour; for the glyphs that is kGlyphKey, which painters treat as
// transparent. The caller owns the result.
std::unique_ptr<TBitmap> Picture(int AWidth, int AHeight, TColor ABackground, const TPainter& APaint) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(AWidth, AHeight);
  TCanvas canvas(*bitmap);
  canvas.Brush.Color = ABackground;
  canvas.FillRect(canvas.ClipRect());
  APaint(canvas);
  return bitmap;
}

// Fills the polygon APoints in black, outline and inside; the glyphs pass it from three points
// (PRIOR) up to six (POST).
void Triangle(TCanvas& C, std::vector<TPoint> APoints) {
  C.Pen.Color = clBlack;
  C.Brush.Color = clBlack;
  C.Polygon(APoints);
}

// Sets only the brush, so the pen left by an earlier Triangle or RadioMark stays as it was.
void Bar(TCanvas& C, int ALeft, int ATop, int ARight, int ABottom, TColor AColor = clBlack) {
  C.Brush.Color = AColor;
  C.FillRect({ALeft, ATop, ARight, ABottom});
}

// A 12 x 12 octagon, gray outline on white; the checked mark adds a black 4 x 4 square at (4, 4)
// to (8, 8), its middle.
void RadioMark(TCanvas& C, bool AChecked) {
  C.Pen.Color = kGray;
  C.Brush.Color = clWhite;
  C.Polygon({{4, 0}, {8, 0}, {11, 3}, {11, 8}, {8, 11}, {4, 11}, {0, 8}, {0, 3}});
  if (AChecked) Bar(C, 4, 4, 8, 8);
}

// The navigator glyphs, each a small black shape on the key colour.
const std::map<std::string, TPainter>& Glyphs() {
  // Built once on the first call and kept for the program's life; the map keeps the entries in
  // name order.
  static const std::map<std::string, TPainter> glyphs = {
      {"KV_DT_DBNAV_FIRST", [](TCanvas& C) { Bar(C, 4, 4, 6, 12); Triangle(C, {{11, 4}, {11, 11}, {7, 8}}); }},
      {"KV_DT_DBNAV_PRIOR", [](TCanvas& C) { Triangle(C, {{10, 4}, {10, 11}, {6, 8}}); }},
      {"KV_DT_DBNAV_NEXT", [](TCanvas& C) { Triangle(C, {{6, 4}, {6, 11}, {10, 8}}); }},
      {"KV_DT_DBNAV_LAST", [](TCanvas& C) { Triangle(C, {{5, 4}, {5, 11}, {9, 8}}); Bar(C, 10, 4, 12, 12); }},
      {"KV_DT_DBNAV_INSERT", [](TCanvas& C) { Bar(C, 7, 3, 9, 13); Bar(C, 3, 7, 13, 9); }},
      {"KV_DT_DBNAV_DELETE", [](TCanvas& C) { Bar(C, 3, 7, 13, 9); }},
      {"KV_DT_DBNAV_EDIT", [](TCanvas& C) { Triangle(C, {{3, 13}, {4, 10}, {11, 3}, {13, 5}, {6, 12}}); }},
      {"KV_DT_DBNAV_POST", [](TCanvas& C) { Triangle(C, {{3, 8}, {5, 6}, {7, 9}, {12, 3}, {13, 5}, {7, 12}}); }},
      {"KV_DT_DBNAV_CANCEL", [](TCanvas& C) { Triangle(C, {{3, 4}, {4, 3}, {13, 12}, {12, 13}}); Triangle(C, {{12, 3}, {13, 4}, {4, 13}, {3, 12}}); }},
      {"KV_DT_DBNAV_REFRESH", [](TCanvas& C) { Bar(C, 4, 4, 12, 6); Bar(C, 4, 10, 12, 12); Bar(C, 4, 4, 6, 12); Bar(C, 10, 4, 12, 12); }},
  };
  return glyphs;
}

// Case-insensitive order through CompareText, so FindPackageBitmap("blank") finds "BLANK", and
// names differing only in case share one entry, the later assignment replacing the earlier.
struct TNameLess {
  bool operator()(const std::string& A, const std::string& B) const { return CompareText(A, B) < 0; }
};

// Null before InitializeKVDsnResources and after FinalizeKVDsnResources; FindPackageBitmap answers
// null then.
std::unique_ptr<std::map<std::string, std::unique_ptr<TBitmap>, TNameLess>> gPictures;

}  // namespace

// The map owns the bitmap; the pointer holds until FinalizeKVDsnResources, or until
// InitializeKVDsnResources runs again.
const TBitmap* FindPackageBitmap(std::string_view AName) {
  if (!gPictures) return nullptr;
  const auto it = gPictures->find(std::string(AName));
  return it != gPictures->end() ? it->second.get() : nullptr;
}

void InitializeKVDsnResources() {
  // A new map, so running the initialization again drops every earlier picture.
  gPictures = std::make_unique<std::map<std::string, std::unique_ptr<TBitmap>, TNameLess>>();
  auto& pictures = *gPictures;
  // Must come before ResourceNames, which lists nothing for a module not yet registered.
  korvella_register_resources_korvelladsn_pictures();
  for (std::string_view file : ResourceNames(kPaletteModule)) {
    TStringStream stream(FindResource(kPaletteModule, file)->Data);
    auto picture = std::make_unique<TBitmap>();
    picture->LoadFromStream(stream);
    // The file name without extension, upper-cased: "button.bmp" becomes "BUTTON".
    pictures[UpperCase(ChangeFileExt(std::string(file), ""))] = std::move(picture);
  }
  // The drawn pictures are assigned after the loop, so an embedded file named like one of them is
  // replaced by the drawn one.
  pictures["KVSPLASH"] = Picture(96, 48, 0x6B3A1F, [](TCanvas& C) {
    Bar(C, 0, 36, 96, 48, 0x2FA5F0);
    // A clear brush lets the text print straight on the fill, with no box of brush colour behind
    // it.
    C.Brush.Style = bsClear;
    C.Font.Color = clWhite;
    C.Font.Size = 14;
    C.TextOut(6, 8, "KV");
  });
  pictures["BLANK"] = Picture(24, 24, kSilver, [](TCanvas& C) {
    C.Pen.Color = kGray;
    // A clear brush leaves the inside silver, so Rectangle draws only the gray outline.
    C.Brush.Style = bsClear;
    C.Rectangle(0, 0, 24, 24);
  });
  pictures["RADIOBUTTONCHECKED"] = Picture(12, 12, clWhite, [](TCanvas& C) { RadioMark(C, true); });
  pictures["RADIOBUTTONUNCHECKED"] = Picture(12, 12, clWhite, [](TCanvas& C) { RadioMark(C, false); });
  for (const auto& [name, paint] : Glyphs()) pictures[name] = Picture(kGlyph, kGlyph, kGlyphKey, paint);
}

// Frees every picture, then registers an empty list under the module name, which takes the
// embedded pictures out of the resource registry.
void FinalizeKVDsnResources() {
  gPictures.reset();
  RegisterResourceModule(kPaletteModule, {});
}

}  // namespace korvella
