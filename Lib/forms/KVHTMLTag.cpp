// HTML tags: void and preformatted element names and the typed contents collection.
#include "Lib/forms/KVHTMLTag.h"

#include <algorithm>
#include <array>

namespace korvella {

namespace {

// Sorted, for the binary search.
constexpr std::array<std::string_view, 7> kVoidElements = {"area", "br", "frame", "hr", "img", "input", "link"};
// Elements whose child tags follow each other without line breaks.
constexpr std::array<std::string_view, 5> kPreformattedElements = {"pre", "a", "div", "tr", "td"};

bool IsVoidElement(std::string_view ALowerName) {
  return std::binary_search(kVoidElements.begin(), kVoidElements.end(), ALowerName);
}

}  // namespace

TKVHTMLTag* TKVHTMLTagCollection::AddTag(std::string_view AName, bool ALink) {
  return static_cast<TKVHTMLTag*>(inherited::AddTag(AName, ALink));
}

TKVHTMLTag* TKVHTMLTagCollection::AddTagAsObject(TKVHTMLTag* ATag, bool ALink) {
  return static_cast<TKVHTMLTag*>(inherited::AddTagAsObject(ATag, ALink));
}

TOwned<TKVHTMLTag> TKVHTMLTag::Create(std::string_view AName, TKVMarkupLanguageElement* AParent) {
  return MakeTag<TKVHTMLTag>(AName, AParent);
}

TOwned<TKVHTMLTag> TKVHTMLTag::Create(std::string_view AName, TKVCloseTag ACloseTag,
                                      TKVMarkupLanguageElement* AParent) {
  TOwned<TKVHTMLTag> tag(static_cast<TKVHTMLTag*>(NewElement(&StaticClass(), nullptr).release()));
  tag->SetCloseTag(ACloseTag);
  tag->SetTag(AName);
  tag->SetParentElement(AParent);
  return tag;
}

void TKVHTMLTag::SetTag(std::string_view AName) {
  inherited::SetTag(AName);
  const std::string& name = GetTag();
  if (name.empty() || IsVoidElement(name)) SetCloseTag(cbFalse);
  if (std::find(kPreformattedElements.begin(), kPreformattedElements.end(), name) != kPreformattedElements.end())
    SetPreformatted(true);
}

TClass TKVHTMLTag::ContentsClass() const { return &TKVHTMLTagCollection::StaticClass(); }

bool TKVHTMLTag::UsesBaseSerializer() const { return ClassType() == &StaticClass(); }

}  // namespace korvella
