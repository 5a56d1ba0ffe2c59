// The ActiveX object: an OBJECT element naming a class id and code base, optionally created by script so that the
// browser activates it without a click.
#pragma once

#include <memory>

#include "Lib/controls/KVCompObject.h"
#include "Lib/core/KVFileReference.h"

namespace korvella {

class TKVActiveX : public TKVCustomObject {
 public:
  KV_CLASS(TKVActiveX, TKVCustomObject)
  // Written by the page's script (the browser then activates the object without a click).
  bool ForceActivation = false;

  TKVFileReference* ActiveXObject() const noexcept { return FActiveXObject.get(); }
  // Assigns the reference; the EMBED source becomes its location relative to the files URL.
  void SetActiveXObject(const TKVFileReference* AValue);
  // Without ForceActivation the object markup; with it a DIV holding the markup in a holder that the page's script
  // writes into the document.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_READONLY(ActiveXObject, ActiveXObject)
  KV_PUBLISHED_VAR(Archive)
  KV_PUBLISHED_VAR(ClassID)
  KV_PUBLISHED_VAR(CodeBase)
  KV_PUBLISHED_VAR(CodeType)
  KV_PUBLISHED_VAR(Data)
  KV_PUBLISHED_VAR(Declare)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(ForceActivation)
  KV_PUBLISHED_VAR(ObjectType)
  KV_PUBLISHED_VAR(PluginsPage)
  KV_PUBLISHED_VAR(RenderEMBED)
  KV_PUBLISHED_VAR(StandBy)

 protected:
  // RenderEMBED false.
  void InitControl() override;

 private:
  std::unique_ptr<TKVFileReference> FActiveXObject = std::make_unique<TKVFileReference>();
};

}  // namespace korvella
