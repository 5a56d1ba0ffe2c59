// The control-library base: settings, the refresh flag, submit scripts, asynchronous events, posted values, and the
// rendering of the control (position, style, class, hint, client object, asynchronous element).
#include "Lib/forms/KVControl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVFontStyleText.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVLineWriter.h"
#include "Lib/forms/KVReadyText.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// One click handler from the event's code and its hooked pieces, run as the client object runs them: in order, each
// as a function of its own, a piece that returns false stopping the rest. A lone piece is written as it is.
std::string ChainedHandler(const std::vector<std::string>& APieces) {
  if (APieces.size() == 1) return APieces.front();
  std::string chained;
  for (std::size_t i = 0; i < APieces.size(); ++i) {
    const std::string call = "(function(event){" + APieces[i] + "}).call(this, event)";
    chained += i + 1 < APieces.size() ? "if (" + call + " === false) return false;" : "return " + call + ";";
  }
  return chained;
}

using namespace std::string_view_literals;

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kClientObjectSuffix = "KVCL";
constexpr std::string_view kFormClientObject = "KVCLForm";
constexpr std::string_view kCSSClassSuffix = "CSS";
constexpr std::string_view kTitleParam = "title";
constexpr std::string_view kHintApostrophe = "&#39";
constexpr std::string_view kLinkTag = "A";
constexpr std::string_view kHrefParam = "HREF";
constexpr std::string_view kLinkHref = "#";
constexpr std::string_view kOnClickParam = "OnClick";
constexpr std::string_view kOnClickEvent = "OnClick";
constexpr std::string_view kURLApostrophe = "%27";
// The content-tracking hooks of every input control, prepared once with what they write.
const TKVScriptEvents::THookSet& ContentChangeHooks() {
  static const TKVScriptEvents::THookSet hooks({"OnChange", "OnKeyPress", "OnClick", "OnSelect"},
                                               "OnControlContentChange(event);");
  return hooks;
}
// What the content-tracking hooks write for an input control that has no other event (most of them): its functions
// for either parameter list and the lines that hook them into its client object, ready to be written with the
// control's name put in. Taken from the set's own texts, so that both ways write the same.
struct TReadyContentHooks {
  explicit TReadyContentHooks(const TKVScriptEvents::THookSet& ASet) : Ready(ASet.Ready()) {
    if (!Ready) return;
    Functions = FromSplice(ASet.Functions(brGecko));
    BareFunctions = FromSplice(ASet.Functions(brIE));
    ObjectLines = FromSplice(ASet.ObjectLines());
  }
  const TKVReadyText& FunctionsFor(TKVBrowser ABrowser) const noexcept {
    return ABrowser == brIE ? BareFunctions : Functions;
  }

  bool Ready;
  TKVReadyText Functions;
  TKVReadyText BareFunctions;
  TKVReadyText ObjectLines;

 private:
  // A character no name stands in for in the set's texts: the set is only ready when none of its texts holds it.
  static constexpr char kMark = '\x01';
  static TKVReadyText FromSplice(const TKVNameSplice& ASplice) {
    std::string marked;
    ASplice.AppendTo(marked, std::string_view(&kMark, 1));
    return TKVReadyText(marked, kMark);
  }
};
const TReadyContentHooks& ReadyContentHooks() {
  static const TReadyContentHooks hooks(ContentChangeHooks());
  return hooks;
}
// The status-line hooks of a control with a hint or status text: shown on these events, hidden (a prepared
// script, shared by every control) on those.
struct TStatusHooks {
  std::array<std::string, 2> ShowEvents{"OnMouseOver", "OnFocus"};
  std::array<std::string, 2> HideEvents{"OnMouseOut", "OnBlur"};
  TKVScriptEvents::THookScript Hide{"return Status('')"};
};
constexpr std::string_view kStatusShowOpen = "return Status('";
constexpr std::string_view kStatusShowClose = "')";
// The submit call of a click and the asynchronous event call, around the texts they carry.
constexpr std::string_view kReturnCall = "return ";
constexpr std::string_view kReturnFalse = "return false;";
constexpr std::string_view kSubmitClickOpen = "SubmitClickConfirm('";
constexpr std::string_view kSubmitClickParam = "','";
constexpr std::string_view kSubmitClickValidate = "', ";
constexpr std::string_view kSubmitClickConfirmation = ", '";
constexpr std::string_view kSubmitClickClose = "');";
constexpr std::size_t kSubmitClickRoom = 64;
constexpr std::string_view kAjaxEventOpen = "processAjaxEvent(event, ";
constexpr std::size_t kAjaxEventRoom = 96;
constexpr std::string_view kReturnWord = "return";
constexpr std::string_view kReturnTrueLine = "\r\nreturn true;";
// The room of a control's start-up code: the line that makes its client object besides the names in it, and each
// hook line besides its three names.
constexpr std::size_t kClientObjectLineRoom = 40;
constexpr std::size_t kHookLineRoom = 48;
// No z-index is written for this value; any other is written raised by the base.
constexpr int kNoZIndex = -100;
constexpr int kZIndexBase = 100;
// The room an inline style starts with: position, size, clip and font fit.
constexpr std::size_t kStyleRoom = 256;
constexpr std::string_view kStyleElement = "style";
constexpr std::string_view kAttributeElement = "attribute";
constexpr std::string_view kAttributeName = "name";
// The same element written around a name and a value that need no escaping.
constexpr std::string_view kPlainAttributeOpen = "\r\n  <attribute name=\"";
constexpr std::string_view kPlainAttributeValue = "\">";
constexpr std::string_view kPlainAttributeClose = "</attribute>";
static_assert(kPlainAttributeOpen.substr(5, kAttributeElement.size()) == kAttributeElement &&
              kPlainAttributeClose.substr(2, kAttributeElement.size()) == kAttributeElement);

// The asynchronous events: the client event hooked, the callback name, and how the browser runtime sends it.
struct TAsyncEventRow {
  std::string_view ClientEvent;
  std::string_view CallBackName;
  bool DirectSend;
  bool Append;
};
const std::array<TAsyncEventRow, KVAsyncEventCount> kAsyncEvents = {{
    {"OnClick", "DoOnAsyncClick", false, true},
    {"OnDblClick", "DoOnAsyncDoubleClick", false, true},
    {"OnChange", "DoOnAsyncChange", false, false},
    {"OnFocus", "DoOnAsyncEnter", true, false},
    {"OnBlur", "DoOnAsyncExit", true, false},
    {"OnKeyDown", "DoOnAsyncKeyDown", false, true},
    {"OnKeyUp", "DoOnAsyncKeyUp", false, true},
    {"OnKeyPress", "DoOnAsyncKeyPress", false, true},
    {"OnMouseDown", "DoOnAsyncMouseDown", true, true},
    {"OnMouseMove", "DoOnAsyncMouseMove", false, false},
    {"OnMouseOver", "DoOnAsyncMouseOver", false, false},
    {"OnMouseOut", "DoOnAsyncMouseOut", false, false},
    {"OnMouseUp", "DoOnAsyncMouseUp", false, true},
    {"OnSelect", "DoOnAsyncSelect", false, true},
    {"OnLoad", "DoOnAsyncLoad", false, true},
    {"OnUnLoad", "DoOnAsyncUnLoad", false, true},
}};

// The CSS cursor of each TKVCursor value; crHandPoint shows the pointing hand.
constexpr std::array<std::string_view, 17> kCursors = {
    "",          "crosshair; ", "default; ",  "pointer; ",  "move; ",  "e-resize; ", "ne-resize; ", "nw-resize; ",
    "n-resize; ", "se-resize; ", "sw-resize; ", "s-resize; ", "w-resize; ", "text; ",   "wait; ",     "pointer; ",
    "help; "};
constexpr std::array<std::string_view, 7> kAlignNames = {"alNone",  "alTop",    "alBottom", "alLeft",
                                                         "alRight", "alClient", "alCustom"};

const TStatusHooks& StatusHooks() {
  static const TStatusHooks hooks;
  return hooks;
}

std::string Lit(std::string_view AText) { return TKVBaseHTMLControl::TextToJSStringLiteral(AText); }


std::string_view BoolText(bool AValue) { return AValue ? "true"sv : "false"sv; }

