// Shared pieces of the control library's renderers (see KVCompRendering.h).
#include "Lib/controls/KVCompRendering.h"

#include <array>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Indexed by the TAlignment value; TextAlignStyle uses at(), which throws for any value past the
// third.
constexpr std::array<std::string_view, 3> kTextAlign = {"text-align:left;", "text-align:right;", "text-align:center;"};
constexpr std::string_view kUnderlineOpen = "<u>";
constexpr std::string_view kUnderlineClose = "</u>";

// The attributes the layout gives a control's element, and the suffix of the class of a control's style rule.
constexpr std::string_view kIdAttribute = "id";
constexpr std::string_view kNameAttribute = "name";
constexpr std::string_view kClassAttribute = "class";
constexpr std::string_view kStyleAttribute = "style";
// A control whose class is its HTML name plus this suffix uses its own rule from the page's style
// sheet.
constexpr std::string_view kRuleClassSuffix = "CSS";

// A page rendered without a session is written for this browser.
constexpr TKVBrowser kBrowserWithoutSession = brIE;

// Only ASCII letters are folded; bytes of UTF-8 sequences compare exactly, so non-ASCII letters of
// different case never match.
char FoldCase(char AChar) { return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar - 'A' + 'a') : AChar; }

// Plain left-to-right search for the first match. For example, "Open file" with part "F" gives 5.
std::size_t FindIgnoringCase(std::string_view AText, std::string_view APart) {
  // An empty part or one longer than the text gives npos, so an empty hot key leaves the caption
  // only escaped.
  if (APart.empty() || APart.size() > AText.size()) return std::string_view::npos;
  for (std::size_t at = 0; at + APart.size() <= AText.size(); ++at) {
    std::size_t i = 0;
    while (i < APart.size() && FoldCase(AText[at + i]) == FoldCase(APart[i])) ++i;
    if (i == APart.size()) return at;
  }
  return std::string_view::npos;
}

// The escaping that HotKeyCaption applies to each piece of the caption.
std::string Escaped(std::string_view AText) { return TKVBaseHTMLControl::TextToHTML(AText, true, false); }

}  // namespace

TKVBrowser RenderBrowser(const TKVCompContext* AContext) {
  // With no context, or a context without a web application, the page is written for the fallback
  // browser.
  if (AContext == nullptr || AContext->WebApplication() == nullptr) return kBrowserWithoutSession;
  return AContext->Browser();
}

TKVBrowser RenderBrowser(const TKVPageContext40* APageContext) {
  if (APageContext == nullptr || APageContext->WebApplication() == nullptr) return kBrowserWithoutSession;
  return APageContext->Browser();
}

std::string_view TextAlignStyle(TAlignment AAlignment) { return kTextAlign.at(static_cast<std::size_t>(AAlignment)); }

std::string ColorStyle(std::string_view AName, TKVColor AColor, std::string_view ASeparator, std::string_view AEnd) {
  // For example, "background-color" with a set red colour gives "background-color:#FF0000;";
  // clNone gives "".
  if (AColor == clNone) return {};
  return std::string(AName) + std::string(ASeparator) + ColorToRGBString(AColor) + std::string(AEnd);
}

// Each piece is escaped separately so that the inserted tags never split an escape. For example,
// "Open file" with hot key "F" gives "Open <u>F</u>ile", since the match is at 5 and the key keeps
// its own spelling.
std::string HotKeyCaption(std::string_view ACaption, std::string_view AHotKey) {
  const std::size_t at = FindIgnoringCase(ACaption, AHotKey);
  if (at == std::string_view::npos) return Escaped(ACaption);
  std::string text = Escaped(ACaption.substr(0, at));
  text += kUnderlineOpen;
  text += Escaped(AHotKey);
  text += kUnderlineClose;
  text += Escaped(ACaption.substr(at + AHotKey.size()));
  return text;
}

