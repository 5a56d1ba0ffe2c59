// Stand-ins for what page generation and the control library will build on the container and control machinery: a
// page form that renders itself as page generation will (walk, layout, page writer, asynchronous reply), a region
// with a border that lays out its own children, and small controls that render an input, a text, a button and an
// upload field; and the thread's current session. Shared by the tests and the benchmarks.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVBaseHTMLForm.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVHTML40Container.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVCallBack.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"
#include "tests/forms/KVControlTestSupport.h"

namespace korvella::test {

inline thread_local TKVApplication* tPageSession = nullptr;

// Makes ASession the calling thread's current session for the lifetime of the guard.
class TCurrentSession {
 public:
  explicit TCurrentSession(TKVApplication* ASession) : FSaved(GGetWebApplicationThreadVar), FSavedSession(tPageSession) {
    tPageSession = ASession;
    GGetWebApplicationThreadVar = [] { return tPageSession; };
  }
  ~TCurrentSession() {
    tPageSession = FSavedSession;
    GGetWebApplicationThreadVar = FSaved;
  }
  TCurrentSession(const TCurrentSession&) = delete;
  TCurrentSession& operator=(const TCurrentSession&) = delete;

 private:
  TKVGetWebApplicationThreadVar FSaved;
  TKVApplication* FSavedSession;
};

// A session of the browser kind, made as the dispatcher makes one (without a server controller).
inline TOwned<TKVApplication> PageSession(TKVBrowserType ABrowser = {brGecko, brsNone}) {
  return TOwned<TKVApplication>(
      TKVApplication::Create(ABrowser, "agent", "10.0.0.1", "user", "secret", "", nullptr, "/app"));
}

// ---- containers ---------------------------------------------------------------------------------------------------

// A page form: the walk, its layout's control processing and page writer, and the asynchronous reply, as page
// generation runs them (without the page's own start-up code and hidden fields).
class TTestPageForm : public TKVBaseHTMLForm, public virtual IKVHTML40Form {
 public:
  KV_CLASS(TTestPageForm, TKVBaseHTMLForm)
  std::string InitProcText;

  // ---- IKVHTML40Form, IKVHTML40Container ----
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    TKVBaseHTMLForm::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  void AddToInitProc(const std::string& AScript) override { InitProcText += AScript; }
  TKVPageContext40* get_PageContext() override {
    if (!FPageContext) FPageContext = std::make_unique<TKVPageContext40>(GetWebApplication());
    return FPageContext.get();
  }
  void SetActiveControl(IKVHTML40Control* AControl) override { ActiveControl = AControl; }
  void set_LayoutMgr(TKVContainerLayout* AValue) override { BindLayoutMgr(AValue); }
  TKVContainerLayout* get_LayoutMgr() const override { return LayoutMgr(); }
  std::string GenerateControlPositions() override { return {}; }
  void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override {
    TKVHTML40ContainerImplementation(this).RenderAsyncComponents(AContainerContext, APageContext);
  }
  IKVHTML40Control* ActiveControl = nullptr;

  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override { return NewRenderContext(ASession); }
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override {
    inherited::RenderComponents(AContainerContext, APageContext);
    if (AContainerContext->LayoutMgr != nullptr) AContainerContext->LayoutMgr->ProcessControls(AContainerContext, APageContext);
  }
  void DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) override {
    FrameAndRenderScripts(AContext, AComponent);
  }
  bool CheckUpdateTree(TComponent* AComponent) override {
    IKVHTML40Component* component = HTML40ComponentInterface(AComponent);
    return component != nullptr && component->get_DoRefreshControl();
  }

  // The whole page for ASession, into APage when given.
  std::string RenderPage(TKVApplication* ASession, TKVPageContext40* APage = nullptr) {
    TKVPageContext40 own(ASession);
    TKVPageContext40& page = APage != nullptr ? *APage : own;
    if (APage == nullptr) page.Title = "Page";
    TKVContainerContext* context = InitContainerContext(ASession);
    RenderComponents(context, &page);
    page.FinalizeContext();
    TKVRenderStream stream;
    context->LayoutMgr->Process(stream, context, &page);
    return stream.Extract();
  }

