// The plain text that HTML text stands for: what a browser shows for a page's title or a folder's title, for the
// places that must carry text and not markup (a feed's titles, which the feed's own writer escapes for XML).
#pragma once

#include <string>
#include <string_view>

namespace korvella {

// AText with its character references decoded: the named ones of HTML 4 ("&amp;", "&eacute;" ...), decimal
// ("&#233;") and hexadecimal ("&#xE9;") ones, written as UTF-8. A reference that names no character (an unknown
// name, a code beyond U+10FFFF, a surrogate or NUL) and an "&" that begins none stay as written.
std::string HTMLTextToPlain(std::string_view AText);

}  // namespace korvella
