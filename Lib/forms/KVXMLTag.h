// Elements of the XML reply to asynchronous callbacks. An element named "innerhtml" carries markup: its contents
// go into a CDATA section.
#pragma once

#include <string_view>

#include "Lib/forms/KVMarkupLanguageTag.h"

namespace korvella {

class TKVXMLTag : public TKVMarkupLanguageTag {
 public:
  KV_CLASS(TKVXMLTag, TKVMarkupLanguageTag)
  TKVXMLTag() = default;

  // Closed with cbTrue; the CDATA flag is set for "innerhtml".
  static TOwned<TKVXMLTag> Create(std::string_view AName, TKVMarkupLanguageElement* AParent = nullptr);

  // Sets the CDATA flag exactly when the name is "innerhtml".
  void CheckCDATA() noexcept;
  // True for the lower-case name whose contents go into a CDATA section.
  static bool CarriesMarkup(std::string_view ALowerName) noexcept { return ALowerName == kCDATAElement; }
  bool GetCDATA() const noexcept { return FCDATA; }
  void SetCDATA(bool AValue) noexcept { FCDATA = AValue; }

  // With the flag set, the contents are written as one well-formed CDATA section: every "]]>" in them is split
  // across two sections and characters that XML does not allow are dropped.
  void RenderElementContent(TKVRenderStream& AStream, int AIndent) override;
  // As the tag's Assign, and the CDATA flag of an XML source comes along.
  void Assign(const TPersistent* Source) override;

 protected:
  void CreateElement(TKVMarkupLanguageElement* AParent) override;
  void CreateTag(std::string_view AName, TKVMarkupLanguageElement* AParent) override;
  // Without the CDATA flag an XML element is written as any tag.
  bool UsesBaseSerializer() const override;

 private:
  static constexpr std::string_view kCDATAElement = "innerhtml";

  bool FCDATA = false;
};

}  // namespace korvella
