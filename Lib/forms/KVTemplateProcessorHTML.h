// The HTML template processor: the layout manager that lays a form, region or frame out through an HTML file written
// by a designer. Each control stands in the template as "{%Name%}" (or "<#Name>"); the processor copies the template
// into the page, puts each control's rendered HTML in place of its tag, merges the page's head into the template's
// HEAD, moves the template's BODY attributes onto the page's body, wraps the body in the page's inline FORM and writes
// the page's hidden fields before "</BODY>". Templates live in the controller's template folder, with an optional
// language variant ("MainForm.de.html") and browser variants, and a session's master template can wrap them.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVContainerLayout.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Streams.h"

namespace korvella {

class TKVCopyParser;
class TKVRenderStream;

// TKVTemplateLayoutHTMLTagType, TKVUnknownTagEvent and TKVTemplateProcessEvent are declared in Lib/core/KVTypes.h.
// OnBeforeProcess may replace the template stream (the processor owns and frees the stream it finds there; the
// handler frees one it replaces); OnAfterProcess may hand back another page, which the processor copies and frees.

// The template files of a processor, relative to the template folder: the default and the browser variants.
class TKVTemplateFiles : public TPersistent {
 public:
  KV_CLASS(TKVTemplateFiles, TPersistent)
  TKVTemplateFiles() = default;
  TKVTemplateFiles(std::string ADefault, std::string AIE, std::string ANetscape6, std::string ANetscape7,
                   std::string AOpera);
  std::string Default;
  std::string IE;
  std::string Netscape6;
  std::string Netscape7;
  std::string Opera;
  KV_PUBLISHED_VAR(Default)
  KV_PUBLISHED_VAR(IE)
  KV_PUBLISHED_VAR(Netscape6)
  KV_PUBLISHED_VAR(Netscape7)
  KV_PUBLISHED_VAR(Opera)

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TKVTemplateProcessorHTML : public TKVContainerLayout {
 public:
  KV_CLASS(TKVTemplateProcessorHTML, TKVContainerLayout)
  // Wrap the template's body in the page's inline FORM.
  bool MasterFormTag = true;
  TKVTemplateLayoutHTMLTagType TagType = ttKorvella;
  // Keep the controls' own style properties other than position and size.
  bool RenderStyles = true;
  TKVUnknownTagEvent OnUnknownTag;
  TKVTemplateProcessEvent OnBeforeProcess;
  TKVTemplateProcessEvent OnAfterProcess;
  TKVTemplateFiles* Templates() const noexcept { return FTemplates.get(); }
  // Copies AValue.
  void SetTemplates(const TKVTemplateFiles* AValue);

  KV_PUBLISHED_VAR(MasterFormTag)
  KV_PUBLISHED_VAR(TagType)
  KV_PUBLISHED_READONLY(Templates, Templates)
  KV_PUBLISHED_VAR(RenderStyles)

  // Enabled, and the template file exists or OnBeforeProcess may supply one.
  bool Able() override;
  bool IsTemplateProcessor() const override { return true; }
  // The template folder + the template name for the browser of the render (the container's class name with
  // ".html" while Templates.Default is empty and that file exists). "" without a name or when the name would leave
  // the template folder.
  std::string TemplatePathname();
  // Chooses the template (language variant first), merges the master template, and writes the page.
  void Process(TKVRenderStream& AStream, TKVContainerContext* AContainerContext,
               TKVPageContext40* APageContext) override;
  // The two passes over ATemplate (from its start) into AStream.
  void ProcessStream(TKVRenderStream& AStream, TStream& ATemplate, TKVPageContext40* APageContext,
                     TKVContainerContext* AContainerContext);
  // CLASS and the kept style properties, then the common step.
  void ProcessControl(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext,
                      TComponent* AComponent) override;
  // "position:relative;" for a region or frame placed in a template.
  std::string RenderStyle(TComponent* AControl) override;
  // VValue := "", then OnUnknownTag.
  void DoUnknownTag(const std::string& AName, std::string& VValue);

  // The primary language of an Accept-Language header when it is 1 to 8 ASCII letters (lower-cased); "" otherwise.
  static std::string LanguageOf(std::string_view AAcceptLanguage);
  // APath with ALanguage put before the file name's extension ("a/MainForm.html", "de" -> "a/MainForm.de.html").
  static std::string LanguageVariant(const std::string& APath, const std::string& ALanguage);

 protected:
  void InitControl() override;

 private:
  struct TRun;
  void RunPass(TRun& ARun, TStream& ATemplate, bool AWrite);
  void WriteControl(TRun& ARun, const std::string& AName);
  void WriteTag(TRun& ARun, TKVCopyParser& AParser, const std::string& AInner);
  void WriteHead(TRun& ARun);
  void MergeBodyAttributes(TRun& ARun, const std::string& AAttributes);
  void WritePageForm(TRun& ARun);
  std::string RewriteAttributes(const TRun& ARun, std::string AAttributes) const;

  std::unique_ptr<TKVTemplateFiles> FTemplates = std::make_unique<TKVTemplateFiles>();
};

}  // namespace korvella
