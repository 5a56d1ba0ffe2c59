// Escaping of text for every context the framework writes into: HTML text and attributes, script string literals
// (also inside an attribute), XML text and CDATA sections, URL components, HTTP header values and log lines.
// Everything that puts outside data into markup, script, XML, a URL or a header goes through these functions.
// Input is UTF-8; bytes that no rule below names are copied unchanged, so UTF-8 text passes through intact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvella {

// HTML element content: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
std::string EscapeHTMLText(std::string_view S);

// HTML attribute value (either quote style): as EscapeHTMLText, plus CR LF TAB become &#13; &#10; &#9; so that
// the browser keeps them instead of folding them into blanks.
std::string EscapeHTMLAttribute(std::string_view S);
// The same appended to Out, for pages built in one text.
void AppendEscapedHTMLAttribute(std::string& Out, std::string_view S);

// Inside a "..." or '...' script string literal:
//   \ -> \\    " -> \"    ' -> \'    CR -> \r    LF -> \n    TAB -> \t
//   < -> \x3C  > -> \x3E  & -> \x26   (so no "</script>" or "<!--" can appear in the output)
//   U+2028 -> \u2028   U+2029 -> \u2029   (line terminators in older script engines)
//   any other byte below 0x20, and 0x7F -> \xNN (upper-case hexadecimal)
std::string EscapeJSString(std::string_view S);

// An HTML attribute value written between double quotes (as the markup serializer writes every attribute): & < > "
// become &amp; &lt; &gt; &quot; and CR LF TAB become &#13; &#10; &#9;. Apostrophes are kept, so that script in an
// event attribute keeps its single-quoted literals as written.
std::string EscapeHTMLQuotedAttribute(std::string_view S);
// The same appended to Out, for writers that build an attribute of many pieces.
void AppendEscapedHTMLQuotedAttribute(std::string& Out, std::string_view S);

// A script literal inside an HTML attribute (onclick="f('...')"): EscapeHTMLAttribute(EscapeJSString(S)).
std::string EscapeJSInAttribute(std::string_view S);

// XML character data and attribute values: & < > " ' become &amp; &lt; &gt; &quot; &#39;; characters that XML 1.0
// forbids are removed (bytes 0x00-0x1F except TAB LF CR, and U+FFFE / U+FFFF); every invalid UTF-8 sequence
// (stray continuation byte, truncated or overlong sequence, surrogate, value above U+10FFFF) becomes U+FFFD, one
// per maximal invalid subsequence. The result is always well-formed XML text.
std::string EscapeXMLText(std::string_view S);

// S with every invalid UTF-8 sequence replaced by U+FFFD, one per maximal invalid subsequence (as EscapeXMLText
// replaces them); valid text, control characters included, is returned unchanged.
std::string ValidUTF8(std::string_view S);
// Whether S is valid UTF-8 throughout.
bool IsValidUTF8(std::string_view S);
// Appends the code point Code (at most U+10FFFF) to Out as UTF-8.
void AppendUTF8(std::string& Out, std::uint32_t Code);

// S filtered as EscapeXMLText filters it, without the entity replacement: for writers that escape by themselves.
std::string FilterXMLText(std::string_view S);

// XML character data that an XML parser reads back as exactly S (less what XML cannot carry, filtered as by
// EscapeXMLText): only & and < become entities, ">" only where it would end "]]>", and CR becomes &#13; so that
// line ends are not normalised away. Quotes and apostrophes stay as they are.
std::string EscapeXMLCharacterData(std::string_view S);
// EscapeXMLText and EscapeXMLCharacterData appended to Out, for writers that build one text of many pieces.
void AppendEscapedXMLText(std::string& Out, std::string_view S);
void AppendEscapedXMLCharacterData(std::string& Out, std::string_view S);

// A whole CDATA section: "<![CDATA[" + S + "]]>", where S is first filtered like EscapeXMLText (without the
// entity replacement) and then every "]]>" in it is split as "]]]]><![CDATA[>".
std::string WrapCData(std::string_view S);

// A URL component (path segment, query key or value): the RFC 3986 unreserved characters A-Z a-z 0-9 - . _ ~
// are kept, every other byte becomes %XX with upper-case hexadecimal digits.
std::string EscapeURLComponent(std::string_view S);

// Reverses EscapeURLComponent: %XX (hexadecimal digits in either case) becomes the byte; a "%" not followed by
// two hexadecimal digits is kept as it is; with PlusAsSpace "+" becomes a blank (form encoding). The result may
// hold any byte, NUL included: callers that use it as a name must check it.
std::string DecodeURLComponent(std::string_view S, bool PlusAsSpace);

// True when S holds no CR, LF or NUL, so that it cannot end a header or start another.
bool IsSafeHeaderValue(std::string_view S);

// S without its CR, LF and NUL bytes.
std::string SanitizeHeaderValue(std::string_view S);

// A header parameter as a quoted string, quotes included (for filename="..."): '"' and '\' are backslash-escaped,
// control bytes (below 0x20, and 0x7F) are dropped.
std::string QuoteHeaderParameter(std::string_view S);

// A log line (the console, the log file) that may hold request data (paths, methods, header words, exception
// texts): one notification stays one line, so control characters can neither end the line early nor forge a line of
// their own, move the cursor or change the terminal's colours. "\n", "\r" and "\t" are written by name, the other C0
// controls and DEL as "\xHH", and the C1 controls (UTF-8 "\xC2\x80" to "\xC2\x9F", which terminals also obey) as
// "\u0080" to "\u009F". Every other byte, UTF-8 included, stays as it is.
std::string EscapeForLog(std::string_view S);

}  // namespace korvella
