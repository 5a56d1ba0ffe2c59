// XML reply elements: the CDATA section of "innerhtml".
#include "Lib/forms/KVXMLTag.h"

#include "Lib/core/KVStreams.h"
#include "platform/rtl/Escape.h"

namespace korvella {

TOwned<TKVXMLTag> TKVXMLTag::Create(std::string_view AName, TKVMarkupLanguageElement* AParent) {
  return MakeTag<TKVXMLTag>(AName, AParent);
}

void TKVXMLTag::CreateElement(TKVMarkupLanguageElement* AParent) {
  inherited::CreateElement(AParent);
  CheckCDATA();
}

void TKVXMLTag::CreateTag(std::string_view AName, TKVMarkupLanguageElement* AParent) {
  inherited::CreateTag(AName, AParent);
  CheckCDATA();
}

bool TKVXMLTag::UsesBaseSerializer() const { return !FCDATA && ClassType() == &StaticClass(); }

void TKVXMLTag::CheckCDATA() noexcept { FCDATA = CarriesMarkup(GetTag()); }

void TKVXMLTag::RenderElementContent(TKVRenderStream& AStream, int AIndent) {
  if (!FCDATA) {
    inherited::RenderElementContent(AStream, AIndent);
    return;
  }
  // The contents are collected first: a "]]>" may only show up once texts and child tags stand side by side.
  TKVRenderStream contents;
  inherited::RenderElementContent(contents, AIndent);
  AStream.WriteString(WrapCData(contents.Extract()));
}

void TKVXMLTag::Assign(const TPersistent* Source) {
  const bool copiesFlag = Source != nullptr && Source != this && Source->Is<TKVXMLTag>() &&
                          !static_cast<const TKVXMLTag*>(Source)->Rendering();
  inherited::Assign(Source);
  if (copiesFlag) FCDATA = static_cast<const TKVXMLTag*>(Source)->FCDATA;
}

}  // namespace korvella