// Whether a script string literal holds AText as it is: none of the characters that
// TKVBaseHTMLControl::AppendJSStringLiteral writes otherwise (the two change together).
bool IsPlainLiteral(std::string_view AText) noexcept {
  for (const char c : AText) {
    switch (c) {
      case '\n': case '\r': case '"': case '\'': case '\\': case '<': case '>': return false;
      default: break;
    }
  }
  return true;
}

// "return SubmitClickConfirm('NAME','PARAM', VALIDATE, 'CONFIRMATION');", or the call followed by "return false;",
// built in one text. Names and parameters mostly need no escaping: then the text is made at once from its parts.
std::string SubmitClickHandler(std::string_view AName, std::string_view AParam, bool AValidate,
                               std::string_view AConfirmation, bool AReturnFalse) {
  std::string script;
  if (IsPlainLiteral(AName) && IsPlainLiteral(AParam) && IsPlainLiteral(AConfirmation)) {
    AppendParts(script, AReturnFalse ? ""sv : kReturnCall, kSubmitClickOpen, AName, kSubmitClickParam, AParam,
                kSubmitClickValidate, BoolText(AValidate), kSubmitClickConfirmation, AConfirmation, kSubmitClickClose,
                AReturnFalse ? kReturnFalse : ""sv);
    return script;
  }
  script.reserve(kSubmitClickRoom + AName.size() + AParam.size() + AConfirmation.size());
  if (!AReturnFalse) script += kReturnCall;
  script += kSubmitClickOpen;
  TKVBaseHTMLControl::AppendJSStringLiteral(script, AName);
  script += kSubmitClickParam;
  TKVBaseHTMLControl::AppendJSStringLiteral(script, AParam);
  script += kSubmitClickValidate;
  script += BoolText(AValidate);
  script += kSubmitClickConfirmation;
  TKVBaseHTMLControl::AppendJSStringLiteral(script, AConfirmation);
  script += kSubmitClickClose;
  if (AReturnFalse) script += kReturnFalse;
  return script;
}

TKVBrowserType BrowserTypeOf(TKVApplication* ASession) {
  const IKVFormSession* session = FormSession(ASession);
  return session != nullptr ? session->GetBrowserType() : TKVBrowserType{};
}

// The browser of the session the calling thread serves.
TKVBrowserType CurrentBrowserType() { return BrowserTypeOf(CurrentWebApplication()); }

// Gecko browsers draw a frame's border inside the box, so the control inside is smaller.
bool FramesShrinkTheBox() {
  const TKVBrowser browser = CurrentBrowserType().Browser;
  return browser == brGecko || browser == brNetscape6;
}

bool IsShown(TComponent* AComponent) {
  if (IKVBaseControl* control = BaseControlInterface(AComponent)) return control->get_Visible();
  const auto* control = ObjectAs<TControl>(AComponent);
  return control != nullptr && control->Visible();
}

// The hint as a title attribute value: escaped for the attribute, apostrophes as "&#39" (with the ";" only where a
// digit or a ";" follows, which would otherwise change what the reference means).
std::string HintAttribute(std::string_view AHint) {
  std::string escaped = EscapeHTMLQuotedAttribute(AHint);
  // Most hints hold no apostrophe: the escaped text is the value as it is.
  if (escaped.find('\'') == std::string::npos) return escaped;
  std::string text;
  text.reserve(escaped.size() + 8);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\'') {
      text += escaped[i];
      continue;
    }
    text += kHintApostrophe;
    const char next = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
    if ((next >= '0' && next <= '9') || next == ';') text += ';';
  }
  return text;
}

// Whether a hint is its own title attribute value: none of its characters is escaped or written otherwise (most
// hints are plain words), so that it needs no text of its own.
bool IsPlainHint(std::string_view AHint) noexcept {
  for (const char c : AHint) {
    switch (c) {
      case '&': case '<': case '>': case '"': case '\'': case '\r': case '\n': case '\t': return false;
      default: break;
    }
  }
  return true;
}

bool ActiveFormHasUploadControl() {
  const IKVFormSession* session = FormSession(CurrentWebApplication());
  auto* form = ObjectAs<TKVContainer>(session != nullptr ? session->GetActiveForm() : nullptr);
  return form != nullptr && form->FirstUploadControl() != nullptr;
}

// ---- the asynchronous element ----------------------------------------------------------------------------------------

// A property child holding AValue as character data the browser reads back exactly ("innerhtml" takes markup into
// its CDATA section as it is), made as a child tag. The tag lower-cases the name itself; the escaped text is made
// once and handed to its element.
void AddPropertyTag(TKVXMLTag* ATag, std::string_view AName, std::string_view AValue) {
  auto* child = static_cast<TKVXMLTag*>(ATag->Contents().AddTag(AName));
  if (AValue.empty()) return;
  child->Contents().AddText({})->TakeText(child->GetCDATA() ? std::string(AValue) : EscapeXMLCharacterData(AValue));
}

// The property children of a control's element written straight as the text their child tags would write: each on
// a line of its own one step in, its lower-case name, its value as character data (one CDATA section for
// "innerhtml") and its closing text. The children of one call go into the element as a single text, instead of a
// tag, a contents list and a text each that are built, written and freed for every reply. An element that writes
// its children otherwise (nameless or preformatted) and a name that opens a line of its own get child tags.
// A control's element gets children from several calls (its common properties, then its own): a call that finds
// the text the previous one wrote still last in the element goes on writing in it, since texts side by side are
// written one after the other and one text writes the same bytes as two.
class TPropertyChildren {
 public:
  explicit TPropertyChildren(TKVXMLTag* ATag)
      : FTag(ATag), FDirect(ATag != nullptr && !ATag->GetTag().empty() && !ATag->GetPreformatted()) {
    if (FDirect) TakeBackLastText();
  }
  // A call that ends early leaves the text it went on with as it found it.
  ~TPropertyChildren() {
    if (FReused == nullptr) return;
    FText.resize(FBase);
    FReused->TakeText(std::move(FText));
  }
  TPropertyChildren(const TPropertyChildren&) = delete;
  TPropertyChildren& operator=(const TPropertyChildren&) = delete;

  // A child whose name is known before the program runs: its lower-case name, its opening and closing texts and
  // what Open would find out about it, put together once.
  struct TKnownChild {
    explicit TKnownChild(std::string_view AName) : Name(AName), Lower(AName) {
      for (char& c : Lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      Plain = !TKVMarkupLanguageTag::OpensOnNewLine(Lower) && !TKVXMLTag::CarriesMarkup(Lower);
      OpenText.append(kChildBreak).append("<"sv).append(Lower).append(">"sv);
      CloseText.append("</"sv).append(Lower).append(">"sv);
    }
    std::string_view Name;
    std::string Lower;
    std::string OpenText;
    std::string CloseText;
    // Written as text between its opening and closing texts (neither a line of its own nor a CDATA section).
    bool Plain = false;
  };

  // As Add; AEscaped says AValue needs no escaping (a word of the program's own, such as "true").
  void Add(const TKnownChild& AChild, std::string_view AValue, bool AEscaped = false) {
    if (FTag == nullptr) return;
    if (!FDirect || !AChild.Plain) {
      Add(AChild.Name, AValue);
      return;
    }
    if (FText.capacity() < kRoom) FText.reserve(kRoom);
    FText += AChild.OpenText;
    if (AEscaped)
      FText += AValue;
    else
      AppendEscapedXMLCharacterData(FText, AValue);
    FText += AChild.CloseText;
  }

  void Add(std::string_view AName, std::string_view AValue) {
    if (FTag == nullptr) return;
    if (!Open(AName)) {
      AddPropertyTag(FTag, AName, AValue);
      return;
    }
    if (TKVXMLTag::CarriesMarkup(FName))
      FText += WrapCData(AValue);
    else
      AppendEscapedXMLCharacterData(FText, AValue);
    Close();
  }
  // The text a style element's contents are written into: its opening text is written first and closed (or taken
  // back when nothing went in) by EndStyle. An element that gets child tags has the contents written apart.
  std::string& BeginStyle() {
    if (!FDirect) {
      FStyle.clear();
      return FStyle;
    }
    FStyleMark = FText.size();
    const TStyleTexts& style = StyleTexts();
    if (style.OnNewLine) {
      Open(kStyleElement);
      return FText;
    }
    if (FText.capacity() < kRoom) FText.reserve(kRoom);
    FText += style.Open;
    return FText;
  }
  void EndStyle(bool AAny) {
    if (FDirect) {
      const TStyleTexts& style = StyleTexts();
      if (!AAny) {
        FText.resize(FStyleMark);
      } else if (style.OnNewLine) {
        FName.assign(kStyleElement);
        Close();
      } else {
        FText += style.Close;
      }
      return;
    }
    if (!AAny || FTag == nullptr) return;
    Flush();
    TKVMarkupLanguageTag* style = FTag->Contents().AddTag(kStyleElement);
    if (!FStyle.empty()) style->Contents().AddText(FStyle);
  }
  // Hands the children written so far to the element.
  void Flush() {
    TKVTextElement* text = std::exchange(FReused, nullptr);
    if (text == nullptr) {
      if (FText.empty()) return;
      text = FTag->Contents().AddText({});
    }
    text->TakeText(std::move(FText));
    FText.clear();
    LastText() = {FTag, text, text->Text().data(), text->Text().size()};
  }

