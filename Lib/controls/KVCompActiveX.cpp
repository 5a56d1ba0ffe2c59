// The ActiveX object (see KVCompActiveX.h).
#include "Lib/controls/KVCompActiveX.h"

#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

void TKVActiveX::InitControl() {
  inherited::InitControl();
  // An ActiveX object writes no EMBED element unless RenderEMBED is set again after
  // initialisation.
  RenderEMBED = false;
}

void TKVActiveX::SetActiveXObject(const TKVFileReference* AValue) {
  // A null reference, or the object's own reference, leaves the stored reference as it is. The
  // EMBED source is refreshed from it in every case.
  if (AValue != nullptr && AValue != FActiveXObject.get()) FActiveXObject->Assign(AValue);
  SetEmbedSource(FileLocation(*FActiveXObject));
}

TOwned<TKVHTMLTag> TKVActiveX::RenderHTML(TKVCompContext* AContext) {
  if (!ForceActivation) return inherited::RenderHTML(AContext);
  // The holder's id ties the comment element below to the script call that names the same holder.
  const std::string holder = get_HTMLName() + "_ToBeReWritten";
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("div");
  div->AddStringParam("ID", get_HTMLName() + "_div");
  // The object's markup sits inside a comment element. The DoAXReWrite call in the script that
  // follows names the holder id.
  TKVHTMLTag* comment = div->GetContents().AddTag("comment");
  comment->AddStringParam("ID", holder);
  comment->GetContents().AddTagAsObject(inherited::RenderHTML(AContext));
  TKVHTMLTag* script = div->GetContents().AddTag("script");
  script->AddStringParam("language", "Javascript");
  script->GetContents().AddText("DoAXReWrite( \"" + holder + "\" );");
  return div;
}

}  // namespace korvella
