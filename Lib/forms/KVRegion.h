// Regions: containers that are also positioned controls. A region holds controls like a form, lays them out with its
// own layout manager (absolute positions or an HTML template) and is drawn as a DIV with a border frame, scroll bars
// and a background colour. A region aligned to an edge of its parent can carry a splitter grip: the browser drags it
// to resize the region (script "/js/KVSplitter.js") and posts the new position and size back.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVHTML40Container.h"

namespace korvella {

// The behaviour of regions, tab controls and tab pages.
class TKVCustomRegion : public TKVHTML40Container,
                        public virtual TKVBaseHTMLComponentDelegation,
                        public virtual IKVHTML40Control,
                        public virtual IKVHTML40Component,
                        public virtual IKVBaseControl,
                        public virtual IKVRegion {
 public:
  KV_CLASS(TKVCustomRegion, TKVHTML40Container)
  // Raised after loading, at run time.
  TNotifyEvent OnCreate;

  TKVContainerBorderOptions* BorderOptions() const noexcept { return FBorderOptions.get(); }
  // Copies AValue, applies each value through its setter, re-aligns and invalidates.
  void SetBorderOptions(const TKVContainerBorderOptions* AValue);
  bool GetClipRegion() const override { return FClipRegion; }
  void SetClipRegion(bool AValue);
  // The pixel width of the border.
  int GetBorderPixelWidth() const override { return FBorderOptions ? FBorderOptions->GetPixelWidth() : 0; }
  // The frame DIV of the last render (held by the render's component context); null outside a render.
  TKVFrameHTMLTag* FrameTag() const noexcept { return FFrameTag; }

  // ---- IKVBaseComponent, IKVBaseHTMLComponent ---------------------------------------------------------------------
  TComponent* InterfaceInstance() override { return this; }
  std::string get_ComponentName() const override { return get_HTMLName(); }
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  // The page's form surrounds the region.
  bool NeedsFormTag() const override { return false; }
  // The frame DIV (border, scroll bars, background), without content yet: the children join it when they render.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  // ---- IKVBaseHTMLControl ------------------------------------------------------------------------------------------
  void set_WebFont(const TKVFont* AValue) override;
  TKVFont* get_WebFont() const override;
  void set_WebColor(TKVColor AValue) override;
  TKVColor get_WebColor() const override;
  // At run time, for Gecko browsers, the size less the border on both sides.
  int get_HTMLWidth() const override;
  int get_HTMLHeight() const override;

  // ---- IKVBaseControl -----------------------------------------------------------------------------------------------
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;
  IKVBaseContainer* ParentContainer() override;
  void Paint() override { TKVContainer::Paint(); }
  // Sets the refresh flag (and repaints while designing).
  void Invalidate() override;
  // While designing, paints on the device ACanvas is bound to.
  void PaintTo(TKVDesignCanvas* ACanvas) override;
  TKVDesignCanvas* get_Canvas() override { return TKVContainer::get_Canvas(); }
  // The painter registered for the class name (regions, tab controls and tab pages are drawn on the design surface
  // like controls).
  TOwned<TKVPaintHandler> InitPaintHandler() override;
  // Sets the refresh flag when the position or size changes.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  bool get_Visible() const override { return Visible(); }
  // The platform's, then the parent re-aligns its children; the refresh flag is set.
  void set_Visible(bool AValue) override;

  // ---- IKVHTML40Component -------------------------------------------------------------------------------------------
  bool get_DoRefreshControl() const override { return TKVHTML40Container::get_DoRefreshControl(); }
  void set_DoRefreshControl(bool AValue) override { TKVHTML40Container::set_DoRefreshControl(AValue); }
  // Css when set, else HTML name + "CSS".
  std::string RenderCSSClass(TKVCompContext* AContext) override;
  std::string RenderStyle(TKVCompContext* AContext) override;
  // The client object and script events; under the form layout also the border width of the client object.
  void RenderScripts(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext) override { return RenderAsync(AContext); }
  void AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) override;
  bool WantsSubmitValidation() override { return false; }

