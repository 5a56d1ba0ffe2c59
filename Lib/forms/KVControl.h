// The base of every control of the control library: the settings its rendering reads (z-index, CSS class, skin,
// cursor, clipping, frame, style options), the refresh flag that marks it for the next asynchronous update, the
// submit parameter, and the input and submit operations that the controls which declare those interfaces use.
// TKVControl adds the default handling of a posted value.
//
// The refresh flag is set by every change of what the control shows (Invalidate, text, colour, Editable,
// Visible, bounds, UseFrame, SubmitOnAsyncEvent, style options, RenderSize); a setter that leaves the value as it
// was leaves the flag alone. The form clears the flags of the whole tree before it processes a request.
//
// The client-script side: the submit scripts a control puts into its events (with upload, validation and
// confirmation), the sixteen asynchronous events registered as session callbacks and hooked into the client script,
// the status-line hooks. The rendering side (TKVHTMLControlImplementation): the pixel position per browser, the
// inline style, the CSS class and hint, the client object of the browser runtime, and the asynchronous "control"
// element with its property children and style list. A control of the library adds RenderHTML and, for
// asynchronous updates, RenderAsync.
//
// Texts a control writes into script literals (names, parameters, confirmations, hints, status texts) go through
// TextToJSStringLiteral, and through the attribute escape as well where the script lands in an attribute. Property
// values of the asynchronous element are XML character data that the browser reads back exactly (CR LF included).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVChangeList.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVScriptEvents.h"
#include "Lib/forms/KVXMLTag.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class TKVCustomControl;

// The common properties of a control's asynchronous update element.
KV_ENUM(TKVAsyncCommonProp, acpEnabled, acpCSS, acpVisible, acpLeft, acpTop, acpHeight, acpWidth, acpZIndex, acpHint,
        acpFont, acpAlignment)
using TKVAsyncCommonPropToRender = TSet<TKVAsyncCommonProp, 16>;
inline constexpr TKVAsyncCommonPropToRender AllAsyncCommonProps{acpEnabled, acpCSS,    acpVisible, acpLeft,
                                                                acpTop,     acpHeight, acpWidth,   acpZIndex,
                                                                acpHint,    acpFont,   acpAlignment};

// The asynchronous events of a control, in the order they are registered and hooked.
KV_ENUM(TKVAsyncEventKind, aeClick, aeDoubleClick, aeChange, aeEnter, aeExit, aeKeyDown, aeKeyUp, aeKeyPress,
        aeMouseDown, aeMouseMove, aeMouseOver, aeMouseOut, aeMouseUp, aeSelect, aeLoad, aeUnLoad)
inline constexpr int KVAsyncEventCount = aeUnLoad + 1;
using TKVAsyncEventKinds = TSet<TKVAsyncEventKind, KVAsyncEventCount>;

// Publishes the asynchronous event AKind of a control under Name (OnAsyncClick for aeClick).
#define KV_PUBLISHED_ASYNC_EVENT(Name, AKind) KV_PUBLISHED_PROP(Name, AsyncEventOf<AKind>, SetAsyncEventOf<AKind>)

// What a control asks of the region it lies on, and what the rendering asks of a region rendered as a control: the
// pixel width of its border and whether it clips its content. The region class implements it.
class IKVRegion {
 public:
  virtual int GetBorderPixelWidth() const = 0;
  virtual bool GetClipRegion() const = 0;

 protected:
  ~IKVRegion() = default;
};

// A "style" child of ATag with one "attribute" child per declaration of AStyle; nothing for an empty text. Controls
// and regions send their style lists this way.
void AddAsyncStyleList(TKVXMLTag* ATag, const std::string& AStyle);

// A style text split into declarations: names in script spelling ("background-color" becomes "backgroundColor"),
// values trimmed. Line breaks are dropped; a declaration without ":" continues the one before it.
std::vector<std::pair<std::string, std::string>> ParseCSS(std::string_view AStyle);
// Calls ADeclaration with the name and value of each declaration of AStyle, in the order ParseCSS lists them.
void ForEachCSSDeclaration(std::string_view AStyle,
                           const std::function<void(std::string_view, std::string_view)>& ADeclaration);

// The HTML delegate of a control of the control library.
class TKVHTMLControlImplementation : public TKVBaseHTMLControlImplementation {
  // What few controls have, kept apart until one is set: the CSS class, the skin and the client-side handlers.
  struct TRareParts {
    std::string Css;
    std::string SkinId;
    TOwned<TKVScriptEvents> ScriptEvents;
  };

