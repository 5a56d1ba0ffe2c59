// The simple HTML controls: a horizontal rule, a bulleted or numbered list, a link that raises a server event, a
// link that opens an address (optionally in a new window, or ending the session first), an inline frame showing
// another address, and an applet. None takes input; the links are submit controls.
//
// Addresses reach HREF or script only when they are http, https, mailto or relative; any other scheme
// (javascript:, data:, ...) is refused and the link gets no address.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVControl.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVHRule : public TKVCustomControl {
 public:
  KV_CLASS(TKVHRule, TKVCustomControl)
  // Display only: no place in the tab order.
  bool get_HasTabOrder() const override { return false; }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The inherited style; no margin for the browsers that give a rule one of their own.
  std::string RenderStyle(TKVCompContext* AContext) override;
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)

 protected:
  // 100 by 3 pixels with the size rendered.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
};

class TKVList : public TKVCustomControl {
 public:
  KV_CLASS(TKVList, TKVCustomControl)
  TStringList* GetItems() const noexcept { return FItems.get(); }
  // Copies the lines and invalidates.
  void SetItems(const TStrings* AValue);
  bool GetNumbered() const noexcept { return FNumbered; }
  void SetNumbered(bool AValue);
  // Empties the items.
  virtual void Clear() { FItems->Clear(); }
  // Nothing for no items; else a table of a marker (number or bullet) and the item (as markup) per item.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_READONLY(Items, GetItems)
  KV_PUBLISHED_PROP(Numbered, GetNumbered, SetNumbered)

 protected:
  // 116 by 24 pixels; the items' changes invalidate.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
  bool FNumbered = false;
};

// What both links share: the caption, alignment and colour, the submit that raises OnClick, and the update.
class TKVLinkBase : public TKVCustomControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVLinkBase, TKVCustomControl)
  // The caption goes into the page as markup, not escaped.
  bool RawText = false;

  std::string GetCaption() const { return getText(); }
  void SetCaption(const std::string& AValue) { SetText(AValue); }
  TAlignment GetAlignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  // Stores the parameter and raises OnClick.
  void Submit(const std::string& AParam) override;
  // The inherited style and the background colour when set.
  std::string RenderStyle(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(Alignment, GetAlignment, SetAlignment)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_PROP(Color, get_WebColor, set_WebColor)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_READONLY(ScriptEvents, get_ScriptEvents)
  KV_PUBLISHED_READONLY(ExtraTagParams, get_ExtraTagParams)

 protected:
  // 65 by 17 pixels, no colour, underlined, focusable.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  // The caption as the page and the update show it: as it stands with RawText, else escaped.
  std::string CaptionHTML() const;
  // Whether the anchor goes into a DIV that aligns it.
  bool AlignedInDiv() const { return get_RenderSize() && FAlignment != taLeftJustify; }

 private:
  TAlignment FAlignment = taLeftJustify;
};

// A link that submits the page (or makes a callback) for the control.
class TKVLink : public TKVLinkBase {
 public:
  KV_CLASS(TKVLink, TKVLinkBase)
  // An anchor while enabled and handled; else a label of the same name.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;

  KV_PUBLISHED_PROP(Confirmation, GetConfirmation, SetConfirmation)
  KV_PUBLISHED_VAR(DoSubmitValidation)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)

 protected:
  // No submit validation; the size rendered.
  void InitControl() override;
};

// The window a URL link opens.
class TKVURLTarget : public TPersistent {
 public:
  KV_CLASS(TKVURLTarget, TPersistent)
  TKVURLTarget() = default;
  TKVURLTarget(bool AAddressBar, int AHeight, int ALeft, bool AMenu, bool AResizable, bool AScrollbars, bool AToolbar,
               int ATop, int AWidth, std::string AWindowName);
  bool AddressBar = false;
  int Height = -1;
  int Left = -1;
  bool Menu = false;
  bool Resizable = true;
  bool Scrollbars = true;
  bool Toolbar = false;
  int Top = -1;
  int Width = -1;
  std::string WindowName;
  // The window options text: the flags, then the sizes that are 0 or more.
  std::string Options() const;
  void Assign(const TPersistent* Source) override;

  KV_PUBLISHED_VAR(AddressBar)
  KV_PUBLISHED_VAR(Height)
  KV_PUBLISHED_VAR(Left)
  KV_PUBLISHED_VAR(Menu)
  KV_PUBLISHED_VAR(Resizable)
  KV_PUBLISHED_VAR(Scrollbars)
  KV_PUBLISHED_VAR(Toolbar)
  KV_PUBLISHED_VAR(Top)
  KV_PUBLISHED_VAR(Width)
  KV_PUBLISHED_VAR(WindowName)
};

