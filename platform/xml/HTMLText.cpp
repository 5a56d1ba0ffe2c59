// The plain text of HTML text (see HTMLText.h); the names of HTML's character entities come from the system's HTML
// parser, which knows them all.
#include "platform/xml/HTMLText.h"

#include <libxml/HTMLparser.h>

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/rtl/Escape.h"

namespace korvella {

namespace {

// A reference's name or number is never longer than this; a longer run is no reference.
constexpr std::size_t kLongestReference = 32;

bool IsCharacter(std::uint32_t ACode) { return ACode != 0 && ACode <= 0x10FFFF && (ACode < 0xD800 || ACode > 0xDFFF); }

// The character the reference between "&" and ";" names ("amp", "#233", "#xE9").
std::optional<std::uint32_t> Referenced(std::string_view AName) {
  if (AName.empty()) return std::nullopt;
  if (AName[0] != '#') {
    const std::string name(AName);
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (entity == nullptr) return std::nullopt;
    return entity->value;
  }
  const bool hex = AName.size() > 1 && (AName[1] == 'x' || AName[1] == 'X');
  const std::string_view digits = AName.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !IsCharacter(code))
    return std::nullopt;
  return code;
}

}  // namespace

std::string HTMLTextToPlain(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    const std::size_t amp = AText.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(AText, i, amp - i);
    const std::size_t semicolon = AText.find(';', amp + 1);
    std::optional<std::uint32_t> code;
    if (semicolon != std::string_view::npos && semicolon - amp - 1 <= kLongestReference)
      code = Referenced(AText.substr(amp + 1, semicolon - amp - 1));
    if (!code) {
      out += '&';
      i = amp + 1;
      continue;
    }
    AppendUTF8(out, *code);
    i = semicolon + 1;
  }
  out.append(AText.substr(std::min(i, AText.size())));
  return out;
}

}  // namespace korvella