 public:
  KV_CLASS(TKVHTMLControlImplementation, TKVBaseHTMLControlImplementation)
  explicit TKVHTMLControlImplementation(TControl* AControl);

  TKVStyleRenderOptions* StyleRenderOptions() const noexcept { return &FStyleRenderOptions; }
  bool SupportsPartial = true;
  // The last RenderSize the control was given.
  bool RenderSize = false;
  bool Clip = false;
  int ZIndex = 0;
  TKVCursor Cursor = crAuto;
  // The CSS class and the skin: empty for most controls.
  const std::string& Css() const noexcept { return StyleName(&TRareParts::Css); }
  void SetCss(const std::string& AValue) { SetStyleName(&TRareParts::Css, AValue); }
  const std::string& SkinId() const noexcept { return StyleName(&TRareParts::SkinId); }
  void SetSkinId(const std::string& AValue) { SetStyleName(&TRareParts::SkinId, AValue); }

  // The name of the control's client object: the HTML name followed by "KVCL".
  std::string GetKVCLName() const;
  // The control's DoSubmitValidation when it is a TKVCustomControl; false otherwise.
  bool WantsSubmitValidation() const;
  // The control's client-side event handlers (owned here, with the control as their owner), made on first use:
  // most controls have none.
  TKVScriptEvents* ScriptEvents() const;
  // The handlers when they were made; null otherwise (for readers that must not make them).
  const TKVScriptEvents* ScriptEventsIfMade() const noexcept { return FRare ? FRare->ScriptEvents.get() : nullptr; }

  // The control's position in the page, in pixels, for the browser of the thread's session.
  int GetHTMLLeft() const;
  int GetHTMLTop() const;
  // The inline style: the layout's position part, z-index, size, clip, font, cursor.
  std::string RenderStyle(TKVCompContext* AContext) const;
  // The client object and the event handlers (at run time only).
  void RenderScripts(TKVCompContext* AContext);
  // The common properties and the style list of the asynchronous element ATag (acpAlignment is not written).
  void RenderAsyncCommonProperties(TKVCompContext* AContext, TKVXMLTag* ATag, TKVAsyncCommonPropToRender AProps);

 private:
  // The served control as a platform control and as an HTML 4.0 control (null when it is not one).
  TControl* PlatformControl() const;
  IKVHTML40Control* HTML40Control() const;
  // Left (X) and top (Y) of GetHTMLLeft and GetHTMLTop, from one look at the parent.
  TPoint PagePosition() const;
  std::string ClientObjectOwner() const;
  void RenderAlignment(TKVCompContext* AContext) const;

  const std::string& StyleName(std::string TRareParts::*AField) const noexcept;
  // The rare parts are made for the first non-empty name.
  void SetStyleName(std::string TRareParts::*AField, const std::string& AValue);
  TRareParts& Rare() const;

  mutable TKVStyleRenderOptions FStyleRenderOptions;
  // One pointer for all three keeps the delegate within the allocators' next smaller block.
  mutable std::unique_ptr<TRareParts> FRare;
};

