// HTML elements: the tag kind whose children are HTML tags, the void elements that never close, and the elements
// whose child tags are written without line breaks.
#pragma once

#include <string_view>

#include "Lib/forms/KVMarkupLanguageTag.h"

namespace korvella {

class TKVHTMLTag;

// The contents of an HTML tag, with typed results.
class TKVHTMLTagCollection : public TKVMarkupLanguageTagCollection {
 public:
  KV_CLASS(TKVHTMLTagCollection, TKVMarkupLanguageTagCollection)
  TKVHTMLTag* AddTag(std::string_view AName, bool ALink = false);
  TKVHTMLTag* AddTagAsObject(TKVHTMLTag* ATag, bool ALink = false);
  template <class T>
  T* AddTagAsObject(TOwned<T> ATag, bool ALink = false) {
    return inherited::AddTagAsObject(std::move(ATag), ALink);
  }
};

class TKVHTMLTag : public TKVMarkupLanguageTag {
 public:
  KV_CLASS(TKVHTMLTag, TKVMarkupLanguageTag)
  TKVHTMLTag() = default;

  // Closed with cbTrue, unless SetTag makes it a void or nameless element.
  static TOwned<TKVHTMLTag> Create(std::string_view AName, TKVMarkupLanguageElement* AParent = nullptr);
  // Closed as ACloseTag, unless SetTag makes it a void or nameless element.
  static TOwned<TKVHTMLTag> Create(std::string_view AName, TKVCloseTag ACloseTag,
                                   TKVMarkupLanguageElement* AParent = nullptr);

  // The name; then cbFalse for a void element ("area", "br", "frame", "hr", "img", "input", "link") or an empty
  // name, and the preformatted flag for "pre", "a", "div", "tr" and "td" (never cleared again).
  void SetTag(std::string_view AName) override;
  TKVHTMLTagCollection& GetContents() { return static_cast<TKVHTMLTagCollection&>(Contents()); }
  TClass ContentsClass() const override;

 protected:
  bool UsesBaseSerializer() const override;
};

}  // namespace korvella
