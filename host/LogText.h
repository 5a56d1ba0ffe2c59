// How the host writes text that may hold request data (paths, methods, header words, exception texts) into its
// console log: one notification is one line, so control characters are escaped and can neither end the line early
// nor forge a line of their own, move the cursor or change the terminal's colours.
#pragma once

#include <string>
#include <string_view>

namespace korvella {

// Text with every control character written as an escape: "\n", "\r" and "\t" by name, the other C0 controls and
// DEL as "\xHH", and the C1 controls (UTF-8 "\xC2\x80" to "\xC2\x9F", which terminals also obey) as "\u0080" to
// "\u009F". Every other byte, UTF-8 included, stays as it is.
std::string EscapeForLog(std::string_view Text);

}  // namespace korvella
