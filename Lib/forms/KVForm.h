// The HTML 4.0 page form: the form a session shows as a whole HTML page. It carries the page's settings (lock, title,
// script, style sheet, background, progress indicator, active control, default action), turns itself into the page
// (GenerateForm: the whole page, or during a callback the asynchronous reply) and applies the requests the page sends
// (ExecuteForm: the browser size, the posted values, the submitting control, the callback or the default action).
//
// Posted values reach only the input controls that are on this form, visible (or declared to take values while
// invisible), enabled and editable; the submitting control is looked up and checked the same way, so a crafted
// request sets and runs nothing else.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVBaseHTMLForm.h"
#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVProgressIndicator.h"
#include "Lib/forms/KVHTML40Container.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/forms/KVRenderContext.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVContainerLayout;
class TKVProgressIndicator;
class TKVPostTable;


// The background image of a page.
class TKVBackground : public TKVFileReference {
 public:
  KV_CLASS(TKVBackground, TKVFileReference)
  TKVBackground() = default;
  TKVBackground(std::string AFilename, bool AFixed, std::string AURL);
  // The image stays in place while the page scrolls.
  bool Fixed = false;
  KV_PUBLISHED_VAR(Fixed)

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A component that asks the page for a follow-up callback (the asynchronous notifier): whether it asked in the
// callback being answered, and the callback the page is to make.
class IKVAJAXNotifier {
 public:
  virtual bool NotifyPending() const = 0;
  virtual std::string NotifyCallBackName() const = 0;

 protected:
  ~IKVAJAXNotifier() = default;
};

class TKVForm : public TKVBaseHTMLForm, public virtual IKVHTML40Form, public virtual IKVAJAXNotificationForm {
 public:
  KV_CLASS(TKVForm, TKVBaseHTMLForm)
  KV_NOTIFIED_OF_REMOVALS
  // ---- settings -----------------------------------------------------------------------------------------------------
  // The control that has the focus when the page has loaded.
  TComponent* ActiveControl() const noexcept { return FActiveControl; }
  TKVBackground* Background() const noexcept { return FBackground.get(); }
  TStrings* JavaScript() const noexcept { return FJavaScript.get(); }
  TKVContainerLayout* LayoutMgr() const noexcept { return get_LayoutMgr(); }
  TKVProgressIndicator* ProgressIndicator() const noexcept { return FProgressIndicator; }
  void SetProgressIndicator(TKVProgressIndicator* AValue);
  TKVFileReference* StyleSheet() const noexcept { return FStyleSheet.get(); }
  bool HandleTabs = false;
  bool LeftToRight = true;
  bool LockOnSubmit = true;
  bool LockUntilLoaded = true;
  std::string Theme;
  TKVFormUpdateMode UpdateMode = umAll;
  bool XPTheme = true;
  // Fired when the browser submits the page by its default action (Enter in an edit).
  TNotifyEvent OnDefaultAction;
  // Accepted from form resources and ignored.
  bool BrowserSecurityCheck() const noexcept { return true; }
  void SetBrowserSecurityCheck(bool /*AValue*/) {}
  bool ServerOnResize() const noexcept { return false; }
  void SetServerOnResize(bool /*AValue*/) {}
  bool GetShowHint() const noexcept { return ShowHint(); }

  KV_PUBLISHED_PROP(ActiveControl, ActiveControl, SetActiveControlComponent)
  KV_PUBLISHED_READONLY(Background, FBackground)
  KV_PUBLISHED_PROP(BrowserSecurityCheck, BrowserSecurityCheck, SetBrowserSecurityCheck)
  KV_PUBLISHED_VAR(HandleTabs)
  KV_PUBLISHED_READONLY(JavaScript, FJavaScript)
  KV_PUBLISHED_PROP(LayoutMgr, LayoutMgr, set_LayoutMgr)
  KV_PUBLISHED_VAR(LeftToRight)
  KV_PUBLISHED_VAR(LockOnSubmit)
  KV_PUBLISHED_VAR(LockUntilLoaded)
  KV_PUBLISHED_VAR(OnDefaultAction)
  KV_PUBLISHED_VAR(OnResize)
  KV_PUBLISHED_PROP(ProgressIndicator, ProgressIndicator, SetProgressIndicator)
  KV_PUBLISHED_PROP(ServerOnResize, ServerOnResize, SetServerOnResize)
  KV_PUBLISHED_PROP(ShowHint, GetShowHint, SetShowHint)
  KV_PUBLISHED_READONLY(StyleSheet, FStyleSheet)
  KV_PUBLISHED_VAR(Theme)
  KV_PUBLISHED_VAR(UpdateMode)
  KV_PUBLISHED_VAR(XPTheme)

