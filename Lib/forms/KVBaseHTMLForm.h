// The HTML form base: a form with the page colours that the page writes into its BODY tag. The background colour
// is also the colour the form is drawn in, white while it has none.
#pragma once

#include <string_view>

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVColor.h"

namespace korvella {

class TKVBaseHTMLForm : public TKVBaseForm {
 public:
  KV_CLASS(TKVBaseHTMLForm, TKVBaseForm)
  TKVColor BGColor() const noexcept { return FBGColor; }
  // Stores the colour; the form's WebColor becomes the colour, or white for clNone; invalidates.
  void SetBGColor(TKVColor AValue);
  TKVColor LinkColor() const noexcept { return FLinkColor; }
  void SetLinkColor(TKVColor AValue) noexcept { FLinkColor = AValue; }
  TKVColor TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TKVColor AValue) noexcept { FTextColor = AValue; }
  TKVColor VLinkColor() const noexcept { return FVLinkColor; }
  void SetVLinkColor(TKVColor AValue) noexcept { FVLinkColor = AValue; }

  // The platform's check; then, while designing, a rename of one of the form's components is told to the layout
  // editor that edits the form's HTML layout manager, so that its page follows the name. A component joining the
  // form (no old name) is no rename, and a refused rename never reaches the editor.
  void ValidateRename(TComponent* AComponent, std::string_view CurName, std::string_view NewName) const override;

  KV_PUBLISHED_PROP(BGColor, BGColor, SetBGColor)
  KV_PUBLISHED_PROP(LinkColor, LinkColor, SetLinkColor)
  KV_PUBLISHED_PROP(TextColor, TextColor, SetTextColor)
  KV_PUBLISHED_PROP(VLinkColor, VLinkColor, SetVLinkColor)

 protected:
  // Every colour clNone, through SetBGColor so that the form is white.
  void InitControl() override;

 private:
  TKVColor FBGColor = clNone;
  TKVColor FLinkColor = clNone;
  TKVColor FTextColor = clNone;
  TKVColor FVLinkColor = clNone;
};

}  // namespace korvella