 private:
  // The text element the children of the last call on this thread went into, and the text as it was left there.
  struct TLastText {
    const TKVXMLTag* Tag = nullptr;
    const TKVTextElement* Element = nullptr;
    const char* Data = nullptr;
    std::size_t Size = 0;
  };
  static TLastText& LastText() {
    thread_local TLastText last;
    return last;
  }

  // Goes on in the text the last call left in this element when it is still the element's last one, unchanged.
  void TakeBackLastText() {
    // A copy: the thread's record is looked up once, not again after every call below.
    const TLastText last = LastText();
    if (last.Tag != FTag) return;
    const TKVMarkupLanguageTagCollection& items = FTag->Contents();
    if (items.Count() == 0) return;
    TKVMarkupLanguageElement* element = items.GetHTMLElement(items.Count() - 1);
    if (element != last.Element || element->ClassType() != &TKVTextElement::StaticClass()) return;
    auto* text = static_cast<TKVTextElement*>(element);
    if (text->Text().data() != last.Data || text->Text().size() != last.Size) return;
    FReused = text;
    FText = text->ReleaseText();
    FBase = FText.size();
  }

  static constexpr std::string_view kChildBreak = "\r\n  ";

  // The style element's opening and closing texts as Open and Close write them, put together once.
  struct TStyleTexts {
    bool OnNewLine = TKVMarkupLanguageTag::OpensOnNewLine(kStyleElement);
    std::string Open = std::string(kChildBreak).append("<"sv).append(kStyleElement).append(">"sv);
    std::string Close = std::string("</"sv).append(kStyleElement).append(">"sv);
  };
  static const TStyleTexts& StyleTexts() {
    static const TStyleTexts texts;
    return texts;
  }
  // Room for the children of a control's common properties, its style with a font included; below a kilobyte,
  // where the C library's allocator serves blocks from its quick lists rather than its sorted ones.
  static constexpr std::size_t kRoom = 768;

  // Writes the opening text of child AName and returns true, or, where the child must be a tag, hands over what
  // was written before it (so that the children keep their order) and returns false.
  bool Open(std::string_view AName) {
    FName.assign(AName);
    // Through a pointer of its own: the string's own would be read again after every letter written.
    char* const letters = FName.data();
    for (std::size_t i = 0; i < AName.size(); ++i)
      if (letters[i] >= 'A' && letters[i] <= 'Z') letters[i] = static_cast<char>(letters[i] - 'A' + 'a');
    if (!FDirect || TKVMarkupLanguageTag::OpensOnNewLine(FName)) {
      Flush();
      return false;
    }
    if (FText.capacity() < kRoom) FText.reserve(kRoom);
    AppendTagText(kChildBreak, "<"sv);
    return true;
  }
  void Close() { AppendTagText({}, "</"sv); }

  // ABefore, AOpen, the child's name and ">" in one append: put together on the stack when the name is short, as
  // the names of properties are.
  void AppendTagText(std::string_view ABefore, std::string_view AOpen) {
    char text[kTagTextRoom];
    if (ABefore.size() + AOpen.size() + FName.size() + 1 > sizeof(text)) {
      FText.append(ABefore).append(AOpen).append(FName) += '>';
      return;
    }
    char* out = std::copy(ABefore.begin(), ABefore.end(), text);
    out = std::copy(AOpen.begin(), AOpen.end(), out);
    out = std::copy(FName.begin(), FName.end(), out);
    *out++ = '>';
    FText.append(text, static_cast<std::size_t>(out - text));
  }
  static constexpr std::size_t kTagTextRoom = 64;