  // ---- IKVHTML40Form ------------------------------------------------------------------------------------------------
  // At run time only a new size is applied: the children are aligned again and the frames among the form's
  // components are told.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // Appends the text (nothing for an empty one) to the start-up code of the next page.
  void AddToInitProc(const std::string& AScript) override;
  // Made for the session on first use, with the server-resize flag and the progress indicator.
  TKVPageContext40* get_PageContext() override;
  // Stores the control (null clears it); during a callback its HTML name becomes the control the reply focuses.
  void SetActiveControl(IKVHTML40Control* AControl) override;
  void set_LayoutMgr(TKVContainerLayout* AValue) override;
  TKVContainerLayout* get_LayoutMgr() const override { return TKVContainer::LayoutMgr(); }
  std::string GenerateControlPositions() override;
  void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;

  // ---- the container's part in a render -----------------------------------------------------------------------------
  TKVContainerContext* InitContainerContext(TKVApplication* ASession) override;
  // The walk, then the layout's processing of the controls.
  void RenderComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  void DoPostRenderProcessing(TKVCompContext* AContext, TComponent* AComponent) override;
  bool CheckUpdateTree(TComponent* AComponent) override;

  // ---- page generation and submit processing ------------------------------------------------------------------------
  // The whole page into AStream, or during a callback the asynchronous reply into the session's callback reply.
  void GenerateForm(TKVRenderStream* AStream) override;
  // Applies the request the session copied into PostedValues (see KVForm.cpp).
  void ExecuteForm() override;
  // Fires OnDefaultAction.
  void DoDefaultAction();
  // A script (".js", any case: a pre-script file) or style file of the files folder for the page.
  void ProcessContentFile(const std::string& AName);
  // The control's position in the page-wide tab order of the render in progress; -1 when it has none.
  int RealTabOrder(const TComponent* AComponent) override;

  // ---- the asynchronous notifier --------------------------------------------------------------------------------------
  // Attaches the form's notifier (one per form; null detaches it); it is forgotten when it is freed.
  void SetKVAJAXNotifier(TComponent* ANotifier);
  TComponent* KVAJAXNotifier() const noexcept { return FNotifier; }
  // Whether the attached notifier asked for a follow-up callback.
  bool SendAJAXNotification() override;
  // The script that makes the page call the notifier's callback.
  std::string GetKVAJAXNotificationJSCode() override;

  void SetActiveControlComponent(TComponent* AControl);
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  void InitControl() override;
  void Dispose(bool AFreeing) override;

 private:
  TKVPageContext40* EnsurePageContext(bool AWithIndicator);
  void FillRealTabOrders();
  void ForgetRealTabOrders();
  void RenderWidgets(TKVPageContext40& APage);
  void WriteHiddenFields(TKVPageContext40& APage, TKVContainerContext& AContext);
  std::string HeadText() const;
  void WriteBody(TKVPageContext40& APage);
  void AddPageScript(TKVPageContext40& APage);
  std::string UploadScript();
  void RenderPage(TKVRenderStream& AStream);
  void RenderAsyncReply();
  bool DistributeValues(TStringList& AValues);
  bool DistributeValues(TKVPostTable& APost);
  // The parameters of a callback's event for the recorder: what the post holds beyond the framework's own fields and
  // the values of the form's controls.
  IKVTestFrameWork::TCallBackParams CallBackParameters(TKVPostTable& APost);

  TComponent* FActiveControl = nullptr;
  TComponent* FNotifier = nullptr;
  std::unique_ptr<TKVBackground> FBackground = std::make_unique<TKVBackground>();
  std::unique_ptr<TStringList> FJavaScript = std::make_unique<TStringList>();
  std::unique_ptr<TKVFileReference> FStyleSheet = std::make_unique<TKVFileReference>();
  TKVProgressIndicator* FProgressIndicator = nullptr;
  std::string FInitProc;
  std::string FFocusName;
  std::vector<TComponent*> FRealTabOrders;
  // The places in FRealTabOrders by component, kept for long tab lists only (a search per rendered control would
  // make rendering them quadratic).
  std::unique_ptr<std::unordered_map<const TComponent*, int>> FRealTabIndex;
  std::unique_ptr<TKVPageContext40> FPageContext;
  std::unique_ptr<TKVHTML40ContainerImplementation> FHTML40Implementation;
};

// Every component under AComponent that answers to the posted field name AName (see KVForm.cpp); ALevel is 0 for
// the outermost call.
void LocateComponent(const std::string& AName, TComponent* AComponent, int ALevel, std::vector<TComponent*>& VResult);

}  // namespace korvella
