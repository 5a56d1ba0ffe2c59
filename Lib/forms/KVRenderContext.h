// The HTML render contexts: the page context of every HTML page (the FORM and BODY tags, hidden inputs, script,
// pre-script and style-sheet files, the pieces of the page's start-up code, validations and styles) and the
// component context of every rendered component (its tag and its own script pieces, which the layout moves into
// the page when the component is done).
//
// The exact script texts written here are the browser runtime's entry points; they are kept in one table in the
// implementation. Without a session (rendering outside a request) the browser kind is brUnknown and file URLs are
// written without a URL base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVBaseRenderContext.h"
#include "Lib/forms/KVHTMLTag.h"
#include "platform/rtl/NodePool.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class IKVInputControl;
class TKVProgressIndicator;

// The part of an HTML page context that every HTML page has.
class TKVBaseHTMLPageContext : public TKVBasePageContext {
 public:
  KV_CLASS(TKVBaseHTMLPageContext, TKVBasePageContext)
  // The browser kind is the session's (brUnknown without a session).
  explicit TKVBaseHTMLPageContext(TKVApplication* ASession);

  // The page's FORM element and its BODY element.
  TKVHTMLTag* FormTag() const noexcept { return FFormTag.get(); }
  TKVHTMLTag* BodyTag() const noexcept { return FBodyTag.get(); }
  TKVBrowser Browser() const noexcept { return FBrowser; }
  // The names of the hidden inputs in the order first given. The page keeps them packed in one text; the list is
  // made from it when asked for (tests and tools ask; rendering never does).
  const TStringList& HiddenInputs() const;
  // Extra lines for the page head; filled by page generation.
  TStringList& ExtraHeader() noexcept { return FExtraHeader; }

  // Set by page generation: the document type, the (escaped) title and the application URL base of the page.
  std::string DocType;
  std::string Title;
  std::string AppURLBase;

  // Adds to the form an INPUT of TYPE HIDDEN named AName, once per name.
  void AppendHiddenInput(std::string_view AName);
  // The same for every name the input control AInput posts under.
  void AppendHiddenInputsOf(IKVInputControl& AInput);
  // Drops the body's attributes; unless APartial, also the form's contents, the hidden inputs and the body's
  // contents.
  void Clear(bool APartial) override;

 private:
  TOwned<TKVHTMLTag> FFormTag;
  TOwned<TKVHTMLTag> FBodyTag;
  TKVBrowser FBrowser = brUnknown;
  // Where one hidden input's name lies in FHiddenInputNames, and its hash (kept for the table's growth and as a
  // first test of a match).
  struct THiddenInputName {
    std::uint32_t Offset;
    std::uint32_t Length;
    std::size_t Hash;
  };
  // The names of the hidden inputs one after another: a page has one for most of its controls, and a string each
  // cost a block each to make and to free.
  std::string FHiddenInputNames;
  std::vector<THiddenInputName> FHiddenInputs;
  // HiddenInputs as a list, made when asked for.
  mutable std::unique_ptr<TStringList> FHiddenInputList;
  // The names an input control posts under, asked of one control after another into the same list (made with the
  // first input control, so that a page context that renders none stays small).
  std::unique_ptr<TStringList> FInputNames;
  // The hidden inputs by name without regard to case (open addressing, index + 1 into FHiddenInputs, 0 for a free
  // slot, at most half full), so that a page with many inputs checks each name at once and without a copy of it.
  std::vector<std::uint32_t> FHiddenInputSlots;
  std::string_view HiddenInputName(std::size_t AIndex) const noexcept;
  bool HasHiddenInput(std::string_view AName, std::size_t AHash) const noexcept;
  void AddHiddenInputSlot(std::size_t AHash, std::uint32_t AIndex);
  TStringList FExtraHeader;
};

// A script text of a page collected from many pieces: texts appended in place go to the last piece, and the
// pieces a component context collected are handed over as they are, so that each is copied once, when the page is
// written, instead of once more into a text that keeps growing. Read as a whole it is joined first.
class TKVScriptPieces {
 public:
  TKVScriptPieces() : FPieces(1) {}

  // The whole text, joined into one piece when pieces were handed over since the last time.
  const std::string& Text() const;
  std::size_t Size() const noexcept;
  // The last piece, for a writer that appends in place.
  std::string& Tail() noexcept { return FPieces.back(); }
  // Takes APiece over as the next piece (nothing for an empty one); APiece is left empty.
  void Take(std::string& APiece);
  // Appends the whole text to AText, piece by piece.
  void AppendTo(std::string& AText) const;
  void Clear() noexcept;

