// The layout managers that arrange a container's rendered components: the hidden inputs and ids every layout gives
// the controls, the class and style step, and the script section that every page head carries. The default manager
// (KVLayoutMgrForm) and the template processors derive from this class.
#pragma once

#include <string>

#include "Lib/forms/KVBaseContainerLayout.h"
#include "platform/classes/TypInfo.h"

namespace korvella {

class IKVHTML40Component;
class TKVBaseComponentContext;

KV_ENUM(TKVLayoutType, ltGrid, ltFlow)

class TKVContainerLayout : public TKVBaseContainerLayout {
 public:
  KV_CLASS(TKVContainerLayout, TKVBaseContainerLayout)
  // Controls with UseFrame get a frame.
  bool AllowFrames = false;
  // Kept for the IDE.
  TKVLayoutType LayoutType = ltGrid;
  KV_PUBLISHED_VAR(AllowFrames)
  KV_PUBLISHED_VAR(LayoutType)

  // The head scripts of a page: the debug switch, the pre-script, the page's pre-script and style-sheet files, and
  // the page script with InitKVCLObjects and Initialize.
  virtual std::string ScriptSection(TKVPageContext40* APageContext);
  // The same text appended to AText, for a page writer that puts it straight into the page.
  void AppendScriptSection(std::string& AText, TKVPageContext40* APageContext);
  // A component's id and name, its hidden inputs in the page's form, and its script moved into the page.
  virtual void ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                              TComponent* AComponent);
  // ProcessControl for every component registered in AContainerContext, each followed by its OnHTMLTag.
  virtual void ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext);
  // The position part of a control's inline style; nothing here.
  virtual std::string RenderStyle(TComponent* AControl);
  // RenderStyle appended to AText, for a style made of many parts.
  virtual void AppendRenderStyle(std::string& AText, TComponent* AControl);
  // Whether the manager is an HTML template processor (which provides the page's form itself).
  virtual bool IsTemplateProcessor() const { return false; }

  // True when some ancestor of the bound container (not the container itself) is laid out by an able template
  // processor: that template provides the page's form, and this container's controls are wrapped in DIV.
  bool GetNoFormTag() const;

 protected:
  // Without a CLASS, the component's RenderCSSClass; with AWithStyle, its inline style in front of the tag's STYLE,
  // or, when the class is the component's own rule class (HTML name + "CSS"), as that rule of the page's styles.
  void InsertClassID(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext, bool AWithStyle,
                     TComponent* AComponent);
  // The two steps for a component whose HTML name and registered context the caller found already (a layout that
  // runs both finds them once).
  void InsertClassID(TKVPageContext40* APageContext, bool AWithStyle, IKVHTML40Component* AComponent,
                     const std::string& AName, TKVBaseComponentContext* AContext);
  void ProcessNamedControl(TKVPageContext40* APageContext, TComponent* AComponent, const std::string& AName,
                           TKVBaseComponentContext* AContext);
};

}  // namespace korvella