// Implements the operations of IKVInputControl40 and IKVSubmitControl without declaring them: the controls that
// take posted values or submit declare them (see KVBaseInterfaces.h).
class TKVCustomControl : public TKVBaseHTMLControl,
                         public virtual IKVHTML40Control,
                         public virtual IKVHTML40Component,
                         protected virtual IKVInputControl40,
                         protected virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomControl, TKVBaseHTMLControl)
  // ---- settings -----------------------------------------------------------------------------------------------------
  // A question the browser asks before it submits for the control.
  const std::string& GetConfirmation() const noexcept { return FTexts ? FTexts->Confirmation : kNoText; }
  void SetConfirmation(const std::string& AValue) { SetRareText(&TTexts::Confirmation, AValue); }
  // Whether the page's validation runs before a submit for the control.
  bool DoSubmitValidation = true;
  // The older hint behaviour: the status line instead of a title attribute.
  bool KV50Hint = false;
  // Shown in the status line while the pointer is over the control.
  const std::string& GetStatusText() const noexcept { return FTexts ? FTexts->StatusText : kNoText; }
  void SetStatusText(const std::string& AValue) { SetRareText(&TTexts::StatusText, AValue); }

  // A display name: follows Name while it is empty or equal to Name (ignoring case).
  const std::string& GetFriendlyName() const noexcept {
    return FTexts && FTexts->OwnFriendlyName ? FTexts->FriendlyName : Name();
  }
  void SetFriendlyName(const std::string& AValue);
  // FriendlyName as form files keep it: empty while it is Name, which it follows.
  std::string GetStoredFriendlyName() const {
    const std::string& friendly = GetFriendlyName();
    return friendly == Name() ? std::string() : friendly;
  }

  // ---- refresh flag -------------------------------------------------------------------------------------------------
  bool get_DoRefreshControl() const override { return FDoRefreshControl; }
  // Setting it tells the root of the tree (see KVChangeList.h).
  void set_DoRefreshControl(bool AValue) override {
    if (AValue)
      MarkChanged();
    else
      FDoRefreshControl = false;
  }
  // The platform's invalidation and the refresh flag.
  void Invalidate() override;
  // The refresh flag only.
  void RepaintControl() { MarkChanged(); }
  // The refresh flag.
  bool RequiresRefresh() override { return FDoRefreshControl; }

  // ---- changes that set the refresh flag ----------------------------------------------------------------------------
  void set_Editable(bool AValue) override;
  void set_Visible(bool AValue) override;
  // On a region (at run time) a left or top inside the region's border moves out to the border's width.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  bool get_UseFrame() const override { return FUseFrame; }
  void set_UseFrame(bool AValue) override;
  bool get_RenderSize() const override;
  // Nothing when AValue equals the last value given and the style options hold it; else stored, copied into the
  // style options, invalidated.
  void set_RenderSize(bool AValue) override;
  TKVStyleRenderOptions* get_StyleRenderOptions() const override;
  // Copies AValue (unless it is the control's own object), invalidates, and takes RenderSize from the copy.
  void set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) override;

  // ---- settings that only store -------------------------------------------------------------------------------------
  int get_ZIndex() const override;
  void set_ZIndex(int AValue) override;
  bool get_Clip() const override;
  void set_Clip(bool AValue) override;
  std::string get_Css() const override;
  void set_Css(const std::string& AValue) override;
  std::string get_SkinId() const override;
  void set_SkinId(const std::string& AValue) override;
  TKVCursor get_WebCursor() const override;
  void set_WebCursor(TKVCursor AValue) override;
  bool get_SupportsPartial() const override;
  void set_SupportsPartial(bool AValue) override;

  // ---- input and submit operations ----------------------------------------------------------------------------------
  // Whether the control's changed content goes with asynchronous requests (set through Invalidate on a change).
  bool get_SubmitOnAsyncEvent() const override { return FSubmitOnAsyncEvent; }
  void set_SubmitOnAsyncEvent(bool AValue) override;
  // Replaces the contents of ANames by the HTML name.
  void GetInputControlNames(TStrings* ANames) override;
  // True when AName equals the HTML name exactly (case matters).
  bool IsForThisControl(const std::string& AName) override;
  // Nothing here.
  void SetFileValue(TAbstractWebRequestFile* AFile) override;
  // Stores the parameter; the controls that submit raise their events.
  void Submit(const std::string& AParam) override;
  // The control's Submit.
  TKVSubmitProc getSubmitProc() override;
  // The parameter of the last Submit.
  std::string GetSubmitParam() const override { return FTexts ? FTexts->SubmitParam : std::string(); }

  // ---- submit scripts -------------------------------------------------------------------------------------------------
  // The script that submits the page for the control (AName: the submitting name, the HTML name when empty): through
  // the upload of the first visible upload control of the active form when there is one, with the page's
  // validation and the confirmation question as set. With AReturnFalse the script ends by returning false. The names,
  // the parameter and the confirmation are escaped as script literals; a caller that puts the script into an
  // attribute escapes it for the attribute.
  std::string SubmitHandler(const std::string& AParam, const std::string& AName, bool AReturnFalse);
  // An "A" tag that submits for the control with AParam (apostrophes sent as "%27"), AText as its content (markup as
  // given). With AScriptEvents the submit joins a copy of the control's script events on click.
  TOwned<TKVHTMLTag> SubmitLink(const std::string& AText, const std::string& AParam, bool AScriptEvents,
                                TKVBrowser ABrowser);
  // Whether the control is a file-upload control (the upload control answers true): submits go through its upload.
  virtual bool IsUploadControl() const { return false; }
  // For an upload control: the script that starts its status poll when its upload starts; "" for none.
  virtual std::string UploadStatusScript() const { return {}; }

  // ---- asynchronous events ------------------------------------------------------------------------------------------
  // Subclasses publish the ones that apply to them (KV_PUBLISHED_ASYNC_EVENT) as OnAsyncClick ... OnAsyncUnLoad;
  // OnAsyncLoad and OnAsyncUnLoad no control publishes. Most controls have none assigned, so the handlers are kept
  // apart, made when the first one is set.
  // The handler of an asynchronous event: an unassigned one when none was set.
  const TKVAsyncEvent& AsyncEvent(TKVAsyncEventKind AKind) const noexcept;
  // Assigns (or, with an empty handler, clears) the handler of an asynchronous event.
  void SetAsyncEvent(TKVAsyncEventKind AKind, TKVAsyncEvent AHandler);
  template <TKVAsyncEventKind AKind>
  const TKVAsyncEvent& AsyncEventOf() const noexcept {
    return AsyncEvent(AKind);
  }
  template <TKVAsyncEventKind AKind>
  void SetAsyncEventOf(TKVAsyncEvent AHandler) {
    SetAsyncEvent(AKind, std::move(AHandler));
  }
  // The session callback name of an asynchronous event ("DoOnAsyncClick") and the client event it is hooked into
  // ("OnClick").
  static std::string_view AsyncCallBackName(TKVAsyncEventKind AKind);
  static std::string_view AsyncClientEvent(TKVAsyncEventKind AKind);
  // The callback of an asynchronous event (DoOnAsyncClick ... DoOnAsyncUnLoad): runs the control's own handling
  // (AsyncEventHook), then raises the published event with the parameters the browser sent. Nothing happens while
  // the control, or a container it lies in, is disabled or hidden.
  void DoOnAsyncEvent(TKVAsyncEventKind AKind, TStringList& AParams);
  // The asynchronous events the control handles itself: registered and hooked also without a published handler.
  // None here.
  virtual TKVAsyncEventKinds OwnAsyncEvents() const { return {}; }
  // The control's own handling of an asynchronous event, before the published handler runs. Nothing here.
  virtual void AsyncEventHook(TKVAsyncEventKind /*AKind*/, TStringList& /*AParams*/) {}
  // Registers with the session, under HTML name + "." + the callback name, every assigned asynchronous event and
  // every one of OwnAsyncEvents, and hooks its client event into AEvents.
  virtual void AssignAsyncEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents);
  // Hooks into AClientEvent of AEvents the browser runtime's request for the callback ACallBackName.
  virtual void AddAsyncEventHandler(const std::string& AClientEvent, const std::string& ACallBackName,
                                    TKVScriptEvents* AEvents, bool ADirectSend, bool AAppend);
  // The status-line hooks (hint with KV50Hint, else StatusText), then AssignAsyncEvents.
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  TKVScriptEvents* get_ScriptEvents() const override;
  // Copies AValue's items.
  void set_ScriptEvents(const TKVScriptEvents* AValue) override;

  // ---- rendering ------------------------------------------------------------------------------------------------------
  int get_HTMLLeft() override;
  int get_HTMLTop() override;
  // The size less the frame border on both sides, for a control with UseFrame in a Gecko browser.
  int get_HTMLWidth() const override;
  int get_HTMLHeight() const override;
  // With ShowHint and a hint: the tag's "title" (apostrophes as "&#39").
  void HintEvents(TKVHTMLTag* ATag) override;
  // Css when set, else HTML name + "CSS" (the class of the control's rule in the page's style sheet).
  std::string RenderCSSClass(TKVCompContext* AContext) override;
  std::string RenderStyle(TKVCompContext* AContext) override;
  // The client object and the event handlers; with UseFrame under the form layout, the frame's border width.
  void RenderScripts(TKVCompContext* AContext) override;

  // ---- the asynchronous element -------------------------------------------------------------------------------------
  // A property child named AName in lower case holding AValue; with AOnlyWhenNotEmpty nothing for an empty value.
  void RenderAsyncPropertyAsString(const std::string& AName, TKVXMLTag* ATag, const std::string& AValue,
                                   bool AOnlyWhenNotEmpty = false);
  void RenderAsyncProperty(const std::string& AName, TKVXMLTag* ATag, bool AValue);
  void RenderAsyncProperty(const std::string& AName, TKVXMLTag* ATag, int AValue);
  void RenderAsyncPropertyAsColor(const std::string& AName, TKVXMLTag* ATag, TKVColor AColor);
  void RenderAsyncPropertyAsPixel(const std::string& AName, TKVXMLTag* ATag, int AValue);
  // The start of the control's asynchronous element: "control" with the HTML name as "id" and AType as "type". The
  // control adds its properties and ends with RenderAsyncCommonProperties.
  TOwned<TKVXMLTag> NewAsyncElement(std::string_view AType) const;
  // The common properties; without RenderSize neither height nor width.
  void RenderAsyncCommonProperties(TKVCompContext* AContext, TKVXMLTag* ATag, TKVAsyncCommonPropToRender AProps);
  // A "style" child with one "attribute" child per declaration of AStyle; nothing for an empty text.
  void AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) override;

  // ---- focus, names, rendering defaults -----------------------------------------------------------------------------
  // Asks the container that holds the control to make it the active control. Raises Exception
  // RSCannotReceiveFocus for a control that cannot take the focus, or when no container takes the request.
  void SetFocus();
  // FriendlyName follows the new name when it is empty or equal to the current Name.
  void SetName(const std::string& NewName) override;
  // The control's element of an asynchronous reply; nothing to send here.
  virtual TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext);
  // Runs before the walks render the control, in both renderings (RenderMarkupLanguageTag, RenderAsyncComponent):
  // a control whose state comes from elsewhere (a data-bound control, from its field) fetches it here. Nothing here.
  virtual void BeforeRender(TKVCompContext* /*AContext*/) {}
  // BeforeRender, then RenderHTML.
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  // BeforeRender, then RenderAsync. A control whose update fails is left out of the reply (its partly built element
  // freed, the failure reported to the warning hook) so that the other changes still reach the page.
  TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext) override;
  bool WantsSubmitValidation() override;

  TKVHTMLControlImplementation* HTMLControlImplementation() const noexcept {
    return static_cast<TKVHTMLControlImplementation*>(HTMLImplementation());
  }

  KV_PUBLISHED_PROP(Align, get_Align, set_Align)
  KV_PUBLISHED_PROP(Anchors, get_Anchors, set_Anchors)
  KV_PUBLISHED_PROP(Css, get_Css, set_Css)
  KV_PUBLISHED_PROP(SkinId, get_SkinId, set_SkinId)
  KV_PUBLISHED_PROP(Cursor, get_WebCursor, set_WebCursor)
  KV_PUBLISHED_VAR(KV50Hint)
  KV_PUBLISHED_PROP(ParentShowHint, get_ParentShowHint, set_ParentShowHint)
  KV_PUBLISHED_PROP(ShowHint, get_ShowHint, set_ShowHint)
  KV_PUBLISHED_PROP(StatusText, GetStatusText, SetStatusText)
  KV_PUBLISHED_PROP(ZIndex, get_ZIndex, set_ZIndex)
  KV_PUBLISHED_PROP(RenderSize, get_RenderSize, set_RenderSize)
  KV_PUBLISHED_READONLY(StyleRenderOptions, get_StyleRenderOptions)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)

 protected:
  // ControlEncode ceNone, 24 by 24 pixels, visible, DoSubmitValidation on, SubmitOnAsyncEvent as SupportsInput.
  void InitControl() override;
  std::unique_ptr<TKVBaseHTMLControlImplementation> InitializeImplementation() override;
  // Tells the free notifiers, then leaves the container.
  void Dispose(bool Freeing) override;

  // Set by the controls that can take the input focus.
  bool FFocusable = false;

 private:
  // The texts most controls leave empty, kept apart until one is set. FriendlyName is held only while it differs
  // from Name (OwnFriendlyName); otherwise it follows Name.
  inline static const std::string kNoText;
  struct TTexts {
    std::string Confirmation;
    std::string StatusText;
    std::string SubmitParam;
    std::string FriendlyName;
    bool OwnFriendlyName = false;
  };
  void SetRareText(std::string TTexts::*AField, const std::string& AValue);
  // Sets the refresh flag; the first setting since it was cleared tells the root of the tree.
  void MarkChanged() {
    if (FDoRefreshControl) return;
    FDoRefreshControl = true;
    NoteRefreshFlagSet(this);
  }
  TTexts& Texts();

  // The flags before the pointers: with the ones above they fill the padding the base class leaves.
  bool FSubmitOnAsyncEvent = false;
  bool FDoRefreshControl = false;
  bool FUseFrame = false;
  std::unique_ptr<TTexts> FTexts;
  std::unique_ptr<std::array<TKVAsyncEvent, KVAsyncEventCount>> FAsyncEvents;
};

// A control with the default handling of a posted value.
class TKVControl : public TKVCustomControl,
                   public virtual IKVInputControl,
                   public virtual IKVInputControl40,
                   public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVControl, TKVCustomControl)
  // Tells the parent first when it asks for update notification; then invalidates. Input controls override it to
  // store the value.
  void SetValue(const std::string& AValue) override;
};

}  // namespace korvella
