// Content tags (see KVTag.h).
#include "Lib/content/KVTag.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr std::string_view kOpen = "{%";
constexpr std::string_view kClose = "%}";
}  // namespace

std::string TKVTag::AsString() const {
  // A blank follows the name, and Trim removes the last one, so a tag without parameters gives
  // "{%Doc.Body%}".
  std::string text = std::string(kOpen) + TagType + "." + Name + " ";
  for (int i = 0; i < Params.Count(); ++i) {
    const std::string name = Params.Names(i);
    // The reader ends a dotted parameter's value at an apostrophe, so using the same quote here
    // lets the tag be read back.
    const char quote = name.starts_with('.') ? '\'' : '"';
    text += name + "=" + quote + Params.ValueFromIndex(i) + quote + " ";
  }
  return Trim(text) + std::string(kClose);
}

std::string TKVTag::ParamValue(std::string_view AName, std::string_view ADefault) const {
  const std::string value = Params.Values(AName);
  // An empty value counts as missing and yields ADefault.
  return value.empty() ? std::string(ADefault) : value;
}

bool TKVTag::IsType(std::string_view AText) const { return SameText(TagType, AText); }

bool TKVTag::IsName(std::string_view AText) const { return SameText(Name, AText); }

}  // namespace korvella
