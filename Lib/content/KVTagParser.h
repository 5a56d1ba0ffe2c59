// The tag reader of content pages: copies every character of its input that is not part of a tag to its output and
// hands each content tag it meets to the caller, which writes the tag's value (or the tag again, for a later pass)
// at the tag's place. Every content page is processed by this one loop: make a reader, ask for the next tag until
// there is none, answer each tag.
//
// The language: "{%" Type "." Name, parameters Name="value" or .Name='value', then "%}"; "&lt;" and "&gt;" in a
// value read as "<" and ">". "{%%" ... "%%}" is an escaped block, passed on unprocessed ("{%%" and "%%}" lose one "%"
// each unless KeepEscapes is set). "{%" with a type not followed by "." is dropped up to its "}". With IgnoreHTML
// clear, the HTML tags "<img", "<link" and "<a..." come back as tags of type Img, Link and HRef holding their raw
// text as Name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Lib/core/KVCopyParser.h"
#include "Lib/content/KVTag.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TStream;
class TStrings;

class TKVTagParser : public TObject {
 public:
  KV_CLASS(TKVTagParser, TObject)
  static constexpr std::string_view ParsingError = "Parsing error";

  // Neither stream is owned; without an output nothing is copied.
  explicit TKVTagParser(TStream& AInput, TStream* AOutput = nullptr,
                        std::size_t ABufferSize = KVCopyParserBufferSize);

  // The next tag (the caller owns it), or null at the end of the input; the text before it has been copied.
  // Failures: EParserError "Parser error" for a missing "}" after "%", a missing "=" after a parameter name or a
  // line longer than the buffer; EKVException "Parsing error" for anything else where a parameter or the closing
  // "%" belongs, the end of the input included.
  std::unique_ptr<TKVTag> NextTag();
  // Reads one parameter at the current token into AParams.
  void ReadParam(TStrings& AParams);
  // Writes the tag in the tag language, so that a later pass over the output meets it again.
  void ReIntroduceTag(const TKVTag& ATag) { WriteString(ATag.AsString()); }
  void WriteString(std::string_view AText) { FParser.Write(AText); }
  // True for Sys, Var, User and Doc.
  static bool IsOurTagType(std::string_view ATypeName);

  TKVCopyParser& Parser() noexcept { return FParser; }
  // The line (from 1) where the last tag, escaped block or dropped construct began: of the tag NextTag returned,
  // or of the one it failed inside.
  int TagLine() const noexcept { return FTagLine; }

  // Keep escaped blocks as they are (the page processor's first two passes).
  bool KeepEscapes = false;
  // Copy HTML tags as text; cleared, the HTML pseudo-tags come back as tags (the page templater).
  bool IgnoreHTML = true;

 private:
  std::unique_ptr<TKVTag> ReadContentTag();
  std::unique_ptr<TKVTag> ReadHTMLTag(std::string_view AType);
  void CopyEscapedBlock();
  void DropConstruct();
  // The HTML pseudo-tag type at a "<" token; empty when the tag is none of them.
  std::string_view HTMLTagType();

  TKVCopyParser FParser;
  int FTagLine = 0;
};

}  // namespace korvella
