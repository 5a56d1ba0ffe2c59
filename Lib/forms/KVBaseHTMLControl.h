// The third layer of every visual control: its HTML name, its place in the tab order of its form or frame, its
// font and colour, the extra tag parameters added to its tag, and the two text escapers that all renderers use.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVBaseHTMLComponent.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVFont.h"
#include "platform/rtl/IndexedList.h"

namespace korvella {

class TKVBaseHTMLControl;

// The tab lists that forms and HTML containers keep (the container and form units implement this). A control
// whose parent is a form, an HTML container or a frame on one of them takes its place in the list of its owner
// frame, else in that of its owner form.
class IKVTabListContainer {
 public:
  // The tab-ordered components and containers, in tab order.
  virtual TIndexedList<TComponent>& TabList() = 0;
  // For an HTML container: the form whose tab list holds its controls; null when none.
  virtual TComponent* TabOwnerForm() = 0;
  // For an HTML container: the container standing for the frame whose tab list holds its controls; null when none.
  virtual TComponent* TabOwnerFrame() = 0;
  // For a form: the index of AComponent in the page-wide tab list of the render in progress; -1 when it is not in
  // it, outside a render, or when the form keeps no such list.
  virtual int RealTabOrder(const TComponent* AComponent) = 0;

 protected:
  ~IKVTabListContainer() = default;
};

// The HTML delegate of a control.
class TKVBaseHTMLControlImplementation : public TKVBaseHTMLComponentImplementation {
 public:
  KV_CLASS(TKVBaseHTMLControlImplementation, TKVBaseHTMLComponentImplementation)
  // The font's changes invalidate AControl (a framework control, or a region that renders as one).
  explicit TKVBaseHTMLControlImplementation(TControl* AControl);

  // The served control is the component the base delegate holds: not stored twice.
  TControl* Control() const noexcept { return static_cast<TControl*>(Component()); }
  // Made on first use: most controls keep the default font.
  TKVFont* Font() const;
  // The font, or the default font while none was made (for readers that must not make it).
  const TKVFont& ReadFont() const noexcept;

  // Name followed by the parent container's prefix; for a control owned by a frame outside any container, the
  // frame's Name followed by Name; else Name; upper-cased.
  std::string getHTMLName() const override;

 private:
  mutable std::unique_ptr<TKVFont> FFont;

 public:
  // Declared last, the flag last of all: a derived delegate's small fields fill the padding after it.
  TKVColor Color = clNone;
  int TabOrder = -1;
  bool Visible = true;
};

// Implements the value-side operations of IKVInputControl (Editable, NonEditableAsLabel, ControlEncode) without
// declaring it: only input controls declare it (see KVBaseInterfaces.h).
class TKVBaseHTMLControl : public TKVBaseControl,
                           public virtual TKVBaseHTMLComponentDelegation,
                           public virtual IKVBaseHTMLControl,
                           public virtual IKVTabOrder,
                           protected virtual IKVInputControl {
 public:
  KV_CLASS(TKVBaseHTMLControl, TKVBaseControl)
  // ---- text escaping --------------------------------------------------------------------------------------------
  // HTML text: '"' & ' < > become &quot; &amp; &#39; &lt; &gt;. With AConvertEOL a line feed becomes "<br>" and a
  // carriage return is dropped (both are kept without it). With AConvertSpaces a blank becomes "&nbsp;", or
  // "&amp;nbsp;" while the thread's session answers an asynchronous callback (that text is decoded once more on
  // its way into the page). Works without a session too (as for a full page).
  static std::string TextToHTML(std::string_view AText, bool AConvertEOL, bool AConvertSpaces);
  // The inside of a script string literal (no quotes added): a line feed becomes \n, a carriage return is dropped,
  // '"' ' and \ get a backslash in front, and < > become \x3C \x3E, so that no "</script>" can end the script
  // the literal stands in.
  static std::string TextToJSStringLiteral(std::string_view AText);
  // The same text appended to AResult.
  static void AppendJSStringLiteral(std::string& AResult, std::string_view AText);

  // ---- IKVBaseComponent, IKVBaseHTMLComponent (the rest comes from the delegation) ------------------------------
  // Copies the lines of AValue; at run time their changes invalidate the control again.
  void set_ExtraTagParams(const TStrings* AValue) override;
  // RenderHTML.
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  // The HTML name.
  std::string get_ComponentName() const override { return get_HTMLName(); }
  // Writes the tab index first (when the control declares IKVTabOrder, has a tab order and renders it), then the
  // extra tag parameters, then ATag into AStream.
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) override;
  using TKVBaseHTMLComponentDelegation::MakeHTMLTag;