  TKVXMLTag* FTag;
  bool FDirect;
  std::string FName;
  std::string FText;
  // The element FText was taken back from, and how long the text was then.
  TKVTextElement* FReused = nullptr;
  std::size_t FBase = 0;
  // Where the open style element starts in FText; the style's contents when they are written apart.
  std::size_t FStyleMark = 0;
  std::string FStyle;
};

// Names and values come as views: the fixed names and the "true"/"false" texts need no string made for them.
void AddPropertyChild(TKVXMLTag* ATag, std::string_view AName, std::string_view AValue) {
  TPropertyChildren children(ATag);
  children.Add(AName, AValue);
  children.Flush();
}

// "background-color" in script spelling: every "-" removed and the character after it upper-cased.
void AppendScriptSpelling(std::string& AText, std::string_view AName) {
  bool upper = false;
  for (const char c : AName) {
    if (c == '-') {
      upper = true;
      continue;
    }
    AText += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
}

// One declaration of a style text: its part before the next ";", line breaks dropped and trimmed. Most parts hold no
// line break and are read in place (ACopied false); the others are copied into AScratch without them.
std::string_view StylePart(std::string_view APart, std::string& AScratch, bool& ACopied) {
  ACopied = APart.find('\r') != std::string_view::npos || APart.find('\n') != std::string_view::npos;
  if (!ACopied) return TrimView(APart);
  AScratch.clear();
  for (const char c : APart)
    if (c != '\r' && c != '\n') AScratch += c;
  return TrimView(AScratch);
}

// Calls ADeclaration (name, value) for the declarations of a style text: split at ";" (line breaks dropped),
// trimmed, empty ones left out; one without ":" continues the declaration before it (its ";" was part of that value)
// and one with nothing before it is dropped. Names come in script spelling, values trimmed.
template <class F>
void VisitCSSDeclarations(std::string_view AStyle, F&& ADeclaration) {
  std::string scratch;
  std::string joined;  // a declaration that continues over ";", when one does
  std::string_view pending;
  std::string name;
  const auto flush = [&] {
    if (pending.empty()) return;
    const std::size_t colon = pending.find(':');
    name.clear();
    AppendScriptSpelling(name, TrimView(pending.substr(0, colon)));
    ADeclaration(std::string_view(name), TrimView(pending.substr(colon + 1)));
    pending = {};
  };
  const auto take = [&](std::string_view APart) {
    bool copied = false;
    const std::string_view declaration = StylePart(APart, scratch, copied);
    if (declaration.find(':') != std::string_view::npos) {
      flush();
      if (!copied) {
        pending = declaration;
        return;
      }
      joined = declaration;
      pending = joined;
    } else if (!declaration.empty() && !pending.empty()) {
      if (pending.data() != joined.data()) joined = pending;
      joined += ';';
      joined += declaration;
      pending = joined;
    }
  };
  for (std::size_t at = AStyle.find(';'); at != std::string_view::npos; at = AStyle.find(';')) {
    take(AStyle.substr(0, at));
    AStyle.remove_prefix(at + 1);
  }
  take(AStyle);
  flush();
}

// The style list's declarations, written as the "attribute" elements would write themselves inside the "style"
// element of an update (one per line, each indented by one step); the list is written into the style element as
// one text, which reads back the same.
void AppendAttributeElement(std::string& AText, std::string_view AName, std::string_view AValue) {
  AText += "\r\n  <"sv;
  AText += kAttributeElement;
  // The name attribute is left out when the escaped name is empty, as an attribute element leaves out an empty one.
  const std::size_t tagEnd = AText.size();
  AText += ' ';
  AText += kAttributeName;
  AText += "=\""sv;
  const std::size_t nameStart = AText.size();
  AppendEscapedXMLText(AText, AName);
  if (AText.size() == nameStart)
    AText.resize(tagEnd);
  else
    AText += '"';
  AText += '>';
  AppendEscapedXMLCharacterData(AText, AValue);
  AText += "</"sv;
  AText += kAttributeElement;
  AText += '>';
}

void AddStyleList(TKVXMLTag* ATag, const std::string& AStyle) {
  if (ATag == nullptr || AStyle.empty()) return;
  TPropertyChildren children(ATag);
  std::string& text = children.BeginStyle();
  VisitCSSDeclarations(AStyle, [&text](std::string_view AName, std::string_view AValue) {
    AppendAttributeElement(text, AName, AValue);
  });
  // The element is there even when the declarations came to nothing.
  children.EndStyle(true);
  children.Flush();
}

// The element lines of the declarations a control's common properties make, as AppendAttributeElement writes
// them, put together once: their names are script-spelled words and their values words or numbers with a unit, so
// nothing in them needs escaping. A number goes between a line's start and its end.
struct TStyleLines {
  // A prepared piece of a line, kept in room of a fixed size: it is copied whole (a copy of a known size is a few
  // moves) and only its own length counts.
  struct TPiece {
    static constexpr std::size_t kRoom = 64;
    std::array<char, kRoom> Text{};
    std::size_t Size = 0;
  };
  struct TNumberLine {
    TPiece Open;
    TPiece Close;
  };
  static TPiece Piece(std::initializer_list<std::string_view> AParts) {
    TPiece piece;
    for (const std::string_view part : AParts) {
      if (piece.Size + part.size() > piece.Text.size()) throw Exception("style line too long");
      std::copy(part.begin(), part.end(), piece.Text.begin() + static_cast<std::ptrdiff_t>(piece.Size));
      piece.Size += part.size();
    }
    return piece;
  }
  static TNumberLine Number(std::string_view AName, std::string_view AUnit) {
    return {Piece({kPlainAttributeOpen, AName, kPlainAttributeValue}), Piece({AUnit, kPlainAttributeClose})};
  }
  static TPiece Whole(std::string_view AName, std::string_view AValue) {
    return Piece({kPlainAttributeOpen, AName, kPlainAttributeValue, AValue, kPlainAttributeClose});
  }
  TNumberLine Left = Number("left", "px");
  TNumberLine Top = Number("top", "px");
  TNumberLine Height = Number("height", "px");
  TNumberLine Width = Number("width", "px");
  TNumberLine ZIndex = Number("zIndex", "");
  TPiece Shown = Whole("visibility", "inherit");
  TPiece Hidden = Whole("visibility", "hidden");
  // The property children of the common properties.
  TPropertyChildren::TKnownChild Css{"Css"};
  TPropertyChildren::TKnownChild Enabled{"Enabled"};
  TPropertyChildren::TKnownChild Hint{"Hint"};
};

const TStyleLines& StyleLines() {
  static const TStyleLines lines;
  return lines;
}

// The style element of an update for the declarations a control's common properties make, exactly as AddStyleList
// writes it for their style text: each declaration is written as it is made instead of being parsed back out of a
// text first. The prepared lines and numbers are put together on the stack and go into the element's text in one
// append when a style text follows or the list ends: one check of the room instead of three per line.
class TAsyncStyleList {
 public:
  // The list is written into the style element AChildren open for it, and closed there by Finish.
  explicit TAsyncStyleList(TPropertyChildren& AChildren) : FChildren(AChildren), FText(AChildren.BeginStyle()) {}

  // A prepared line, or a number between a prepared line's start and end.
  void AddLine(const TStyleLines::TPiece& ALine) {
    FAny = true;
    MakeRoom();
    Put(ALine);
  }
  void AddNumber(const TStyleLines::TNumberLine& ALine, int AValue) {
    FAny = true;
    MakeRoom();
    Put(ALine.Open);
    FUsed = static_cast<std::size_t>(PutNumber(FLines + FUsed, AValue) - FLines);
    Put(ALine.Close);
  }
  // The declarations of a style text, read as AddStyleList reads them. The controls of a form mostly share one
  // font, so the elements of the last text read on this thread are kept and written again for the same text.
  void AddText(std::string_view AStyle) {
    if (AStyle.empty()) return;
    FAny = true;
    Spill();
    thread_local TLastStyleText last;
    if (AStyle == last.Source) {
      FText += last.Elements;
      return;
    }
    const std::size_t from = FText.size();
    VisitCSSDeclarations(AStyle, [this](std::string_view AName, std::string_view AValue) {
      AppendAttributeElement(FText, AName, AValue);
    });
    last.Source = AStyle;
    last.Elements.assign(FText, from);
  }
  // Closes the style element, or leaves it out when nothing went in.
  void Finish() {
    Spill();
    FChildren.EndStyle(FAny);
  }

 private:
  static constexpr std::size_t kDigitsRoom = 12;  // an int with its sign
  static constexpr int kSmallNumbers = 10000;      // those of four digits at most
  // Room for the lines put together before they go into the text: a line takes at most two pieces and a number.
  static constexpr std::size_t kLineRoom = 512;
  static constexpr std::size_t kMostPerLine = 2 * TStyleLines::TPiece::kRoom + kDigitsRoom;

  // AValue's decimal digits at AOut; the end of them. Positions and sizes are small numbers: those go digit by
  // digit, the others through the library.
  static char* PutNumber(char* AOut, int AValue) noexcept {
    if (AValue < 0 || AValue >= kSmallNumbers) return std::to_chars(AOut, AOut + kDigitsRoom, AValue).ptr;
    auto value = static_cast<unsigned>(AValue);
    const std::size_t length = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
    for (std::size_t i = length; i-- > 0; value /= 10) AOut[i] = static_cast<char>('0' + value % 10);
    return AOut + length;
  }

  // The whole room of a piece is copied (its size is known when compiled); only its own length is kept.
  void Put(const TStyleLines::TPiece& APiece) noexcept {
    std::memcpy(FLines + FUsed, APiece.Text.data(), TStyleLines::TPiece::kRoom);
    FUsed += APiece.Size;
  }
  void MakeRoom() {
    if (FUsed + kMostPerLine > kLineRoom) Spill();
  }
  void Spill() {
    if (FUsed == 0) return;
    FText.append(FLines, FUsed);
    FUsed = 0;
  }

  // A style text and the elements it was written as.
  struct TLastStyleText {
    std::string Source;
    std::string Elements;
  };

  TPropertyChildren& FChildren;
  std::string& FText;
  // Set once anything went in: the style element is there even when its declarations came to nothing.
  bool FAny = false;
  // The lines not yet in FText.
  char FLines[kLineRoom];
  std::size_t FUsed = 0;
};

}  // namespace

void AddAsyncStyleList(TKVXMLTag* ATag, const std::string& AStyle) { AddStyleList(ATag, AStyle); }

// ---- style texts --------------------------------------------------------------------------------------------------------

void ForEachCSSDeclaration(std::string_view AStyle,
                           const std::function<void(std::string_view, std::string_view)>& ADeclaration) {
  VisitCSSDeclarations(AStyle, ADeclaration);
}

std::vector<std::pair<std::string, std::string>> ParseCSS(std::string_view AStyle) {
  std::vector<std::pair<std::string, std::string>> result;
  ForEachCSSDeclaration(AStyle, [&result](std::string_view AName, std::string_view AValue) {
    result.emplace_back(AName, AValue);
  });
  return result;
}

// ---- TKVHTMLControlImplementation ---------------------------------------------------------------------------------

TKVHTMLControlImplementation::TKVHTMLControlImplementation(TControl* AControl)
    : TKVBaseHTMLControlImplementation(AControl) {
  // A class prototype is read by writers on any thread: it makes now what other instances make on first use.
  if (AControl->IsPrototype()) ScriptEvents();
}

const std::string& TKVHTMLControlImplementation::StyleName(std::string TRareParts::*AField) const noexcept {
  static const std::string none;
  return FRare ? (*FRare).*AField : none;
}

void TKVHTMLControlImplementation::SetStyleName(std::string TRareParts::*AField, const std::string& AValue) {
  if (!FRare && AValue.empty()) return;
  Rare().*AField = AValue;
}

TKVHTMLControlImplementation::TRareParts& TKVHTMLControlImplementation::Rare() const {
  if (!FRare) FRare = std::make_unique<TRareParts>();
  return *FRare;
}

TKVScriptEvents* TKVHTMLControlImplementation::ScriptEvents() const {
  TRareParts& rare = Rare();
  if (!rare.ScriptEvents) rare.ScriptEvents = TKVScriptEvents::Create(Control());
  return rare.ScriptEvents.get();
}

// The delegate was made for this control and keeps it as the platform control it is: no class look-up needed.
TControl* TKVHTMLControlImplementation::PlatformControl() const { return Control(); }

IKVHTML40Control* TKVHTMLControlImplementation::HTML40Control() const { return HTML40ControlInterface(Component()); }

TPoint TKVHTMLControlImplementation::GetHTMLPosition() const {
  const TControl* control = PlatformControl();
  TPoint position{control->Left(), control->Top()};
  const TAlign align = control->Align();
  TWinControl* parent = control->Parent();
  if (auto* frame = ObjectAs<TFrame>(parent)) {
    const TWinControl* frameParent = frame->Parent();
    const TRect client = frameParent != nullptr ? frameParent->ClientRect() : TRect{};
    position.X += client.Left;
    position.Y += client.Top;
    if (align != alTop) position.Y += frame->VertScrollBar()->Position;
    return position;
  }
  if (parent == nullptr) return position;
  const TRect client = parent->ClientRect();
  const TKVBrowser browser = CurrentBrowserType().Browser;
  // From the far side (right- or bottom-aligned) the client offset counts once; otherwise some browsers count it
  // twice, and one of them a pixel more.
  const auto placed = [browser](int AOwn, int AClientStart, bool AFromFarSide) {
    if (AFromFarSide) return AOwn - AClientStart;
    return AOwn - (browser == brSafari ? 1 : 0) - AClientStart * (browser == brOpera || browser == brSafari ? 2 : 1);
  };
  position.X = placed(position.X, client.Left, align == alRight);
  position.Y = placed(position.Y, client.Top, align == alBottom);
  if (const auto* scrolling = ObjectAs<TScrollingWinControl>(parent)) {
    if (align != alLeft) position.X += scrolling->HorzScrollBar()->Position;
    if (align != alTop) position.Y += scrolling->VertScrollBar()->Position;
  }
  return position;
}

std::string TKVHTMLControlImplementation::RenderStyle(TKVCompContext* AContext) const {
  const TKVStyleRenderOptions& options = FStyleRenderOptions;
  TKVContainerContext* containerContext = AContext != nullptr ? AContext->ContainerContext() : nullptr;
  std::string style;
  style.reserve(kStyleRoom);
  if (containerContext != nullptr && containerContext->LayoutMgr != nullptr)
    containerContext->LayoutMgr->AppendRenderStyle(style, Component());
  // The z-index, the size and the clipping go in as one line.
  TKVLineWriter line(style);
  if (ZIndex != kNoZIndex && options.RenderZIndex) line << "z-index: "sv << ZIndex + kZIndexBase << "; "sv;
  const auto* custom = ObjectAs<TKVCustomControl>(Component());
  // A control of the library is an HTML control: its interface needs no look-up.
  const IKVBaseHTMLControl* html = custom != nullptr ? custom : KVInterface<IKVBaseHTMLControl>(Component());
  const int width = html != nullptr ? html->get_HTMLWidth() : PlatformControl()->Width();
  const int height = html != nullptr ? html->get_HTMLHeight() : PlatformControl()->Height();
  if (custom == nullptr || !custom->GetAutoSize() || options.RenderSize) {
    line << "width: "sv << width << "px; "sv;
    const auto* region = KVInterface<IKVRegion>(Component());
    if (region == nullptr || region->GetClipRegion()) line << "height: "sv << height << "px; "sv;
  }
  TKVApplication* session = AContext != nullptr ? AContext->WebApplication() : nullptr;
  const TKVBrowserType browser = BrowserTypeOf(session);
  if (Clip && browser.SubType != brsEdge) line << "clip:rect(0px, "sv << width << "px, "sv << height << "px, 0px); "sv;
  line.Flush();
  if (options.RenderFont) ReadFont().AppendStringStyle(style, session != nullptr ? browser.Browser : brIE);
  if (Cursor != crAuto) {
    style += "cursor: ";
    style += kCursors.at(static_cast<std::size_t>(Cursor));
  }
  return style;
}

std::string TKVHTMLControlImplementation::ClientObjectOwner() const {
  const TWinControl* parent = PlatformControl()->Parent();
  const auto ownerOf = [](TComponent* AOwner) {
    auto* html = KVInterface<IKVBaseHTMLComponent>(AOwner);
    return (html != nullptr ? html->get_HTMLName() : BaseComponentInterface(AOwner)->get_ComponentName()) +
           std::string(kClientObjectSuffix);
  };
  auto* parentComponent = const_cast<TWinControl*>(parent);
  if (parent == nullptr || HTML40FormInterface(parentComponent) != nullptr) return std::string(kFormClientObject);
  if (isBaseComponent(parent)) return ownerOf(parentComponent);
  if (ObjectAs<TFrame>(parent) != nullptr && parent->Parent() != nullptr) {
    TWinControl* frameParent = parent->Parent();
    if (!isBaseContainer(frameParent) || !isBaseComponent(frameParent)) return std::string(kFormClientObject);
    return ownerOf(frameParent);
  }
  return parent->Name() + std::string(kClientObjectSuffix);
}

void TKVHTMLControlImplementation::RenderAlignment(TKVCompContext* AContext) const {
  TKVContainerContext* containerContext = AContext->ContainerContext();
  TKVContainerLayout* layout = containerContext != nullptr ? containerContext->LayoutMgr : nullptr;
  if (layout == nullptr || (ObjectAs<TKVLayoutMgrForm>(layout) == nullptr && !layout->IsTemplateProcessor()))
    return;
  const TControl* source = PlatformControl();
  if (isBaseContainer(source) && ObjectAs<TFrame>(source->Parent()) != nullptr) source = source->Parent();
  const TAlign align = source->Align();
  const TAnchors anchors = source->Anchors();
  if (align == alNone && anchors == TAnchors{akLeft, akTop}) return;
  const std::string object = GetKVCLName();
  AContext->AddToKVCLInitProc("if (" + object + " != null) {");
  std::string lines = "  " + object + ".SetAlign(" + std::string(kAlignNames.at(static_cast<std::size_t>(align))) +
                      ");\r\n " + object + ".SetAnchors(new CreateAnchors(";
  lines += BoolText(anchors.Contains(akLeft));
  lines += ", ";
  lines += BoolText(anchors.Contains(akRight));
  lines += ", ";
  lines += BoolText(anchors.Contains(akTop));
  lines += ", ";
  lines += BoolText(anchors.Contains(akBottom));
  lines += "));";
  AContext->AddToKVCLInitProc(lines);
  AContext->AddToKVCLInitProc("}");
}

void TKVHTMLControlImplementation::RenderScripts(TKVCompContext* AContext) {
  TControl* control = PlatformControl();
  if (AContext == nullptr || control->ComponentState().Contains(csDesigning)) return;
  auto* page = ObjectAs<TKVPageContext40>(AContext->PageContext());
  const std::string name = getHTMLName();
  // "var NAMEKVCL = null;" in the page's script, a line of its own, written in place.
  if (page != nullptr) AppendParts(page->JavaScriptToAppend(), "var "sv, name, kClientObjectSuffix, " = null;\r\n"sv);

  // This render's events: the control's own, read where they are, and this render's hooks. They live for this
  // call only, on the stack, and name their functions after the client object written below. They are gathered
  // first, so that the start-up code gets its room once for every line that follows.
  const TKVScriptEvents* own = ScriptEventsIfMade();
  TKVPageScriptEvents pageEvents(control, own, name);
  TKVPageScriptEvents* const events = &pageEvents;
  IKVBaseComponent* component = BaseComponentInterface(control);
  IKVInputControl40* input = InputControl40Interface(control);
  const bool contentHooks =
      component != nullptr && component->SupportsInput() && input != nullptr && input->get_SubmitOnAsyncEvent();
  if (contentHooks) events->HookEventSet(ContentChangeHooks());
  if (IKVHTML40Control* html40 = HTML40Control()) {
    html40->HookEvents(page, events);
    if (TKVHTMLTag* tag = AContext->GetHTMLTag()) html40->HintEvents(tag);
  }
  // The content-tracking hooks alone: no own event, and each hook of the set one function (a hook added by the
  // control would add one more). Their texts are ready.
  const TReadyContentHooks* ready = nullptr;
  if (contentHooks && (own == nullptr || own->Count() == 0) && ReadyContentHooks().Ready &&
      events->PieceCount() == ContentChangeHooks().Events().size() &&
      KVInterface<IKVBaseHTMLComponent>(control) != nullptr)
    ready = &ReadyContentHooks();

  // "NAMEKVCL = NewKVCL(OWNER,"NAME",SHOWN);" in the control's start-up code, a line of its own, then the
  // alignment and the lines that hook the events into the client object.
  const std::string owner = ClientObjectOwner();
  std::string& initProc = AContext->KVCLInitProcToAppend();
  initProc.reserve(initProc.size() + kClientObjectLineRoom + 2 * name.size() + owner.size() + TKVReadyText::kSlack +
                   events->PieceCount() * (3 * name.size() + kHookLineRoom));
  AppendParts(initProc, name, kClientObjectSuffix, " = NewKVCL("sv, owner, ",\""sv, name, "\","sv,
              IsShown(control) ? "true);\r\n"sv : "false);\r\n"sv);
  RenderAlignment(AContext);
  if (ready == nullptr) {
    events->RenderEvents(AContext);
    return;
  }
  const TKVReadyText& functions = ready->FunctionsFor(AContext->Browser());
  std::string& script = AContext->JavaScriptToAppend();
  script.reserve(script.size() + functions.Size(name.size()) + TKVReadyText::kSlack);
  functions.AppendTo(script, name);
  ready->ObjectLines.AppendTo(initProc, name);
}

void TKVHTMLControlImplementation::RenderAsyncCommonProperties(TKVCompContext* AContext, TKVXMLTag* ATag,
                                                               TKVAsyncCommonPropToRender AProps) {
  const TKVStyleRenderOptions& options = FStyleRenderOptions;
  const TControl* control = PlatformControl();
  const TStyleLines& lines = StyleLines();
  TPropertyChildren children(ATag);
  if (AProps.Contains(acpCSS) && !Css().empty()) children.Add(lines.Css, Css());
  if (AProps.Contains(acpEnabled) && options.RenderStatus) children.Add(lines.Enabled, BoolText(control->Enabled()), true);
  if (AProps.Contains(acpHint) && !control->Hint().empty()) children.Add(lines.Hint, control->Hint());

  TAsyncStyleList style(children);
  if (AProps.Contains(acpVisible) && options.RenderVisibility)
    style.AddLine(IsShown(Component()) ? lines.Shown : lines.Hidden);
  if (options.RenderPosition && (AProps.Contains(acpLeft) || AProps.Contains(acpTop))) {
    const TPoint position = GetHTMLPosition();
    if (AProps.Contains(acpLeft)) style.AddNumber(lines.Left, position.X);
    if (AProps.Contains(acpTop)) style.AddNumber(lines.Top, position.Y);
  }
  IKVHTML40Control* contextControl = HTML40ControlInterface(AContext != nullptr ? AContext->Component() : nullptr);
  const int frame = contextControl != nullptr && contextControl->get_UseFrame() ? 2 * USE_FRAME_WIDTH : 0;
  if (AProps.Contains(acpHeight) && options.RenderSize) style.AddNumber(lines.Height, control->Height() - frame);
  if (AProps.Contains(acpWidth) && options.RenderSize) style.AddNumber(lines.Width, control->Width() - frame);
  if (AProps.Contains(acpZIndex) && options.RenderZIndex && ZIndex != kNoZIndex)
    style.AddNumber(lines.ZIndex, ZIndex + kZIndexBase);
  if (AProps.Contains(acpFont) && options.RenderFont) {
    // The controls of a form mostly share one font: its text is written once on this thread while they do.
    thread_local TKVFontStyleText fontText;
    style.AddText(fontText.For(ReadFont(), AContext != nullptr ? AContext->Browser() : brUnknown));
  }
  style.Finish();
  children.Flush();
}

std::string TKVHTMLControlImplementation::GetKVCLName() const {
  return getHTMLName() + std::string(kClientObjectSuffix);
}

bool TKVHTMLControlImplementation::WantsSubmitValidation() const {
  const auto* control = ObjectAs<TKVCustomControl>(Control());
  return control != nullptr && control->DoSubmitValidation;
}

// ---- TKVCustomControl: life ---------------------------------------------------------------------------------------

std::unique_ptr<TKVBaseHTMLControlImplementation> TKVCustomControl::InitializeImplementation() {
  return std::make_unique<TKVHTMLControlImplementation>(this);
}

void TKVCustomControl::InitControl() {
  inherited::InitControl();
  // SetBounds here only moves the bounds out of a region's border and marks the control changed.
  HoldBoundsWhileRead();
  set_ControlEncode(ceNone);
  // The class's own size at once: no control class sets a size of its own after this one.
  const TKVDefaultSize size = DefaultSize();
  SetBounds(Left(), Top(), size.Width, size.Height);
  set_Visible(true);
  // The confirmation and the status text are empty: most controls never hold them, and none is made for them here.
  if (FTexts) {
    FTexts->Confirmation.clear();
    FTexts->StatusText.clear();
  }
  DoSubmitValidation = true;
  FSubmitOnAsyncEvent = SupportsInput();
}

void TKVCustomControl::Dispose(bool Freeing) {
  // A control whose construction failed (memory ran out) before its delegate was made has no one to notify.
  if (Freeing && HTMLImplementation() != nullptr) HTMLImplementation()->DoFreeNotification();
  inherited::Dispose(Freeing);
}

void TKVCustomControl::SetName(const std::string& NewName) {
  if (!FTexts || !FTexts->OwnFriendlyName) return inherited::SetName(NewName);  // it follows the name
  // The rename may be refused: FriendlyName follows only a name that was taken.
  const std::string oldName = Name();
  inherited::SetName(NewName);
  const std::string& friendly = FTexts->FriendlyName;
  if (friendly.empty() || SameText(friendly, oldName) || friendly == NewName) {
    FTexts->OwnFriendlyName = false;
    FTexts->FriendlyName.clear();
  }
}

void TKVCustomControl::SetFriendlyName(const std::string& AValue) {
  if (AValue == Name()) {
    if (FTexts) {
      FTexts->OwnFriendlyName = false;
      FTexts->FriendlyName.clear();
    }
    return;
  }
  Texts().OwnFriendlyName = true;
  FTexts->FriendlyName = AValue;
}

TKVCustomControl::TTexts& TKVCustomControl::Texts() {
  if (!FTexts) FTexts = std::make_unique<TTexts>();
  return *FTexts;
}

void TKVCustomControl::SetRareText(std::string TTexts::*AField, const std::string& AValue) {
  if (AValue.empty() && !FTexts) return;
  Texts().*AField = AValue;
}

// ---- TKVCustomControl: refresh flag -------------------------------------------------------------------------------

void TKVCustomControl::Invalidate() {
  inherited::Invalidate();
  MarkChanged();
}

void TKVCustomControl::set_Editable(bool AValue) {
  if (AValue == get_Editable()) return;
  inherited::set_Editable(AValue);
  MarkChanged();
}

void TKVCustomControl::set_Visible(bool AValue) {
  if (AValue == get_Visible()) return;
  inherited::set_Visible(AValue);
  MarkChanged();
}

void TKVCustomControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (const auto* region = KVInterface<IKVRegion>(Parent());
      region != nullptr && !ComponentState().Contains(csDesigning)) {
    const int border = region->GetBorderPixelWidth();
    ALeft = std::max(ALeft, border);
    ATop = std::max(ATop, border);
  }
  if (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height()) MarkChanged();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKVCustomControl::set_UseFrame(bool AValue) {
  if (AValue == FUseFrame) return;
  FUseFrame = AValue;
  MarkChanged();
}

void TKVCustomControl::set_SubmitOnAsyncEvent(bool AValue) {
  if (AValue == FSubmitOnAsyncEvent) return;
  FSubmitOnAsyncEvent = AValue;
  Invalidate();
}

bool TKVCustomControl::get_RenderSize() const { return HTMLControlImplementation()->StyleRenderOptions()->RenderSize; }

void TKVCustomControl::set_RenderSize(bool AValue) {
  TKVHTMLControlImplementation* delegate = HTMLControlImplementation();
  // The last value given starts false while the style options start with the size on: a first "false" must still
  // reach the options, or a stored RenderSize = False would be lost when the form resource is read.
  if (AValue == delegate->RenderSize && AValue == delegate->StyleRenderOptions()->RenderSize) return;
  delegate->RenderSize = AValue;
  delegate->StyleRenderOptions()->RenderSize = AValue;
  Invalidate();
}

TKVStyleRenderOptions* TKVCustomControl::get_StyleRenderOptions() const {
  return HTMLControlImplementation()->StyleRenderOptions();
}

void TKVCustomControl::set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) {
  TKVStyleRenderOptions* own = HTMLControlImplementation()->StyleRenderOptions();
  if (AValue == own) return;
  own->Assign(AValue);
  Invalidate();
  set_RenderSize(own->RenderSize);
}