  // ---- IKVHTML40Control ---------------------------------------------------------------------------------------------
  int get_HTMLLeft() override { return HTMLImplementation()->GetHTMLLeft(); }
  int get_HTMLTop() override { return HTMLImplementation()->GetHTMLTop(); }
  TPoint get_HTMLPosition() override { return HTMLImplementation()->GetHTMLPosition(); }
  void HintEvents(TKVHTMLTag* ATag) override;
  void HookEvents(TKVPageContext40* /*APageContext*/, TKVScriptEvents* /*AEvents*/) override {}
  bool get_RenderSize() const override { return HTMLImplementation()->RenderSize; }
  void set_RenderSize(bool AValue) override;
  TKVStyleRenderOptions* get_StyleRenderOptions() const override { return HTMLImplementation()->StyleRenderOptions(); }
  void set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) override;
  int get_ZIndex() const override { return HTMLImplementation()->ZIndex; }
  void set_ZIndex(int AValue) override { HTMLImplementation()->ZIndex = AValue; }
  bool get_Clip() const override { return HTMLImplementation()->Clip; }
  void set_Clip(bool AValue) override { HTMLImplementation()->Clip = AValue; }
  std::string get_Css() const override { return HTMLImplementation()->Css(); }
  void set_Css(const std::string& AValue) override { HTMLImplementation()->SetCss(AValue); }
  std::string get_SkinId() const override { return HTMLImplementation()->SkinId(); }
  void set_SkinId(const std::string& AValue) override { HTMLImplementation()->SetSkinId(AValue); }
  TKVCursor get_WebCursor() const override { return HTMLImplementation()->Cursor; }
  void set_WebCursor(TKVCursor AValue) override { HTMLImplementation()->Cursor = AValue; }
  bool get_UseFrame() const override { return FUseFrame; }
  void set_UseFrame(bool AValue) override { FUseFrame = AValue; }
  bool get_SupportsPartial() const override { return HTMLImplementation()->SupportsPartial; }
  void set_SupportsPartial(bool AValue) override { HTMLImplementation()->SupportsPartial = AValue; }
  TKVScriptEvents* get_ScriptEvents() const override { return HTMLImplementation()->ScriptEvents(); }
  void set_ScriptEvents(const TKVScriptEvents* AValue) override;
  bool RequiresRefresh() override { return get_DoRefreshControl(); }

  // ---- the container's part in a render ------------------------------------------------------------------------------
  // A context laid out by LayoutMgr when it is able, else by a default form layout.
  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override;
  // The walk, the layout's processing, and the layout's text appended to the frame DIV (also when it fails).
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  // The default frame for controls with UseFrame, and their scripts.
  void DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) override;
  // False under a form; else the answer of the HTML 4.0 container the region (or its frame) lies on.
  bool CheckComponentForRender(TComponent* AComponent) override;
  bool CheckUpdateTree(TComponent* AComponent) override;
  // The update element of the region: type "KVREGION", colours, size, common properties and the frame's style.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  // A region called "KVFrameRegion" keeps its name: renaming it makes it fill its parent instead.
  void SetName(const std::string& NewName) override;
  void Loaded() override;

  TKVHTMLControlImplementation* HTMLImplementation() const noexcept { return FHTMLImplementation.get(); }

  KV_PUBLISHED_PROP(Align, get_Align, set_Align)
  KV_PUBLISHED_PROP(Anchors, get_Anchors, set_Anchors)
  KV_PUBLISHED_READONLY(BorderOptions, BorderOptions)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_PROP(Color, get_WebColor, set_WebColor)
  KV_PUBLISHED_PROP(ParentShowHint, get_ParentShowHint, set_ParentShowHint)
  KV_PUBLISHED_PROP(ShowHint, get_ShowHint, set_ShowHint)
  KV_PUBLISHED_PROP(Hint, Hint, SetHint)
  KV_PUBLISHED_PROP(Cursor, get_WebCursor, set_WebCursor)
  KV_PUBLISHED_PROP(ClipRegion, GetClipRegion, SetClipRegion)
  KV_PUBLISHED_PROP(LayoutMgr, get_LayoutMgr, set_LayoutMgr)
  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)
  KV_PUBLISHED_PROP(ZIndex, get_ZIndex, set_ZIndex)
  KV_PUBLISHED_PROP(OnHTMLTag, get_OnHTMLTag, set_OnHTMLTag)
  KV_PUBLISHED_VAR(OnCreate)
  KV_PUBLISHED_READONLY(HorzScrollBar, HorzScrollBar)
  KV_PUBLISHED_READONLY(VertScrollBar, VertScrollBar)
  KV_PUBLISHED_PROP(RenderInvisibleControls, GetRenderInvisibleControls, SetRenderInvisibleControls)

 protected:
  // The delegate, the container, the border (solid, 1 pixel, no colour), 60 x 60, z-index 1000, clipping on.
  void InitControl() override;
  void Dispose(bool Freeing) override;
  // The session of the render in progress (for the size rules).
  TKVApplication* RenderSession() const noexcept { return FSession; }
  TKVBaseComponentImplementation* ComponentImplementation() const override { return FHTMLImplementation.get(); }
  void AdjustClientRect(TRect& ARect) override;
  // The region's own tag of RenderHTML with its position and size appended to its style.
  TOwned<TKVMarkupLanguageTag> PositionedTag(TKVCompContext* AContext);

 private:
  void BorderChanged(TKVContainerBorderOptions* AOptions);

  std::unique_ptr<TKVHTMLControlImplementation> FHTMLImplementation;
  TOwned<TKVContainerBorderOptions> FBorderOptions;
  TKVApplication* FSession = nullptr;
  TKVFrameHTMLTag* FFrameTag = nullptr;
  bool FClipRegion = true;
  bool FUseFrame = false;
};

// The region of form files: adds the splitter of an edge-aligned region, whose position and size the browser posts
// as HTML name + "_data".
class TKVRegion : public TKVCustomRegion, public virtual IKVInputControl {
 public:
  KV_CLASS(TKVRegion, TKVCustomRegion)
  bool Splitter = false;
  KV_PUBLISHED_VAR(Splitter)

  // Whether the region has a grip: Splitter with an edge alignment.
  bool HasSplitter() const;
  // The frame, then the grip and its hidden field.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  // The owning frame's name, the parent container's prefix, or the region's own name, upper-cased.
  std::string ContainerPrefix() override;

  // ---- IKVInputControl ----------------------------------------------------------------------------------------------
  TKVControlEncode get_ControlEncode() const override { return ceNone; }
  void set_ControlEncode(TKVControlEncode /*AValue*/) override {}
  // "position,size" from the grip: applied by alignment, clamped to the parent's size; EConvertError when either
  // part is not an integer.
  void SetValue(const std::string& AValue) override;
  void SetFileValue(TAbstractWebRequestFile* /*AFile*/) override {}
  bool get_Editable() const override { return true; }
  void set_Editable(bool /*AValue*/) override {}
  bool get_NonEditableAsLabel() const override { return false; }
  void set_NonEditableAsLabel(bool /*AValue*/) override {}
  // HTML name + "_data" with a splitter; nothing without.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;

 protected:
  void InitControl() override;
};

}  // namespace korvella