  // ---- IKVBaseHTMLControl -----------------------------------------------------------------------------------------
  // Copies AValue into the control's font.
  void set_WebFont(const TKVFont* AValue) override;
  TKVFont* get_WebFont() const override;
  // The font for rendering: the default font while the control has not made its own.
  const TKVFont& ReadWebFont() const noexcept;
  // Stores the colour and runs ColorChanged.
  void set_WebColor(TKVColor AValue) override;
  TKVColor get_WebColor() const override;
  int get_HTMLWidth() const override { return Width(); }
  int get_HTMLHeight() const override { return Height(); }

  // ---- IKVTabOrder -------------------------------------------------------------------------------------------------
  int get_TabOrder() const override { return getTabOrder(); }
  void set_TabOrder(int AValue) override { setTabOrder(AValue); }
  int get_RealTabOrder() const override;
  bool get_ShouldRenderTabOrder() const override { return true; }
  bool get_HasTabOrder() const override { return true; }
  // The index in the tab list of the owner frame, else of the owner form (-1 when not in it); the stored tab
  // order without either.
  int getTabOrder() const override;
  // Moves the control within its tab list (see KVBaseHTMLControl.cpp).
  void setTabOrder(int AValue) override;
  // Sets "TabIndex" to the page-wide position plus one ("0" outside the page's tab list).
  void RenderTabOrder(TKVHTMLTag* ATag);

  // ---- input-control values -----------------------------------------------------------------------------------------
  // A control that takes no posted value keeps these: nothing is taken, no field is posted, no name is the control's.
  void SetValue(const std::string& /*AValue*/) override {}
  void SetFileValue(TAbstractWebRequestFile* /*AFile*/) override {}
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& /*AName*/) override { return false; }
  TKVControlEncode get_ControlEncode() const override { return FControlEncode; }
  void set_ControlEncode(TKVControlEncode AValue) override { FControlEncode = AValue; }
  bool get_Editable() const override { return FEditable; }
  void set_Editable(bool AValue) override { FEditable = AValue; }
  bool get_NonEditableAsLabel() const override { return FNonEditableAsLabel; }
  void set_NonEditableAsLabel(bool AValue) override { FNonEditableAsLabel = AValue; }

  // ---- the rest -----------------------------------------------------------------------------------------------------
  // False here.
  virtual bool RequiresRefresh() { return false; }
  // The visible flag of the delegate.
  bool get_Visible() const override;
  // The platform's Visible and the delegate's flag.
  void set_Visible(bool AValue) override;
  // Invalidates.
  void TextChangedNotification() override;
  // A form or frame joined or left, a first parent, or a move to a container of another tab list: the control goes to
  // the end of its new tab list.
  void AfterParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) override;

  // The form whose tab list the control belongs to, and the frame container whose list comes first; null when none.
  TComponent* OwnerForm() const;
  TComponent* OwnerFrame() const;

  TKVBaseHTMLControlImplementation* HTMLImplementation() const noexcept { return FHTMLImplementation.get(); }

  // Frees the HTML delegate last, after the platform's teardown: the parent told of the control's end may still
  // call into it.
  void Destroy() override;

  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)
  KV_PUBLISHED_PROP(OnHTMLTag, get_OnHTMLTag, set_OnHTMLTag)

 protected:
  // The HTML delegate first, then the base; AutoSize, Editable, NonEditableAsLabel and ShowHint on, ControlEncode
  // ceNone, stored tab order -1; at run time, changes of ExtraTagParams invalidate the control.
  void InitControl() override;
  // The HTML delegate this class works with; descendants make their own kind.
  virtual std::unique_ptr<TKVBaseHTMLControlImplementation> InitializeImplementation();
  // Frees the HTML delegate.
  void ReleaseImplementation() noexcept { FHTMLImplementation.reset(); }
  TKVBaseComponentImplementation* ComponentImplementation() const override { return FHTMLImplementation.get(); }

 private:
  // The tab list the control belongs to: its owner frame's, else its owner form's; null when neither keeps one.
  TIndexedList<TComponent>* TabList() const;
  // setTabOrder; false when the control has a tab order but no tab list to hold it.
  bool TakeTabPlace(int AValue);
  void HookExtraTagParams();

  std::unique_ptr<TKVBaseHTMLControlImplementation> FHTMLImplementation;
  TKVControlEncode FControlEncode = ceNone;
  // Where the control stood in its tab list when last looked for: tried first, as positions rarely change.
  mutable std::uint32_t FTabListHint = 0;
  // The flags last: a deriving control's own flags fill the padding after them.
  bool FEditable = true;
  bool FNonEditableAsLabel = true;
};

}  // namespace korvella