std::string WithinMaxLength(const std::string& AText, int AMaxLength) {
  // When the byte length is within the limit, the character count is too, since each character
  // takes at least one byte.
  if (AMaxLength <= 0 || AText.size() <= static_cast<std::size_t>(AMaxLength)) return AText;
  int characters = 0;
  for (std::size_t at = 0; at < AText.size(); ++at) {
    // A byte starts a character unless it is a UTF-8 continuation byte (10xxxxxx).
    const bool starts = (static_cast<unsigned char>(AText[at]) & 0xC0) != 0x80;
    // The cut falls before the lead byte of character AMaxLength+1. For example, "héllo" with
    // limit 2: the lead bytes at 0, 1 and 3 are counted, and at 3 the count equals 2, so "hé" (3
    // bytes) is returned.
    if (starts && characters++ == AMaxLength) return AText.substr(0, at);
  }
  // Reached when the text has more bytes than the limit but no more characters, as with multi-byte
  // text.
  return AText;
}

void AddRequiredValidation(TKVCompContext* AContext, const std::string& AHTMLName, const std::string& AFriendlyName) {
  if (AContext == nullptr) return;
  // The client object is named after the control plus "KVCL"; the condition is true only when that
  // object exists and its value is empty.
  const std::string object = AHTMLName + "KVCL";
  AContext->AddValidation(object + " != null && " + object + ".value.length==0",
                          TKVBaseHTMLControl::TextToJSStringLiteral(Format(RSValidationRequeredField, AFriendlyName)));
}

void AddSelectionRequiredValidation(TKVCompContext* AContext, const std::string& AHTMLName,
                                    const std::string& AFriendlyName) {
  if (AContext == nullptr) return;
  const std::string object = AHTMLName + "KVCL";
  // Same pattern as above; a value of "-1" stands for no entry chosen.
  AContext->AddValidation(object + " != null && " + object + ".value==\"-1\"",
                          TKVBaseHTMLControl::TextToJSStringLiteral(Format(RSSelectionRequired, AFriendlyName)));
}

std::string InternalURLBase(const TKVCompContext* AContext) {
  // A null context gives no session and so ""; unlike the progress bar, there is no fallback to
  // the current application.
  const IKVFormSession* session = FormSession(AContext != nullptr ? AContext->WebApplication() : nullptr);
  return session != nullptr ? session->GetInternalURLBase() : std::string();
}

// Counts the bytes that are not continuation bytes, so a stray continuation byte counts as
// nothing.
std::size_t CharacterCount(std::string_view AText) {
  std::size_t count = 0;
  for (const char c : AText)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string PageElementMarkup(TKVCustomControl* AControl, TKVCompContext* AContext, TKVHTMLTag* ATag) {
  // A null control or tag gives "".
  if (AControl == nullptr || ATag == nullptr) return {};
  const std::string name = AControl->get_HTMLName();
  // The id is set only when the tag has none, so an id the control rendered itself is kept.
  ATag->AddStringParamWhenEmpty(kIdAttribute, name);
  // Only input controls get a name, which is the field their value is posted under.
  if (InputInterface(AControl) != nullptr) ATag->AddStringParamWhenEmpty(kNameAttribute, name);
  // Class and style are added only when the control rendered no class of its own.
  if (ATag->ParamValue(kClassAttribute).empty()) {
    const std::string cssClass = AControl->RenderCSSClass(nullptr);
    ATag->AddStringParam(kClassAttribute, EscapeHTMLQuotedAttribute(cssClass));
    // The page's style sheet holds the rule of the control's own class; with a class of its own the element carries
    // its style itself.
    if (cssClass != name + std::string(kRuleClassSuffix))
      ATag->AddStringParam(kStyleAttribute, EscapeHTMLQuotedAttribute(AControl->RenderStyle(AContext)));
  }
  // The application's tag hook sees the element as it sees the page's.
  AControl->DoHTMLTag(ATag);
  // MakeHTMLTag writes the finished tag, with its tab index and extra attributes, into the stream,
  // whose text is returned.
  TKVRenderStream stream;
  AControl->MakeHTMLTag(ATag, stream);
  return stream.Extract();
}

}  // namespace korvella
