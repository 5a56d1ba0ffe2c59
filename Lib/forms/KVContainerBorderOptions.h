// Border settings and the frame drawn around a rendered control: the border of a region (style, width, colour,
// background and scroll bars) and the DIV that embeds a control's tag with the browser's overflow and clipping
// rules; the inset frame of a control with UseFrame; and the simple border (colour, width) of rectangles and images.
#pragma once

#include <functional>
#include <string>

#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVHTMLTag.h"
#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

namespace korvella {

class TKVPageContext40;

KV_ENUM(TKVContainerBorderStyle, cbsNone, cbsHidden, cbsDotted, cbsDashed, cbsSolid, cbsDouble, cbsGroove, cbsRidge,
        cbsInset, cbsOutset)
KV_ENUM(TKVContainerBorderWidth, cbwThin, cbwMedium, cbwThick, cbwNumeric)

// The border width, in pixels, of the frame a control with UseFrame gets.
inline constexpr int USE_FRAME_WIDTH = 2;

// The DIV of a border frame; it records the control tag it embeds (which its contents own).
class TKVFrameHTMLTag : public TKVHTMLTag {
 public:
  KV_CLASS(TKVFrameHTMLTag, TKVHTMLTag)
  TKVFrameHTMLTag() = default;
  // A "div" tag embedding AControlTag (taken over; nil for none).
  static TOwned<TKVFrameHTMLTag> Create(TOwned<TKVMarkupLanguageTag> AControlTag);

  TKVMarkupLanguageTag* ControlTag() const noexcept { return FControlTag; }

 protected:
  bool UsesBaseSerializer() const override { return true; }

 private:
  TKVMarkupLanguageTag* FControlTag = nullptr;
};

class TKVContainerBorderOptions : public TPersistent {
 public:
  KV_CLASS(TKVContainerBorderOptions, TPersistent)
  // Every value zero (the region that owns the options sets its own defaults).
  TKVContainerBorderOptions() = default;
  // Black border, no background colour, both scroll bars on; AOwner is the owning control.
  static TOwned<TKVContainerBorderOptions> Create(TComponent* AOwner);
  static TOwned<TKVContainerBorderOptions> Create(int ANumericWidth, TKVColor AColor, TKVContainerBorderStyle AStyle,
                                                  TKVContainerBorderWidth ABorderWidth);

  // Each setter stores a value that differs and then calls OnChange.
  TKVColor GetColor() const noexcept { return FColor; }
  void SetColor(TKVColor AValue);
  TKVContainerBorderStyle GetStyle() const noexcept { return FStyle; }
  void SetStyle(TKVContainerBorderStyle AValue);
  TKVContainerBorderWidth GetBorderWidth() const noexcept { return FBorderWidth; }
  void SetBorderWidth(TKVContainerBorderWidth AValue);
  int GetNumericWidth() const noexcept { return FNumericWidth; }
  void SetNumericWidth(int AValue);
  TKVColor GetBackgroundColor() const noexcept { return FBackgroundColor; }
  void SetBackgroundColor(TKVColor AValue);
  bool GetHorzScrollBar() const noexcept { return FHorzScrollBar; }
  void SetHorzScrollBar(bool AValue);
  bool GetVertScrollBar() const noexcept { return FVertScrollBar; }
  void SetVertScrollBar(bool AValue);

  // The control the options belong to; not owned.
  TComponent* Control = nullptr;
  // Called with the options after every change of a value.
  std::function<void(TKVContainerBorderOptions*)> OnChange;

  // The region's background and scroll bars for one render (through the setters).
  void InitalizeForRendering(TKVColor ABackground, bool AHorzScrollBar, bool AVertScrollBar);
  // 0 for cbsNone and cbsHidden; otherwise 1, 3 or 5 for thin, medium and thick, NumericWidth for cbwNumeric.
  int GetPixelWidth() const;

  // A frame DIV embedding ATag (taken over; nil for none) for AControl on the page of APageContext: the border,
  // overflow, background and clipping as style. A named ATag gets the control's font as its style.
  TOwned<TKVFrameHTMLTag> CreateFrame(TOwned<TKVMarkupLanguageTag> ATag, TKVPageContext40* APageContext,
                                      TComponent* AControl) const;
  // The inset frame of USE_FRAME_WIDTH pixels around AControl's tag; an HTML 4.0 control clips for the duration
  // exactly when it uses a frame.
  static TOwned<TKVFrameHTMLTag> CreateDefaultFrame(TOwned<TKVMarkupLanguageTag> ATag, TKVPageContext40* APageContext,
                                                    TComponent* AControl);

  KV_PUBLISHED_PROP(Color, GetColor, SetColor)
  KV_PUBLISHED_PROP(Style, GetStyle, SetStyle)
  KV_PUBLISHED_PROP(BorderWidth, GetBorderWidth, SetBorderWidth)
  KV_PUBLISHED_PROP(NumericWidth, GetNumericWidth, SetNumericWidth)

 protected:
  // To other container border options: Style, Color and BorderWidth stored directly, the rest through the setters.
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();

  TKVColor FColor{};
  TKVContainerBorderStyle FStyle = cbsNone;
  TKVContainerBorderWidth FBorderWidth = cbwThin;
  int FNumericWidth = 0;
  TKVColor FBackgroundColor{};
  bool FHorzScrollBar = false;
  bool FVertScrollBar = false;
};

class TKVBorderOptions : public TPersistent {
 public:
  KV_CLASS(TKVBorderOptions, TPersistent)
  TKVBorderOptions() = default;
  static TOwned<TKVBorderOptions> Create(TKVColor AColor, int AWidth);

  // Each setter stores a value that differs, calls OnChange and invalidates Control (set it before any change).
  TKVColor GetColor() const noexcept { return FColor; }
  void SetColor(TKVColor AValue);
  int GetWidth() const noexcept { return FWidth; }
  void SetWidth(int AValue);

  // The control the options belong to; not owned.
  TComponent* Control = nullptr;
  std::function<void(TKVBorderOptions*)> OnChange;

  KV_PUBLISHED_PROP(Color, GetColor, SetColor)
  KV_PUBLISHED_PROP(Width, GetWidth, SetWidth)

 protected:
  // To other border options, through their setters.
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();

  TKVColor FColor = clNone;
  int FWidth = 0;
};

}  // namespace korvella