// A link that opens an address: in this window, a new one (UseTarget), or after ending the session (TerminateApp).
class TKVURL : public TKVLinkBase {
 public:
  KV_CLASS(TKVURL, TKVLinkBase)
  TKVURLTarget* GetTargetOptions() const noexcept { return FTargetOptions.get(); }
  const std::string& GetURL() const noexcept { return FURL; }
  // Stored without leading and trailing blanks.
  void SetURL(const std::string& AValue);
  bool GetTerminateApp() const noexcept { return FTerminateApp; }
  // Each clears the other when set.
  void SetTerminateApp(bool AValue);
  bool GetUseTarget() const noexcept { return FUseTarget; }
  void SetUseTarget(bool AValue);
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_READONLY(TargetOptions, GetTargetOptions)
  KV_PUBLISHED_PROP(TerminateApp, GetTerminateApp, SetTerminateApp)
  KV_PUBLISHED_PROP(URL, GetURL, SetURL)
  KV_PUBLISHED_PROP(UseTarget, GetUseTarget, SetUseTarget)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
  KV_PUBLISHED_VAR(RawText)
  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)

 private:
  // The click script for an address the page opens itself; "" for one written into HREF.
  std::string ClickScript(TKVCompContext* AContext) const;

  std::unique_ptr<TKVURLTarget> FTargetOptions = std::make_unique<TKVURLTarget>();
  std::string FURL;
  bool FTerminateApp = false;
  bool FUseTarget = false;
};

// Whether the frame scrolls.
KV_ENUM(TKVURLWindowScrolling, usYes, usNo, usAuto)

// An inline frame; on a form its address is loaded by the page's start-up script.
class TKVURLWindow : public TKVCustomControl {
 public:
  KV_CLASS(TKVURLWindow, TKVCustomControl)
  std::string LongDesc;
  bool Border = false;
  int MarginWidth = 0;
  int MarginHeight = 0;
  TKVURLWindowScrolling Scrolling = usYes;

  const std::string& GetURI() const noexcept { return FURI; }
  // On a change: the refresh flag, stored, invalidated.
  void SetURI(const std::string& AValue);
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_PROP(URI, GetURI, SetURI)
  KV_PUBLISHED_VAR(LongDesc)
  KV_PUBLISHED_VAR(Border)
  KV_PUBLISHED_VAR(MarginWidth)
  KV_PUBLISHED_VAR(MarginHeight)
  KV_PUBLISHED_VAR(Scrolling)

 protected:
  // 150 by 100 pixels, scrolling.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::string FURI;
};

KV_ENUM(TKVAppletAlignment, aaTop, aaMiddle, aaBottom, aaLeft, aaRight)

class TKVApplet : public TKVCustomControl {
 public:
  KV_CLASS(TKVApplet, TKVCustomControl)
  TKVAppletAlignment Alignment = aaTop;
  std::string AltText;
  std::string AppletName;
  std::string Archive;
  std::string ClassFile;
  std::string CodeBase;
  int HorizSpace = 0;
  int VertSpace = 0;
  // name=value lines, one PARAM each.
  TStringList* GetParams() const noexcept { return FParams.get(); }
  void SetParams(const TStrings* AValue) { FParams->Assign(AValue); }
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;

  KV_PUBLISHED_VAR(Alignment)
  KV_PUBLISHED_VAR(AltText)
  KV_PUBLISHED_VAR(AppletName)
  KV_PUBLISHED_VAR(Archive)
  KV_PUBLISHED_VAR(ClassFile)
  KV_PUBLISHED_VAR(CodeBase)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(HorizSpace)
  KV_PUBLISHED_READONLY(Params, GetParams)
  KV_PUBLISHED_VAR(VertSpace)

 protected:
  // 200 by 200 pixels, aligned to the top.
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;

 private:
  std::unique_ptr<TStringList> FParams = std::make_unique<TStringList>();
};

// Whether AURL may reach an HREF or a script: http, https, mailto, or no scheme at all (relative).
bool IsSafeLinkAddress(std::string_view AURL);
// The scheme of AURL with its colon, in lower case ("javascript:"), read as a browser reads it (blanks and control
// characters dropped); "" for a relative address.
std::string AddressScheme(std::string_view AURL);

}  // namespace korvella
