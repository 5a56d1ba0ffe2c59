// One content tag of a content page, "{%Type.Name p="v" .q='v'%}": its type, its name and its parameters, and
// the tag written back in the tag language so that a later pass meets it again.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVTag : public TObject {
 public:
  KV_CLASS(TKVTag, TObject)
  TKVTag() = default;
  TKVTag(std::string ATagType, std::string AName) : TagType(std::move(ATagType)), Name(std::move(AName)) {}

  // The part before the dot ("Doc", "Var", "Enum" ...); compared ignoring case everywhere.
  std::string TagType;
  // The part after the dot; for an HTML pseudo-tag (types Img, Link, HRef) the raw HTML tag text.
  std::string Name;
  // "name=value" lines in the order read; a name written with a leading dot keeps it (".Format=0.00").
  TStringList Params;

  // The tag in the tag language: "{%Type.Name a="1" .b='2'%}" (a dotted parameter's value in single quotes, so
  // that reading it again gives the same value).
  std::string AsString() const;
  // The value of the first parameter named AName (ignoring case); ADefault when there is none or it is empty.
  std::string ParamValue(std::string_view AName, std::string_view ADefault = {}) const;
  // Whether TagType / Name equal AText ignoring case.
  bool IsType(std::string_view AText) const;
  bool IsName(std::string_view AText) const;
};

}  // namespace korvella
