// The HTML layout manager: a layout whose template is its own published HTML text (edited in the IDE with an external
// HTML layout editor) instead of a file. At run time an inner template processor writes the page from that text
// exactly as it writes a file template (no file, language variant or master template is involved). At design time it
// writes the editor's work files: a picture of every control and an "index.html" in which each control is a picture.
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVContainerLayout.h"
#include "Lib/forms/KVJpegOptions.h"
#include "Lib/forms/KVLayoutMgrHTMLInterface.h"
#include "Lib/core/KVTypes.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVTemplateProcessorHTML;

// The options of the work files' pictures: best quality (100), not progressive, smoothed.
extern TKVJpegOptions GLayoutMgrJpegOptions;

class TKVLayoutMgrHTML : public TKVContainerLayout, public virtual IKVLayoutMgrHTML {
 public:
  KV_CLASS(TKVLayoutMgrHTML, TKVContainerLayout)
  // Given to the inner processor for every render.
  TKVUnknownTagEvent OnUnknownTag;

  // The template text, one line per item; the setter copies the list.
  TStringList* GetHTML() const override { return FHTML.get(); }
  void SetHTML(const TStrings* AValue) override;
  KV_PUBLISHED_READONLY(HTML, GetHTML)
  KV_PUBLISHED_VAR(OnUnknownTag)

  bool HasHTMLEditor() const override { return FEditor != nullptr; }
  IHTMLLayoutComponent* GetHTMLEditor() const override { return FEditor; }
  void SetHTMLEditor(IHTMLLayoutComponent* AEditor) override { FEditor = AEditor; }
  TComponent* GetComponent() override { return this; }
  // Writes the control pictures and "index.html" into AWorkPath (a folder of its own; see the implementation).
  void OutputWorkFiles(const std::string& AWorkPath) override;

  // The HTML text through the inner processor, bound to the current container for the call.
  void Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
               TKVPageContext40* APageContext) override;
  // Makes the inner processor on first use, then the common step.
  void ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  // The inner processor's class and style step.
  void ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                      TComponent* AComponent) override;
  // The inner processor's style.
  std::string RenderStyle(TComponent* AControl) override;
  // Like a file template, the HTML text provides the page's form.
  bool IsTemplateProcessor() const override { return true; }

  // The inner processor (null before the first render).
  TKVTemplateProcessorHTML* Processor() const noexcept { return FProcessor; }

 protected:
  // Empty HTML, no editor, flow layout.
  void InitControl() override;
  // Tells the editor, when one is set, that the manager goes away, and drops it.
  void Dispose(bool Freeing) override;

 private:
  TKVTemplateProcessorHTML* EnsureProcessor();

  std::unique_ptr<TStringList> FHTML = std::make_unique<TStringList>();
  IHTMLLayoutComponent* FEditor = nullptr;
  TKVTemplateProcessorHTML* FProcessor = nullptr;
};

}  // namespace korvella
