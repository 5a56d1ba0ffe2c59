// The default layout manager: controls at absolute positions, consecutive input and submit controls grouped in
// wrapper FORM (or DIV) elements, and, for a form, the whole HTML document: document type, head with metas, title,
// styles and scripts, and the body with the page's form.
#pragma once

#include <string>

#include "Lib/forms/KVContainerLayout.h"

namespace korvella {

class TKVLayoutMgrForm : public TKVContainerLayout {
 public:
  KV_CLASS(TKVLayoutMgrForm, TKVContainerLayout)
  void Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
               TKVPageContext40* APageContext) override;
  // The class and style step, then the common one.
  void ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                      TComponent* AComponent) override;
  // The common one; for a form, the body's resize handling.
  void ProcessControls(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) override;
  // "position: absolute; left:Npx; top:Npx; " for a control of a form or container that renders its position.
  std::string RenderStyle(TComponent* AControl) override;
  // Writes the position straight into AText (through RenderStyle for a descendant class, which may change it).
  void AppendRenderStyle(std::string& AText, TComponent* AControl) override;

 protected:
  // Frames allowed, grid layout.
  void InitControl() override;

 private:
  // The position part of RenderStyle appended to AText.
  void WritePosition(std::string& AText, TComponent* AControl);
  void WritePage(TKVRenderStream& AStream, TKVRenderStream& ABody, TKVPageContext40* APageContext);
};

}  // namespace korvella
