// HTML tags: void and preformatted element names and the typed contents collection.
#include "Lib/forms/KVHTMLTag.h"

#include <algorithm>
#include <array>

namespace korvella {

namespace {

// The elements that need more than the name: void elements never close, and the child tags of a preformatted
// one follow each other without line breaks.
struct TElementKind {
  std::string_view Name;
  bool Void;
  bool Preformatted;
};
constexpr std::array<TElementKind, 12> kElementKinds = {{
    {"a", false, true},
    {"area", true, false},
    {"br", true, false},
    {"div", false, true},
    {"frame", true, false},
    {"hr", true, false},
    {"img", true, false},
    {"input", true, false},
    {"link", true, false},
    {"pre", false, true},
    {"td", false, true},
    {"tr", false, true},
}};

// The kind of ALowerName; nil for an element that needs nothing more. Every tag made passes here: names longer
// than any listed one, or whose first letter starts none, are passed over without comparing their text; the
// others are compared letter by letter in line.
constexpr std::size_t kLongestKindName = 5;
static_assert(std::all_of(kElementKinds.begin(), kElementKinds.end(), [](const TElementKind& AKind) {
  return !AKind.Name.empty() && AKind.Name.size() <= kLongestKindName;
}));

const TElementKind* KindOf(std::string_view ALowerName) noexcept {
  if (ALowerName.empty() || ALowerName.size() > kLongestKindName) return nullptr;
  const char first = ALowerName.front();
  for (const TElementKind& kind : kElementKinds) {
    if (kind.Name.size() != ALowerName.size() || kind.Name.front() != first) continue;
    bool same = true;
    for (std::size_t i = 1; i < ALowerName.size() && same; ++i) same = kind.Name[i] == ALowerName[i];
    if (same) return &kind;
  }
  return nullptr;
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
  if (name.empty()) {
    SetCloseTag(cbFalse);
    return;
  }
  const TElementKind* kind = KindOf(name);
  if (kind == nullptr) return;
  if (kind->Void) SetCloseTag(cbFalse);
  if (kind->Preformatted) SetPreformatted(true);
}

TClass TKVHTMLTag::ContentsClass() const { return &TKVHTMLTagCollection::StaticClass(); }

bool TKVHTMLTag::UsesBaseSerializer() const { return ClassType() == &StaticClass(); }

}  // namespace korvella