  // The changed components' elements added to the update list of AReply.
  void AddUpdates(TKVApplication* ASession, TKVCallBackResponse& AReply) {
    TKVPageContext40 page(ASession);
    TKVContainerContext* context = InitContainerContext(ASession);
    RenderAsyncComponents(context, &page);
    for (int i = 0; i < context->GetControlsCount(); ++i)
      if (TKVMarkupLanguageTag* tag = context->GetMarkupLanguageTagList(i)) AReply.AddTagToUpdate(tag->Render());
  }

  // The asynchronous reply for ASession with the changed components.
  std::string RenderReply(TKVApplication* ASession) {
    TKVCallBackResponse reply(ASession);
    reply.Initialize();
    AddUpdates(ASession, reply);
    TKVRenderStream stream;
    reply.StreamResponse(stream);
    return stream.Extract();
  }

 private:
  std::unique_ptr<TKVPageContext40> FPageContext;
};

// A region: a DIV with a border that lays out its own children in it, and a control of the page for the scripts.
class TTestPageRegion : public TKVHTML40Container,
                        public virtual IKVHTML40Component,
                        public virtual IKVBaseControl,
                        public virtual IKVRegion {
 public:
  KV_CLASS(TTestPageRegion, TKVHTML40Container)
  TOwned<TKVContainerBorderOptions> Border = TKVContainerBorderOptions::Create(2, clNone, cbsSolid, cbwNumeric);
  bool Clip = true;
  TKVHTMLTag* FrameTag = nullptr;

  // ---- IKVRegion ----
  int GetBorderPixelWidth() const override { return Border->GetPixelWidth(); }
  bool GetClipRegion() const override { return Clip; }
  TRect GetClientRect() const override {
    const int border = GetBorderPixelWidth();
    return Rect(border, border, Width() - border, Height() - border);
  }

  // ---- rendering ----
  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override { return NewRenderContext(ASession); }
  void DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) override {
    FrameAndRenderScripts(AContext, AComponent);
  }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override {
    auto* page = dynamic_cast<TKVPageContext40*>(AContext->PageContext());
    Border->InitalizeForRendering(clNone, false, false);
    TOwned<TKVFrameHTMLTag> frame = Border->CreateFrame(nullptr, page, this);
    FrameTag = frame.get();
    return frame;
  }
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override { return RenderHTML(AContext); }
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override {
    set_ContainerContext(AContainerContext);
    inherited::RenderComponents(AContainerContext, APageContext);
    AContainerContext->LayoutMgr->ProcessControls(AContainerContext, APageContext);
    TKVRenderStream stream;
    AContainerContext->LayoutMgr->Process(stream, AContainerContext, APageContext);
    if (FrameTag != nullptr) FrameTag->Contents().AddBuffer(stream);
  }
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* /*AContext*/) override {
    TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
    tag->AddStringParam("id", get_HTMLName());
    tag->AddStringParam("type", "KVREGION");
    return tag;
  }

  // ---- IKVHTML40Component and what it inherits ----
  bool get_DoRefreshControl() const override { return TKVHTML40Container::get_DoRefreshControl(); }
  void set_DoRefreshControl(bool AValue) override { TKVHTML40Container::set_DoRefreshControl(AValue); }
  std::string RenderCSSClass(TKVCompContext*) override { return get_HTMLName() + "CSS"; }
  std::string RenderStyle(TKVCompContext* AContext) override {
    TKVContainerContext* context = AContext != nullptr ? AContext->ContainerContext() : nullptr;
    return context != nullptr && context->LayoutMgr != nullptr ? context->LayoutMgr->RenderStyle(this) : std::string();
  }
  // The region's client object, which the controls inside name as their owner.
  void RenderScripts(TKVCompContext* AContext) override {
    AContext->AddToKVCLInitProc(get_HTMLName() + "KVCL = NewKVCL(KVCLForm,\"" + get_HTMLName() + "\",true);");
  }
  TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext) override { return RenderAsync(AContext); }
  void AddAsyncStyle(TKVXMLTag*, const std::string&) override {}
  bool WantsSubmitValidation() override { return false; }
  TComponent* InterfaceInstance() override { return this; }
  TStrings* get_ExtraTagParams() const override { return nullptr; }
  void set_ExtraTagParams(const TStrings*) override {}
  bool SupportsSubmit() override { return false; }
  bool SupportsInput() override { return false; }
  void AddFreeNotifier(TObject*) override {}
  void RemoveFreeNotifier(TObject*) override {}
  std::string get_ComponentName() const override { return UpperCase(Name()); }
  std::string get_HTMLName() const override { return UpperCase(Name()); }
  TKVOnHTMLTag get_OnHTMLTag() const override { return {}; }
  void set_OnHTMLTag(const TKVOnHTMLTag&) override {}
  bool NeedsFormTag() const override { return false; }
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) override { ATag->Render(AStream); }
  std::string MakeHTMLTag(TKVHTMLTag* ATag) override { return ATag->Render(); }
  void DoHTMLTag(TKVHTMLTag*) override {}
  // ---- IKVBaseControl ----
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override {
    TKVHTML40Container::ParentChanging(AOldParent, ANewParent);
  }
  IKVBaseContainer* ParentContainer() override { return BaseContainerInterface(Parent()); }
  void Paint() override {}
  void Invalidate() override { TKVHTML40Container::Invalidate(); }
  void PaintTo(TKVDesignCanvas*) override {}
  TKVDesignCanvas* get_Canvas() override { return TKVHTML40Container::get_Canvas(); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    TKVHTML40Container::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  bool get_Visible() const override { return Visible(); }
  void set_Visible(bool AValue) override { SetVisible(AValue); }
};