 private:
  // Never empty: the last piece is the one appended to.
  mutable std::vector<std::string> FPieces;
};

// The page context of every HTML 4.0 page.
class TKVPageContext40 : public TKVBaseHTMLPageContext {
 public:
  KV_CLASS(TKVPageContext40, TKVBaseHTMLPageContext)
  explicit TKVPageContext40(TKVApplication* ASession);

  // The progress indicator of the page (set by page generation; not owned) and whether the page's size follows the
  // browser window through the server.
  TKVProgressIndicator* ProgressIndicator = nullptr;
  bool ServerResize = false;

  // ---- files -----------------------------------------------------------------------------------------------------
  // Each list holds a name once (compared without regard to case).
  void AddScriptFile(const std::string& AName);
  void AddPreScriptFile(const std::string& AName);
  void AddLinkFile(const std::string& AName);
  const TStringList& ScriptFiles() const noexcept { return FScriptFiles; }
  const TStringList& PreScriptFiles() const noexcept { return FPreScriptFiles; }
  const TStringList& LinkFiles() const noexcept { return FLinkFiles; }

  // The script element of one file: a name under "/js/" is a built-in file, under the session's internal URL
  // base, versioned when the built-in files are served by the runtime; any other name is under the session's
  // application URL base.
  std::string ScriptFile(const std::string& AName) const;
  // The style-sheet link element of one file.
  std::string LinkFile(const std::string& AName) const;
  std::string RenderScriptFiles() const;
  std::string RenderPreScriptFiles() const;
  std::string RenderLinkFiles() const;

  // ---- start-up code -----------------------------------------------------------------------------------------------
  // Each appends the text and a line break; an empty text appends nothing.
  void AddToInitProc(const std::string& AText);
  void AddToInitProcFocusCode(const std::string& AText);
  void AddToInitProcNewWindowCode(const std::string& AText);
  void AddToInitProcPageUnlockCode(const std::string& AText);
  void AddToInitProcDoLastCode(const std::string& AText);
  void AddToUpdateInitProc(const std::string& AText);
  void AddToUpdateInitProcFocusCode(const std::string& AText);
  void AddToUpdateInitProcNewWindowCode(const std::string& AText);
  void AddToUpdateInitProcPageUnlockCode(const std::string& AText);
  void AddToUpdateControlsProc(const std::string& AText);
  void AddToKVCLInitProc(const std::string& AText);
  // Appends the text as it is.
  void AddToOnReady(const std::string& AText);

  // The init procedure, then its page-unlock, focus, new-window and do-last parts.
  std::string GetInitProc() const;
  // The update init procedure and its page-unlock part, then a deferred call of its focus and new-window parts.
  std::string GetUpdateInitProc() const;
  const std::string& GetUpdateControlsProc() const noexcept { return FUpdateControlsProc; }
  const std::string& GetKVCLInitProc() const { return FKVCLInitProc.Text(); }
  // The ready handler wrapped for the document-ready event; empty when nothing was collected.
  std::string GetOnReadyProc() const;

  // ---- page script, validations, styles ----------------------------------------------------------------------------
  // Appends the text to the page's script, with a line break unless the text ends with one.
  void AddToJavaScriptOnce(const std::string& AText);
  const std::string& JavaScript() const { return FJavaScript.Text(); }
  // The page's script, for a writer that appends its piece in place instead of building it first; the piece ends
  // with a line break, as AddToJavaScriptOnce ends it.
  std::string& JavaScriptToAppend() noexcept { return FJavaScript.Tail(); }
  // The page writer's way to the page's script and client-object start-up code: their sizes, and the texts appended
  // to a page without joining them first.
  std::size_t ScriptsSize() const noexcept { return FJavaScript.Size() + FKVCLInitProc.Size(); }
  void AppendJavaScriptTo(std::string& AText) const { FJavaScript.AppendTo(AText); }
  void AppendKVCLInitProcTo(std::string& AText) const { FKVCLInitProc.AppendTo(AText); }
  // A condition that must hold before a submit and the message shown when it does not. The message goes into a
  // script string literal as it is: callers escape it.
  void AddValidation(const std::string& ACondition, const std::string& AMessage);
  const TStringList& ValidationConditions() const noexcept { return FValidationConditions; }
  const TStringList& ValidationMessages() const noexcept { return FValidationMessages; }
  // Appends a rule text to the page's style element.
  void AddStyle(const std::string& AText);
  // The same for a rule text made for the page, which the style element takes over without a copy.
  void TakeStyle(std::string&& AText);
  // The text at the end of the style element that rules are appended to in place, one after another: a page has a
  // rule for most of its controls, and a text of their own each would cost an element and a block each.
  std::string& StyleRulesToAppend();
  TKVHTMLTag* StyleTag() const noexcept { return FStyleTag.get(); }

