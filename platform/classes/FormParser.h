// The text form format: a parser that hands objects and properties to a handler as it reads them (the reader
// builds components that way, without a tree in between), and the tree of a resource built with it.
//
//   object Name: TClass            (also `inherited`, `inline`; `object TClass` for an unnamed component)
//     Width = 640                  integers, decimal or $hex, optionally negative
//     Ratio = 1.5                  floats (a "." or an exponent)
//     Caption = 'It''s' + #13#10   strings: quoted parts and #nn character codes, "+" joins parts across lines
//     Align = alClient             identifiers (enumeration values, True/False, component references, events)
//     Options = [woButtons, woMenuBar]
//     Lines.Strings = ('a' 'b')    lists; dotted paths reach nested objects
//     Items = < item Caption = 'x' end >
//     Data = { 0A1B }              binary data in hex
//     object Child: TOther ... end children follow the properties
//   end
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/TypInfo.h"

namespace korvella {

// Limits that keep a hostile resource from exhausting the stack or the memory.
inline constexpr std::size_t kMaxFormResourceSize = 16 * 1024 * 1024;  // bytes of text
inline constexpr int kMaxFormNesting = 64;                              // objects, lists and collections
inline constexpr std::size_t kMaxFormNodes = 500000;                    // objects, properties and values

enum TFormObjectKind { okObject, okInherited, okInline };

struct TFormObjectHeader {
  TFormObjectKind Kind = okObject;
  std::string Name;       // empty for an unnamed component
  std::string ClassName;
  int Line = 0;
  int Column = 0;
};

struct TFormObject : TFormObjectHeader {
  std::vector<TFormProperty> Props;
  std::vector<TFormObject> Children;
};

// Receives a resource as it is parsed: BeginObject, its properties in order, its children, EndObject.
class TFormHandler {
 public:
  virtual ~TFormHandler() = default;
  virtual void BeginObject(const TFormObjectHeader& Header) = 0;
  // The handler may move from Prop.
  virtual void Property(TFormProperty& Prop) = 0;
  virtual void EndObject() = 0;
};

// Parses one root object. Raises EParserError "<problem> at line L, column C" for malformed text, for text
// beyond kMaxFormResourceSize, nesting beyond kMaxFormNesting and more than kMaxFormNodes nodes; the handler
// has then seen what came before the fault.
void ParseFormText(std::string_view Text, TFormHandler& Handler);
TFormObject ParseFormText(std::string_view Text);

// Writes a tree back as text (two blanks of indent per level, CR LF line ends are not used: "\n").
std::string FormObjectToText(const TFormObject& Object);

}  // namespace korvella