// ---- TKVCustomControl: stored settings ----------------------------------------------------------------------------

int TKVCustomControl::get_ZIndex() const { return HTMLControlImplementation()->ZIndex; }
void TKVCustomControl::set_ZIndex(int AValue) { HTMLControlImplementation()->ZIndex = AValue; }
bool TKVCustomControl::get_Clip() const { return HTMLControlImplementation()->Clip; }
void TKVCustomControl::set_Clip(bool AValue) { HTMLControlImplementation()->Clip = AValue; }
std::string TKVCustomControl::get_Css() const { return HTMLControlImplementation()->Css(); }
void TKVCustomControl::set_Css(const std::string& AValue) { HTMLControlImplementation()->SetCss(AValue); }
std::string TKVCustomControl::get_SkinId() const { return HTMLControlImplementation()->SkinId(); }
void TKVCustomControl::set_SkinId(const std::string& AValue) { HTMLControlImplementation()->SetSkinId(AValue); }
TKVCursor TKVCustomControl::get_WebCursor() const { return HTMLControlImplementation()->Cursor; }
void TKVCustomControl::set_WebCursor(TKVCursor AValue) { HTMLControlImplementation()->Cursor = AValue; }
bool TKVCustomControl::get_SupportsPartial() const { return HTMLControlImplementation()->SupportsPartial; }
void TKVCustomControl::set_SupportsPartial(bool AValue) { HTMLControlImplementation()->SupportsPartial = AValue; }

