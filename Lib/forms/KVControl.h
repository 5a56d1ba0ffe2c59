// The base of every control of the control library: the settings its rendering reads (z-index, CSS class, skin,
// cursor, clipping, frame, style options), the refresh flag that marks it for the next asynchronous update, the
// submit parameter, and the input and submit operations that the controls which declare those interfaces use.
// TKVControl adds the default handling of a posted value.
//
// The refresh flag is set by every change of what the control shows (Invalidate, text, colour, Editable,
// Visible, bounds, UseFrame, SubmitOnAsyncEvent, style options, RenderSize); a setter that leaves the value as it
// was leaves the flag alone. The form clears the flags of the whole tree before it processes a request.
//
// The client-script side (script events and their hooks) and the rendering side (position, style, class, scripts,
// asynchronous style) have do-nothing defaults here, so that a control overrides only what it renders: a control of
// the library needs RenderHTML and, for asynchronous updates, RenderAsync.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVXMLTag.h"

namespace korvella {

class TKVCustomControl;

// The HTML delegate of a control of the control library.
class TKVHTMLControlImplementation : public TKVBaseHTMLControlImplementation {
 public:
  KV_CLASS(TKVHTMLControlImplementation, TKVBaseHTMLControlImplementation)
  explicit TKVHTMLControlImplementation(TKVBaseHTMLControl* AControl);

  TKVStyleRenderOptions* StyleRenderOptions() const noexcept { return FStyleRenderOptions.get(); }
  bool SupportsPartial = true;
  // The last RenderSize the control was given.
  bool RenderSize = false;
  int ZIndex = 0;
  bool Clip = false;
  std::string Css;
  std::string SkinId;
  TKVCursor Cursor = crAuto;

  // The name of the control's client object: the HTML name followed by "KVCL".
  std::string GetKVCLName() const;
  // The control's DoSubmitValidation when it is a TKVCustomControl; false otherwise.
  bool WantsSubmitValidation() const;

 private:
  std::unique_ptr<TKVStyleRenderOptions> FStyleRenderOptions;
};

// Implements the operations of IKVInputControl40 and IKVSubmitControl without declaring them: the controls that
// take posted values or submit declare them (see KVBaseInterfaces.h).
class TKVCustomControl : public TKVBaseHTMLControl,
                         public virtual IKVHTML40Control,
                         public virtual IKVHTML40Component,
                         private virtual IKVInputControl40,
                         private virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVCustomControl, TKVBaseHTMLControl)
  // ---- settings -----------------------------------------------------------------------------------------------------
  // A question the browser asks before it submits for the control.
  std::string Confirmation;
  // Whether the page's validation runs before a submit for the control.
  bool DoSubmitValidation = true;
  // The older hint behaviour: the status line instead of a title attribute.
  bool KV50Hint = false;
  // Shown in the status line while the pointer is over the control.
  std::string StatusText;

  // A display name: follows Name while it is empty or equal to Name (ignoring case).
  const std::string& GetFriendlyName() const noexcept { return FFriendlyName; }
  void SetFriendlyName(const std::string& AValue) { FFriendlyName = AValue; }

  // ---- refresh flag -------------------------------------------------------------------------------------------------
  bool get_DoRefreshControl() const override { return FDoRefreshControl; }
  void set_DoRefreshControl(bool AValue) override { FDoRefreshControl = AValue; }
  // The platform's invalidation and the refresh flag.
  void Invalidate() override;
  // The refresh flag only.
  void RepaintControl() { FDoRefreshControl = true; }
  // The refresh flag.
  bool RequiresRefresh() override { return FDoRefreshControl; }

  // ---- changes that set the refresh flag ----------------------------------------------------------------------------
  void set_Editable(bool AValue) override;
  void set_Visible(bool AValue) override;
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
  std::string GetSubmitParam() const override { return FSubmitParam; }

  // ---- rendering defaults: nothing is written ------------------------------------------------------------------------
  int get_HTMLLeft() override { return Left(); }
  int get_HTMLTop() override { return Top(); }
  void HintEvents(TKVHTMLTag* /*ATag*/) override {}
  void HookEvents(TKVPageContext40* /*APageContext*/, TKVScriptEvents* /*AEvents*/) override {}
  std::string RenderCSSClass(TKVCompContext* /*AContext*/) override { return {}; }
  std::string RenderStyle(TKVCompContext* /*AContext*/) override { return {}; }
  void RenderScripts(TKVCompContext* /*AContext*/) override {}
  void AddAsyncStyle(TKVXMLTag* /*ATag*/, const std::string& /*AStyle*/) override {}
  TKVScriptEvents* get_ScriptEvents() const override { return nullptr; }
  void set_ScriptEvents(const TKVScriptEvents* /*AValue*/) override {}

  // ---- focus, names, rendering defaults -----------------------------------------------------------------------------
  // Asks the container that holds the control to make it the active control. Raises Exception
  // RSCannotReceiveFocus for a control that cannot take the focus, or when no container takes the request.
  void SetFocus();
  // FriendlyName follows the new name when it is empty or equal to the current Name.
  void SetName(const std::string& NewName) override;
  // The control's element of an asynchronous reply; nothing to send here.
  virtual TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext);
  // RenderAsync.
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
  KV_PUBLISHED_VAR(StatusText)
  KV_PUBLISHED_PROP(ZIndex, get_ZIndex, set_ZIndex)
  KV_PUBLISHED_PROP(RenderSize, get_RenderSize, set_RenderSize)
  KV_PUBLISHED_READONLY(StyleRenderOptions, get_StyleRenderOptions)

 protected:
  // ControlEncode ceNone, 24 by 24 pixels, visible, DoSubmitValidation on, SubmitOnAsyncEvent as SupportsInput.
  void InitControl() override;
  std::unique_ptr<TKVBaseHTMLControlImplementation> InitializeImplementation() override;
  // Tells the free notifiers, then leaves the container.
  void Dispose(bool Freeing) override;

  // Set by the controls that can take the input focus.
  bool FFocusable = false;

 private:
  std::string FFriendlyName;
  std::string FSubmitParam;
  bool FSubmitOnAsyncEvent = false;
  bool FDoRefreshControl = false;
  bool FUseFrame = false;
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
