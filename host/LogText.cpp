// Escaping of the host's log lines (see LogText.h).
#include "host/LogText.h"

#include <algorithm>

namespace korvella {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr unsigned char Delete = 0x7F;
constexpr unsigned char C1Lead = 0xC2;  // UTF-8 lead byte of U+0080 to U+00BF
constexpr unsigned char C1Last = 0x9F;

struct TNamedEscape {
  char Control;
  std::string_view Escape;
};
constexpr TNamedEscape NamedEscapes[] = {{'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};

// C0 controls (0x00 to 0x1F) and DEL; bytes from 0x80 up go on to IsC1At or are copied, so UTF-8
// sequences pass through unchanged.
bool IsControl(unsigned char Byte) { return Byte < 0x20 || Byte == Delete; }

// The continuation byte must be present: a 0xC2 that ends the text is copied unchanged, like any
// other lead byte.
bool IsC1At(std::string_view Text, std::size_t At) {
  return static_cast<unsigned char>(Text[At]) == C1Lead && At + 1 < Text.size() &&
         static_cast<unsigned char>(Text[At + 1]) >= 0x80 && static_cast<unsigned char>(Text[At + 1]) <= C1Last;
}

void AppendHex(std::string& Out, std::string_view Prefix, unsigned char Byte) {
  Out += Prefix;
  Out += HexDigits[Byte >> 4];
  Out += HexDigits[Byte & 0x0F];
}

// A named escape wins over hex; ESC (0x1B) has no name and becomes "\x1b".
void AppendControl(std::string& Out, unsigned char Byte) {
  const auto* Named = std::find_if(std::begin(NamedEscapes), std::end(NamedEscapes),
                                   [Byte](const TNamedEscape& E) { return E.Control == static_cast<char>(Byte); });
  if (Named != std::end(NamedEscapes)) {
    Out += Named->Escape;
    return;
  }
  AppendHex(Out, "\\x", Byte);
}

}  // namespace

std::string EscapeForLog(std::string_view Text) {
  std::string Out;
  // Sized for text with nothing to escape, since each escape only lengthens the output.
  Out.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const auto Byte = static_cast<unsigned char>(Text[At]);
    if (IsControl(Byte)) {
      AppendControl(Out, Byte);
    } else if (IsC1At(Text, At)) {
      AppendHex(Out, "\\u00", static_cast<unsigned char>(Text[++At]));
    } else {
      Out += Text[At];
    }
  }
  return Out;
}

}  // namespace korvella
