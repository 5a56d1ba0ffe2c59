// The tab control: a region whose child regions, the tab pages, are shown one at a time under a strip of page
// titles. The browser switches pages itself (script "/js/tabcontrol.js"); the index of the shown page is kept in the
// hidden field HTML name + "_input" and posted with the form, and a page change can also submit the form (OnChange)
// or raise an asynchronous event (OnAsyncChange).
//
// Pages are numbered alike in the browser and on the server: by their position among the visible pages in tab order,
// so that an invisible page never shifts what a posted index or a click names.
#pragma once

#include <string>
#include <vector>

#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVScriptEvents.h"

namespace korvella {

class TKVTabPage;

class TKVTabControl : public TKVCustomRegion, public virtual IKVInputControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVTabControl, TKVCustomRegion)
  TNotifyEvent OnChange;
  TKVAsyncEvent OnAsyncChange;
  TKVFont* ActiveTabFont() const noexcept { return FActiveTabFont.get(); }
  TKVFont* InactiveTabFont() const noexcept { return FInactiveTabFont.get(); }
  TKVColor ActiveTabColor{0xA9A9A9};
  TKVColor InactiveTabColor{0xD3D3D3};
  // The TabOrder of the shown page.
  int GetActivePage() const noexcept { return FActivePage; }
  void SetActivePage(int AValue);

  // The pages as the control lists them: in the order they joined, sorted by tab order at each render and each
  // click on its titles on the design surface (SortPages); its design-time painters leave the list as it is.
  const std::vector<TKVTabPage*>& Pages() const noexcept { return FPages; }
  // Sorts the list by ascending tab order (equal ones keep their order).
  void SortPages();
  // The pages in tab order, and the visible ones among them (the numbering the browser uses).
  std::vector<TKVTabPage*> SortedPages() const;
  std::vector<TKVTabPage*> VisiblePages() const;
  // The position among the visible pages of the page whose TabOrder is ActivePage; 0 when none matches.
  int ActiveIndex() const;

  // A page joins or leaves the control.
  void pageAdded(TKVTabPage* APage);
  void pageRemoved(TKVTabPage* APage);

  // Sorts the page list, then renders the region with the title strip, the page script and the posted field.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  std::string RenderCSSClass(TKVCompContext* /*AContext*/) override { return "tab-pane"; }
  // A left-button click on a page's title on the design surface (the strip's 20 pixels; each title as wide as the
  // design painter writes it, plus 7 pixels, from x = 1, in tab order) shows that page: ActivePage becomes its
  // position, the page comes to the front and the click is the control's. Anywhere else the designer's.
  bool CMDesignHitTest(const TWMMouse& AMessage) override;

  // ---- IKVInputControl ----------------------------------------------------------------------------------------------
  TKVControlEncode get_ControlEncode() const override { return ceNone; }
  void set_ControlEncode(TKVControlEncode /*AValue*/) override {}
  // The position among the visible pages (strict integer); EConvertError for a non-number, EListError outside them.
  void SetValue(const std::string& AValue) override;
  void SetFileValue(TAbstractWebRequestFile* /*AFile*/) override {}
  bool get_Editable() const override { return true; }
  void set_Editable(bool /*AValue*/) override {}
  bool get_NonEditableAsLabel() const override { return false; }
  void set_NonEditableAsLabel(bool /*AValue*/) override {}
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;

  // ---- IKVSubmitControl ---------------------------------------------------------------------------------------------
  // Stores the parameter and fires OnChange.
  void Submit(const std::string& AParam) override;
  TKVSubmitProc getSubmitProc() override;
  std::string GetSubmitParam() const override { return FSubmitParam; }
  // The asynchronous page change: "page" names the position among the visible pages (a missing or foreign one
  // changes nothing); OnAsyncChange fires.
  void DoOnAsyncChange(TStringList& AParams);

  KV_PUBLISHED_VAR(OnChange)
  KV_PUBLISHED_VAR(OnAsyncChange)
  KV_PUBLISHED_READONLY(ActiveTabFont, ActiveTabFont)
  KV_PUBLISHED_READONLY(InactiveTabFont, InactiveTabFont)
  KV_PUBLISHED_VAR(ActiveTabColor)
  KV_PUBLISHED_VAR(InactiveTabColor)
  KV_PUBLISHED_PROP(ActivePage, GetActivePage, SetActivePage)

 protected:
  void InitControl() override;
  void InitDesignTime() override;
  void Dispose(bool Freeing) override;

 private:
  std::unique_ptr<TKVFont> FActiveTabFont = std::make_unique<TKVFont>();
  std::unique_ptr<TKVFont> FInactiveTabFont = std::make_unique<TKVFont>();
  std::vector<TKVTabPage*> FPages;
  std::string FSubmitParam;
  int FActivePage = 0;
};

class TKVTabPage : public TKVCustomRegion {
 public:
  KV_CLASS(TKVTabPage, TKVCustomRegion)
  const std::string& GetTitle() const noexcept { return FTitle; }
  void SetTitle(const std::string& AValue);

  std::string RenderCSSClass(TKVCompContext* /*AContext*/) override { return "tab-page"; }
  // "z-index:2; width:W;height:H;position: absolute;left:L;top:T;background-color:#RRGGBB;"
  std::string RenderStyle(TKVCompContext* AContext) override;
  // The tab control first, then the page.
  void Invalidate() override;
  // Leaves the old tab control's pages and joins the new one's; EInvalidCast for a parent that is no tab control.
  void ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;

  KV_PUBLISHED_PROP(Title, GetTitle, SetTitle)

 protected:
  void InitControl() override;
  void InitDesignTime() override;
  void Dispose(bool Freeing) override;

 private:
  std::string FTitle = "Title";
};

}  // namespace korvella