// ---- TKVCustomControl: input and submit ---------------------------------------------------------------------------

void TKVCustomControl::GetInputControlNames(TStrings* ANames) {
  ANames->Clear();
  ANames->Add(get_HTMLName());
}

bool TKVCustomControl::IsForThisControl(const std::string& AName) { return AName == get_HTMLName(); }

void TKVCustomControl::SetFileValue(TAbstractWebRequestFile* /*AFile*/) {}

void TKVCustomControl::Submit(const std::string& AParam) { SetRareText(&TTexts::SubmitParam, AParam); }

TKVSubmitProc TKVCustomControl::getSubmitProc() {
  return [this](const std::string& AParam) { Submit(AParam); };
}

// ---- TKVCustomControl: submit scripts ------------------------------------------------------------------------------

std::string TKVCustomControl::SubmitHandler(const std::string& AParam, const std::string& AName, bool AReturnFalse) {
  if (!ActiveFormHasUploadControl()) {
    std::string ownName;
    if (AName.empty()) ownName = get_HTMLName();
    return SubmitClickHandler(AName.empty() ? std::string_view(ownName) : std::string_view(AName), AParam, DoSubmitValidation, GetConfirmation(),
                              AReturnFalse);
  }
  const std::string name = Lit(AName.empty() ? get_HTMLName() : AName);
  const std::string param = Lit(AParam);
  const std::string confirmation = Lit(GetConfirmation());
  std::string script = "SubmitNextFile('" + name + "','" + param + "');";
  script += AReturnFalse ? "return false;" : "return true;";
  if (DoSubmitValidation) script = "if (Validate()){" + script + "}else{return false;}";
  if (!GetConfirmation().empty()) script = "if (window.confirm('" + confirmation + "')) {" + script + "}";
  return script;
}

