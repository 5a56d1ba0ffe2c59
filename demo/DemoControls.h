// Three small controls of the demonstration application, standing in until the control library exists: a text
// (optionally a heading), a one-line edit and a submit button. Each renders its element for the page and its
// update element for asynchronous replies; the edit takes posted values, the button submits the page.
#pragma once

#include <string>

#include "Lib/forms/KVControl.h"

namespace korvella::demo {

// A text; a heading when Heading is set. The text is written as text, never as markup.
class TDemoLabel : public TKVCustomControl {
 public:
  KV_CLASS(TDemoLabel, TKVCustomControl)
  bool Heading = false;
  KV_PUBLISHED_PROP(Caption, Text, SetCaption)
  KV_PUBLISHED_VAR(Heading)

  void SetCaption(const std::string& AValue);
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
};

// A one-line text input whose posted value becomes its text.
class TDemoEdit : public TKVControl {
 public:
  KV_CLASS(TDemoEdit, TKVControl)
  KV_PUBLISHED_PROP(Text, Text, SetText)

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Takes the value; the browser shows it already, so it is not sent back.
  void SetValue(const std::string& AValue) override;

 protected:
  void InitControl() override;
};

// A submit button: a click submits the page for the button, which fires OnClick.
class TDemoButton : public TKVControl {
 public:
  KV_CLASS(TDemoButton, TKVControl)
  TNotifyEvent OnClick;
  KV_PUBLISHED_PROP(Caption, Text, SetText)
  KV_PUBLISHED_VAR(OnClick)

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) override;
  // A button takes no posted value.
  void SetValue(const std::string& /*AValue*/) override {}
  void Submit(const std::string& AParam) override;

 protected:
  void InitControl() override;
};

// Registers the three classes, so that form files can name them.
void RegisterDemoControls();

}  // namespace korvella::demo