// ---- a page ---------------------------------------------------------------------------------------------------------

// A session of ABrowser (application URL base "/app") that the calling thread serves, and its shown page form "Form1"
// of 640 by 480 pixels, which owns the controls added.
struct TPageFormFixture {
  explicit TPageFormFixture(TKVBrowserType ABrowser = {brGecko, brsNone})
      : Session(PageSession(ABrowser)), Current(Session.get()) {
    Session->AppURLBase = "/app";
    Form = TComponent::Create<TTestPageForm>(Session.get());
    Form->SetName("Form1");
    Form->SetBounds(0, 0, 640, 480);
    Form->Show();
  }
  // A control of class T named AName on AParent (the form when none is given).
  template <class T>
  T* Add(const std::string& AName, TWinControl* AParent = nullptr) {
    T* control = Make<T>(Form, AName);
    control->SetParent(AParent != nullptr ? AParent : Form);
    return control;
  }

  TOwned<TKVApplication> Session;
  TCurrentSession Current;
  TTestPageForm* Form = nullptr;
};

// ---- controls -----------------------------------------------------------------------------------------------------

// A text input: posts its text, can take the focus; its update sends the text.
class TTestEditBox : public TKVControl {
 public:
  KV_CLASS(TTestEditBox, TKVControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "text");
    tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
    return tag;
  }
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override {
    TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
    tag->AddStringParam("id", get_HTMLName());
    tag->AddStringParam("type", "KVEDIT");
    RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
    RenderAsyncPropertyAsString("Text", tag.get(), Text());
    return tag;
  }
  void SetValue(const std::string& AValue) override { SetText(AValue); }

 protected:
  void InitControl() override {
    inherited::InitControl();
    FFocusable = true;
    FNeedsFormTag = true;
  }
};

// A text: neither input nor submit.
class TTestTextBox : public TKVCustomControl {
 public:
  KV_CLASS(TTestTextBox, TKVCustomControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
    tag->Contents().AddText(TextToHTML(Text(), true, false));
    return tag;
  }
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override {
    TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
    tag->AddStringParam("id", get_HTMLName());
    tag->AddStringParam("type", "KVLABEL");
    RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
    RenderAsyncPropertyAsString("Caption", tag.get(), Text());
    return tag;
  }
};

// A button: submits the page on click through its script events.
class TTestButtonBox : public TKVControl {
 public:
  KV_CLASS(TTestButtonBox, TKVControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "button");
    tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
    return tag;
  }
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override {
    inherited::HookEvents(APageContext, AEvents);
    AEvents->HookEvent("OnClick", SubmitHandler("", "", false));
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    FNeedsFormTag = true;
    set_SubmitOnAsyncEvent(false);
  }
};

// A file upload field: submits go through it.
class TTestUploadBox : public TKVControl {
 public:
  KV_CLASS(TTestUploadBox, TKVControl)
  bool IsUploadControl() const override { return true; }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "file");
    return tag;
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    set_ControlEncode(ceMPFormData);
  }
};

}  // namespace korvella::test
