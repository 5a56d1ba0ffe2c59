// What the renderers of the control library share: the browser a rendering is for, the style text of a text
// alignment, the hot-key caption of buttons and the cut of a posted text to a maximum length. Internal to the
// library.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVColor.h"
#include "platform/controls/Controls.h"

namespace korvella {

class TKVCompContext;
class TKVCustomControl;
class TKVHTMLTag;
class TKVPageContext40;

// The browser the rendering is for: the context's session's, Internet Explorer without a session (the browser the
// controls' style texts fall back to).
TKVBrowser RenderBrowser(const TKVCompContext* AContext);
TKVBrowser RenderBrowser(const TKVPageContext40* APageContext);

// "text-align:left;", "text-align:right;" or "text-align:center;".
std::string_view TextAlignStyle(TAlignment AAlignment);

// AName ASeparator RGB text AEnd for a colour that is set, else nothing: "background-color:#FF0000;".
std::string ColorStyle(std::string_view AName, TKVColor AColor, std::string_view ASeparator = ":",
                       std::string_view AEnd = ";");

// The caption of a button with a hot key, as HTML: the first occurrence of AHotKey (ignoring ASCII case) in the raw
// caption is underlined with the key as AHotKey spells it, and each piece is escaped (line breaks converted), so an
// escape sequence is never cut. Without an occurrence, the escaped caption.
std::string HotKeyCaption(std::string_view ACaption, std::string_view AHotKey);

// The page's check of a required field before a submit: the control named AHTMLName must not be empty; the message
// names AFriendlyName.
void AddRequiredValidation(TKVCompContext* AContext, const std::string& AHTMLName, const std::string& AFriendlyName);

// The page's check before a submit that the selection control named AHTMLName has an entry chosen (its client
// object's value is not -1); the message names AFriendlyName.
void AddSelectionRequiredValidation(TKVCompContext* AContext, const std::string& AHTMLName,
                                    const std::string& AFriendlyName);

// The page element of AControl as the page's layout writes it: ATag (what the control rendered for the page) with
// the id and, for an input control, the name the layout gives it, the class of the control's style rule (or its own
// class with its style written into the element), what the control's OnHTMLTag hook adds, its tab index and its extra
// attributes. What an asynchronous update sends when the control's element on the page is to be replaced by another
// kind of element.
std::string PageElementMarkup(TKVCustomControl* AControl, TKVCompContext* AContext, TKVHTMLTag* ATag);

// Where the page finds the built-in files: the session's internal URL base; "" without a session.
std::string InternalURLBase(const TKVCompContext* AContext);

// "true" or "false".
// AText cut after AMaxLength characters (whole UTF-8 sequences); AMaxLength 0 or less: no limit. A page's maxlength
// binds only browsers that keep to it, so inputs with a maximum cut what is posted to them.
std::string WithinMaxLength(const std::string& AText, int AMaxLength);

inline const char* BoolText(bool AValue) { return AValue ? "true" : "false"; }

// Stores AValue in AField; true when it changed.
template <class T>
bool ChangeValue(T& AField, const T& AValue) {
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

// The number of characters of a UTF-8 text (its lead bytes).
std::size_t CharacterCount(std::string_view AText);

}  // namespace korvella
