// The multi-line text: a DIV holding its lines, escaped (line breaks and blanks converted as set) unless they are
// raw markup. Its asynchronous element carries the same text as inner HTML, its background colour and the common
// properties.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella {

class TKVCustomText : public TKVCustomControl {
 public:
  KV_CLASS(TKVCustomText, TKVCustomControl)
  // The text, one entry a line; its changes mark the control for the next update.
  TStringList* GetLines() const noexcept { return FLines.get(); }
  // Copies the lines of AValue.
  void SetLines(const TStrings* AValue);
  TKVColor GetBGColor() const noexcept { return FBGColor; }
  // Invalidates on a change.
  void SetBGColor(TKVColor AValue);
  // Line breaks become line-break tags.
  bool WantReturns = true;
  // Blanks become non-breaking spaces.
  bool ConvertSpaces = false;
  // The lines are markup, written unescaped.
  bool RawText = false;

  // Empties the lines.
  virtual void Clear();
  // The text of the lines (each followed by CR LF); setting it replaces the lines.
  std::string getText() const override;
  void SetText(const std::string& AValue) override;
  // The platform text was set: the lines follow it.
  void TextChangedNotification() override;
  bool get_HasTabOrder() const override { return false; }

  // The content of both renderings (see KVCompText.cpp).
  std::string RetrieveLinesForRendering() const;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The inherited style and the background colour.
  std::string RenderStyle(TKVCompContext* AContext) override;

 protected:
  // 121 by 121 pixels, no colour, line breaks converted, blanks kept, escaped.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  TKVColor FBGColor = clNone;
};

class TKVText : public TKVCustomText {
 public:
  KV_CLASS(TKVText, TKVCustomText)
  KV_PUBLISHED_PROP(BGColor, GetBGColor, SetBGColor)
  KV_PUBLISHED_VAR(ConvertSpaces)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Lines, GetLines)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_PROP(UseFrame, get_UseFrame, set_UseFrame)
  KV_PUBLISHED_VAR(WantReturns)
};

}  // namespace korvella