  // Writes the page's Validate function into the page's script.
  void FinalizeContext();
  // Moves a component context's pieces into the page; the component context keeps none of them.
  void AppendContext(TKVBaseComponentContext* AContext) override;
  // For another rendering within the same request: the inherited Clear; drops the script files, the page script,
  // the init procedure, the client-object init code, the validations, the update-controls and the update init
  // procedure; unless APartial, resets the style element. The pre-script and link files, the ready handler and
  // the other parts of the start-up code are kept.
  void Clear(bool APartial) override;

 private:
  void ResetStyleTag();

  TStringList FPreScriptFiles;
  TStringList FScriptFiles;
  TStringList FLinkFiles;
  std::string FOnReady;
  std::string FInitProc;
  std::string FInitProcFocusCode;
  std::string FInitProcNewWindowCode;
  std::string FInitProcPageUnlockCode;
  std::string FInitProcDoLastCode;
  std::string FUpdateInitProc;
  std::string FUpdateInitProcNewWindowCode;
  std::string FUpdateInitProcFocusCode;
  std::string FUpdateInitProcPageUnlockCode;
  std::string FUpdateControlsProc;
  TKVScriptPieces FKVCLInitProc;
  TKVScriptPieces FJavaScript;
  TStringList FValidationConditions;
  TStringList FValidationMessages;
  TOwned<TKVHTMLTag> FStyleTag;
  // The text StyleRulesToAppend made last; rules go on into it while it is the style element's last element.
  TKVTextElement* FStyleRules = nullptr;
};

// The context of every rendered component.
class TKVCompContext : public TKVBaseComponentContext {
 public:
  KV_CLASS(TKVCompContext, TKVBaseComponentContext)
  // One is made and freed for every component of every render, as its tag is: its block comes from the thread's
  // pool too.
  KV_POOLED_ALLOCATION
  // The browser kind is the session's (brUnknown without a session).
  TKVCompContext(TComponent* AComponent, TKVBasePageContext* APageContext, TKVContainerContext* AContainerContext);

  TKVBrowser Browser() const noexcept { return FBrowser; }
  // The page context when it is an HTML one; nil otherwise.
  TKVBaseHTMLPageContext* HTMLPageContext() const noexcept;

  // The tag when it is an HTML tag; nil otherwise.
  TKVHTMLTag* GetHTMLTag() const noexcept;
  // As SetMLTag: the context owns the tag from now on.
  void SetHTMLTag(TOwned<TKVHTMLTag> ATag);

  // Forwarded to the page context (nothing happens when it is not an HTML 4.0 page context).
  void AddScriptFile(const std::string& AName);
  void AddStyle(const std::string& AText);
  void AddValidation(const std::string& ACondition, const std::string& AMessage);

  // The component's own pieces, moved into the page when the component is done.
  void AddToInitProc(const std::string& AText);
  void AddToInitProcDoLastCode(const std::string& AText);
  void AddToKVCLInitProc(const std::string& AText);
  // Appends the text as it is.
  void AddToUpdateInitProc(const std::string& AText);
  // As the page's AddToJavaScriptOnce, into the component's script.
  void AddToJavaScriptOnce(const std::string& AText);
  // Script that makes the browser load the image at AURL ahead of use, kept in a page global named after AName.
  void CacheImage(const std::string& AName, const std::string& AURL);

  const std::string& InitProc() const noexcept { return FInitProc; }
  const std::string& InitProcDoLastCode() const noexcept { return FInitProcDoLastCode; }
  const std::string& JavaScript() const noexcept { return FJavaScript; }
  const std::string& KVCLInitProc() const noexcept { return FKVCLInitProc; }
  const std::string& UpdateInitProc() const noexcept { return FUpdateInitProc; }
  // The component's script and client-object start-up code, for a writer that appends its pieces in place instead
  // of building each first; every piece ends with a line break, as the Add calls above end theirs.
  std::string& JavaScriptToAppend() noexcept { return FJavaScript; }
  std::string& KVCLInitProcToAppend() noexcept { return FKVCLInitProc; }

 private:
  friend class TKVPageContext40;

  TKVPageContext40* PageContext40() const noexcept;

  TKVBrowser FBrowser = brUnknown;
  std::string FInitProc;
  std::string FInitProcDoLastCode;
  std::string FJavaScript;
  std::string FKVCLInitProc;
  std::string FUpdateInitProc;
};

}  // namespace korvella
