// The HTML form base: page colours.
#include "Lib/forms/KVBaseHTMLForm.h"

#include <string>

#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVLayoutMgrHTMLInterface.h"

namespace korvella {

namespace {
// The colour a form without a background colour is drawn in.
constexpr TKVColor kNoBGColorWebColor = fromTColor(clWhite);
}  // namespace

void TKVBaseHTMLForm::InitControl() {
  inherited::InitControl();
  // Goes through the setter, not a field write, so that WebColor is set and the form repaints; the
  // other three setters only store, so their fields are set directly.
  SetBGColor(clNone);
  FLinkColor = clNone;
  FTextColor = clNone;
  FVLinkColor = clNone;
}

void TKVBaseHTMLForm::SetBGColor(TKVColor AValue) {
  FBGColor = AValue;
  set_WebColor(AValue == clNone ? kNoBGColorWebColor : AValue);
  Invalidate();
}

void TKVBaseHTMLForm::ValidateRename(TComponent* AComponent, std::string_view CurName,
                                     std::string_view NewName) const {
  inherited::ValidateRename(AComponent, CurName, NewName);
  // An unchanged name, or a component getting its first name, needs nothing from the page; only
  // design-time renames are passed on.
  if (!ComponentState().Contains(csDesigning) || CurName.empty() || CurName == NewName) return;
  const auto* layout = dynamic_cast<const IKVLayoutMgrHTML*>(LayoutMgr());
  // A layout manager that is not the HTML kind, or has no editor, leaves nothing to update.
  if (layout == nullptr || !layout->HasHTMLEditor()) return;
  layout->GetHTMLEditor()->RenameComponent(std::string(CurName), std::string(NewName));
}

}  // namespace korvella