TOwned<TKVHTMLTag> TKVCustomControl::SubmitLink(const std::string& AText, const std::string& AParam,
                                                bool AScriptEvents, TKVBrowser ABrowser) {
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(kLinkTag);
  tag->AddStringParam(kHrefParam, kLinkHref);
  const std::string param = StringReplace(AParam, "'", std::string(kURLApostrophe), {rfReplaceAll});
  if (!ComponentState().Contains(csDesigning)) {
    std::string onClick;
    if (AScriptEvents) {
      const TOwned<TKVScriptEvents> events = TKVScriptEvents::Create(this);
      if (const TKVScriptEvents* own = HTMLControlImplementation()->ScriptEventsIfMade()) events->Assign(own);
      events->HookEvent(std::string(kOnClickEvent), SubmitHandler(param, "", false));
      // The developer's click code runs first, then the submit and any other hooked piece.
      std::vector<std::string> pieces{events->GetItemByEvent(std::string(kOnClickEvent))};
      if (const TKVScriptEventsItem* item = events->FindEvent(std::string(kOnClickEvent)))
        pieces.insert(pieces.end(), item->HookedCode().begin(), item->HookedCode().end());
      onClick = ChainedHandler(pieces);
    } else {
      onClick = SubmitHandler(param, "", ABrowser == brIE);
    }
    tag->AddStringParam(kOnClickParam, EscapeHTMLQuotedAttribute(onClick));
  }
  HintEvents(tag.get());
  tag->Contents().AddText(AText);
  return tag;
}

// ---- TKVCustomControl: asynchronous events -------------------------------------------------------------------------

const TKVAsyncEvent& TKVCustomControl::AsyncEvent(TKVAsyncEventKind AKind) const noexcept {
  static const TKVAsyncEvent unassigned;
  if (!FAsyncEvents) return unassigned;
  for (const auto& [kind, handler] : *FAsyncEvents)
    if (kind == AKind) return handler;
  return unassigned;
}

void TKVCustomControl::SetAsyncEvent(TKVAsyncEventKind AKind, TKVAsyncEvent AHandler) {
  if (FAsyncEvents) {
    const auto entry = std::find_if(FAsyncEvents->begin(), FAsyncEvents->end(),
                                    [AKind](const auto& AEntry) { return AEntry.first == AKind; });
    if (entry != FAsyncEvents->end()) {
      if (AHandler)
        entry->second = std::move(AHandler);
      else
        FAsyncEvents->erase(entry);
      return;
    }
  }
  if (!AHandler) return;
  if (!FAsyncEvents) FAsyncEvents = std::make_unique<std::vector<std::pair<TKVAsyncEventKind, TKVAsyncEvent>>>();
  FAsyncEvents->emplace_back(AKind, std::move(AHandler));
}

void TKVCustomControl::DoOnAsyncEvent(TKVAsyncEventKind AKind, TStringList& AParams) {
  // The page of a disabled or hidden control offers no such event: a request that names one anyway does nothing.
  for (const TControl* control = this; control != nullptr; control = control->Parent())
    if (!control->Enabled() || !IsShown(const_cast<TControl*>(control))) return;
  AsyncEventHook(AKind, AParams);
  const TKVAsyncEvent handler = AsyncEvent(AKind);
  if (handler) handler(this, &AParams);
}

std::string_view TKVCustomControl::AsyncCallBackName(TKVAsyncEventKind AKind) {
  return kAsyncEvents.at(static_cast<std::size_t>(AKind)).CallBackName;
}

std::string_view TKVCustomControl::AsyncClientEvent(TKVAsyncEventKind AKind) {
  return kAsyncEvents.at(static_cast<std::size_t>(AKind)).ClientEvent;
}

void TKVCustomControl::AssignAsyncEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  // Most controls have no asynchronous event: nothing to look up for them.
  const TKVAsyncEventKinds own = OwnAsyncEvents();
  if (!FAsyncEvents && own.Empty()) return;
  IKVFormSession* session = FormSession(APageContext != nullptr ? APageContext->WebApplication() : nullptr);
  std::string name;
  for (std::size_t i = 0; i < kAsyncEvents.size(); ++i) {
    const TAsyncEventRow& row = kAsyncEvents[i];
    const auto kind = static_cast<TKVAsyncEventKind>(i);
    if (!AsyncEvent(kind) && !own.Contains(kind)) continue;
    if (name.empty()) name = get_HTMLName();
    if (session != nullptr) {
      std::string callBack;
      callBack.reserve(name.size() + 1 + row.CallBackName.size());
      callBack.append(name).append(1, '.').append(row.CallBackName);
      session->RegisterCallBack(callBack, [this, kind](TStringList& AParams) { DoOnAsyncEvent(kind, AParams); },
                                this);
    }
    AddAsyncEventHandler(std::string(row.ClientEvent), std::string(row.CallBackName), AEvents, row.DirectSend,
                         row.Append);
  }
}

void TKVCustomControl::AddAsyncEventHandler(const std::string& AClientEvent, const std::string& ACallBackName,
                                            TKVScriptEvents* AEvents, bool ADirectSend, bool AAppend) {
  if (AEvents == nullptr) return;
  // "processAjaxEvent(event, NAMEKVCL,"NAME.CALLBACK",DIRECT, null, APPEND);": the client object is the HTML name
  // followed by its suffix, so the name is worked out once for both.
  const std::string name = get_HTMLName();
  std::string script;
  // Room for the whole call at once: the literals escape into a text that grows a piece at a time.
  script.reserve(kAjaxEventRoom + 2 * name.size() + ACallBackName.size());
  if (IsPlainLiteral(name) && IsPlainLiteral(ACallBackName)) {
    // The usual names need no escaping: the call is made at once from its parts.
    AppendParts(script, kAjaxEventOpen, name, kClientObjectSuffix, ",\""sv, name, "."sv, ACallBackName, "\","sv,
                BoolText(ADirectSend), ", null, "sv, BoolText(AAppend), ");"sv);
  } else {
    script += kAjaxEventOpen;
    script += name;
    script += kClientObjectSuffix;
    script += ",\""sv;
    TKVBaseHTMLControl::AppendJSStringLiteral(script, name);
    script += '.';
    TKVBaseHTMLControl::AppendJSStringLiteral(script, ACallBackName);
    script += "\","sv;
    script += BoolText(ADirectSend);
    script += ", null, "sv;
    script += BoolText(AAppend);
    script += ");"sv;
  }
  // Ended as the events would end a hook without a "return", so that they take the text as it is.
  if (script.find(kReturnWord) == std::string::npos) script += kReturnTrueLine;
  AEvents->HookEvent(AClientEvent, std::move(script));
}

void TKVCustomControl::HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) {
  if (AEvents == nullptr) return;
  const bool statusHint = KV50Hint && ShowHint() && !Hint().empty();
  const bool statusText = !KV50Hint && !GetStatusText().empty();
  if (statusHint || statusText) {
    const TStatusHooks& hooks = StatusHooks();
    std::string show(kStatusShowOpen);
    TKVBaseHTMLControl::AppendJSStringLiteral(show, statusHint ? Hint() : GetStatusText());
    show += kStatusShowClose;
    for (const std::string& event : hooks.ShowEvents) AEvents->HookEvent(event, show);
    for (const std::string& event : hooks.HideEvents) AEvents->HookEvent(event, hooks.Hide);
  }
  AssignAsyncEvents(APageContext, AEvents);
}

TKVScriptEvents* TKVCustomControl::get_ScriptEvents() const { return HTMLControlImplementation()->ScriptEvents(); }

void TKVCustomControl::set_ScriptEvents(const TKVScriptEvents* AValue) {
  if (AValue != get_ScriptEvents()) get_ScriptEvents()->Assign(AValue);
}

// ---- TKVCustomControl: rendering ------------------------------------------------------------------------------------

int TKVCustomControl::get_HTMLLeft() { return HTMLControlImplementation()->GetHTMLLeft(); }

int TKVCustomControl::get_HTMLTop() { return HTMLControlImplementation()->GetHTMLTop(); }

TPoint TKVCustomControl::get_HTMLPosition() { return HTMLControlImplementation()->GetHTMLPosition(); }

int TKVCustomControl::get_HTMLWidth() const {
  return Width() - (FUseFrame && FramesShrinkTheBox() ? 2 * USE_FRAME_WIDTH : 0);
}

int TKVCustomControl::get_HTMLHeight() const {
  return Height() - (FUseFrame && FramesShrinkTheBox() ? 2 * USE_FRAME_WIDTH : 0);
}

void TKVCustomControl::HintEvents(TKVHTMLTag* ATag) {
  if (ATag == nullptr || !ShowHint() || Hint().empty()) return;
  if (IsPlainHint(Hint()))
    ATag->AddStringParam(kTitleParam, Hint());
  else
    ATag->AddStringParam(kTitleParam, HintAttribute(Hint()));
}

std::string TKVCustomControl::RenderCSSClass(TKVCompContext* /*AContext*/) {
  const std::string& css = HTMLControlImplementation()->Css();
  if (!css.empty()) return css;
  std::string own = get_HTMLName();
  own += kCSSClassSuffix;
  return own;
}

std::string TKVCustomControl::RenderStyle(TKVCompContext* AContext) {
  return HTMLControlImplementation()->RenderStyle(AContext);
}

void TKVCustomControl::RenderScripts(TKVCompContext* AContext) {
  HTMLControlImplementation()->RenderScripts(AContext);
  if (AContext == nullptr || !FUseFrame || ComponentState().Contains(csDesigning)) return;
  TKVContainerContext* containerContext = AContext->ContainerContext();
  if (containerContext == nullptr || ObjectAs<TKVLayoutMgrForm>(containerContext->LayoutMgr) == nullptr) return;
  // "if (NAMEKVCL) {", "NAMEKVCL.BorderWidthPixels = WIDTH;", "}", each a line of its own, written in place.
  const std::string name = HTMLControlImplementation()->getHTMLName();
  char digits[16];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), USE_FRAME_WIDTH).ptr;
  std::string& initProc = AContext->KVCLInitProcToAppend();
  AppendParts(initProc, "if ("sv, name, kClientObjectSuffix, ") {\r\n"sv, name, kClientObjectSuffix,
              ".BorderWidthPixels = "sv, std::string_view(digits, static_cast<std::size_t>(end - digits)),
              ";\r\n}\r\n"sv);
}

// ---- TKVCustomControl: the asynchronous element ---------------------------------------------------------------------

TOwned<TKVXMLTag> TKVCustomControl::NewAsyncElement(std::string_view AType) const {
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", AType);
  return tag;
}

void TKVCustomControl::RenderAsyncPropertyAsString(const std::string& AName, TKVXMLTag* ATag,
                                                   const std::string& AValue, bool AOnlyWhenNotEmpty) {
  if (AOnlyWhenNotEmpty && AValue.empty()) return;
  AddPropertyChild(ATag, AName, AValue);
}

void TKVCustomControl::RenderAsyncProperty(const std::string& AName, TKVXMLTag* ATag, bool AValue) {
  AddPropertyChild(ATag, AName, BoolText(AValue));
}

void TKVCustomControl::RenderAsyncProperty(const std::string& AName, TKVXMLTag* ATag, int AValue) {
  AddPropertyChild(ATag, AName, IntToStr(AValue));
}

void TKVCustomControl::RenderAsyncPropertyAsColor(const std::string& AName, TKVXMLTag* ATag, TKVColor AColor) {
  AddPropertyChild(ATag, AName, ColorToRGBString(AColor));
}

void TKVCustomControl::RenderAsyncPropertyAsPixel(const std::string& AName, TKVXMLTag* ATag, int AValue) {
  AddPropertyChild(ATag, AName, IntToStr(AValue) + "px");
}

void TKVCustomControl::RenderAsyncCommonProperties(TKVCompContext* AContext, TKVXMLTag* ATag,
                                                   TKVAsyncCommonPropToRender AProps) {
  if (!get_RenderSize()) {
    AProps.Exclude(acpHeight);
    AProps.Exclude(acpWidth);
  }
  HTMLControlImplementation()->RenderAsyncCommonProperties(AContext, ATag, AProps);
}

void TKVCustomControl::AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) { AddStyleList(ATag, AStyle); }

// ---- TKVCustomControl: focus and rendering defaults ---------------------------------------------------------------

void TKVCustomControl::SetFocus() {
  if (!FFocusable) throw Exception(RSCannotReceiveFocus);
  SetActiveControl(Parent(), this);
}

TOwned<TKVXMLTag> TKVCustomControl::RenderAsync(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVMarkupLanguageTag> TKVCustomControl::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  BeforeRender(AContext);
  return inherited::RenderMarkupLanguageTag(AContext);
}

TOwned<TKVXMLTag> TKVCustomControl::RenderAsyncComponent(TKVCompContext* AContext) {
  try {
    BeforeRender(AContext);
    return RenderAsync(AContext);
  } catch (...) {
    ReportSwallowedFailure("asynchronous update of " + get_HTMLName());
    return nullptr;
  }
}

bool TKVCustomControl::WantsSubmitValidation() { return HTMLControlImplementation()->WantsSubmitValidation(); }

// ---- TKVControl -----------------------------------------------------------------------------------------------------

void TKVControl::SetValue(const std::string& AValue) {
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  Invalidate();
}

}  // namespace korvella
