// The page templater: puts a content page into its template before the page processor runs. The template's
// "{%Doc.Body%}" receives the content of the page's body element and "{%Doc.Title%}" its title; a template may name
// a parent template one folder up, which receives the result the same way. Relative links and image sources of a
// template get one "../" for every folder between the page and the template, so that they still reach the
// template's neighbours.
//
// Files: the page's "<name>#.cfg" (section "Template": Path ".", ".." or "/", Name "Default", "!" for none), the
// template "#Tmplt.<Name>.html" and its "#Tmplt.<Name>.cfg" (section "Template": Parent).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Lib/content/KVTag.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVContentTrace;
class TStream;
class TStringStream;

class TKVKVPTemplater : public TObject {
 public:
  KV_CLASS(TKVKVPTemplater, TObject)
  // ARoot: the content folder; AFileName: the page (for a parent step, the child template).
  TKVKVPTemplater(std::string ARoot, std::string AFileName);

  // The full name of the page's template; empty for none.
  virtual std::string GetTemplateFileName();
  // The page in its templates, or the page alone (its lines joined with CR LF) when it has no template; null when
  // the page does not exist. The caller owns the stream.
  virtual std::unique_ptr<TStringStream> Execute();

  const std::string& Root() const noexcept { return FRoot; }
  const std::string& FileName() const noexcept { return FFileName; }
  // Where the page and the templates read are recorded (none: nothing is).
  void SetTrace(TKVContentTrace* ATrace) noexcept { FTrace = ATrace; }
  TKVContentTrace* Trace() const noexcept { return FTrace; }

  static void ProcessBody(std::string_view ASource, TStream& AOutput);
  static void ProcessTitle(std::string_view ASource, TStream& AOutput);
  // True for the HTML pseudo-tags Link, HRef and Img.
  static bool IsHTMLTag(const TKVTag& ATag);
  // Writes the pseudo-tag with every double-quoted href (Link, HRef) or src (Img) rewritten for a page in
  // APageFolder that uses a template in ATemplateFolder. Values that begin with "/", contain "http", are empty,
  // anchors ("#..."), queries ("?...") or carry a scheme ("mailto:", "data:" ...) stay as they are; a tag whose
  // template folder is no ancestor of the page's folder, or whose quote is not closed, is written unchanged.
  static void DoURLRewrite(TStream& AOutput, const TKVTag& ATag, const std::string& APageFolder,
                           const std::string& ATemplateFolder);

 protected:
  // ATemplate read with ASource filling its Body and Title tags and its links rewritten for APageFolder.
  std::unique_ptr<TStringStream> FillTemplate(const std::string& ATemplate, const std::string& ASource,
                                              const std::string& APageFolder) const;

 private:
  std::string FRoot;
  std::string FFileName;
  TKVContentTrace* FTrace = nullptr;
};

// One parent step: FileName is the child template.
class TKVKVPTemplaterTemplate : public TKVKVPTemplater {
 public:
  KV_CLASS(TKVKVPTemplaterTemplate, TKVKVPTemplater)
  using TKVKVPTemplater::TKVKVPTemplater;

  // The parent template named by the child template's configuration, looked for in the folder above the child's
  // only; empty when there is none or that folder lies above the content folder.
  std::string GetTemplateFileName() override;
  // AChildResult in the parent templates, step by step up; AChildResult itself without a parent.
  std::unique_ptr<TStringStream> Execute(const std::string& APageFolder, std::unique_ptr<TStringStream> AChildResult);

 private:
  // A parent step has no page of its own: the page-level Execute is hidden.
  using TKVKVPTemplater::Execute;
};

}  // namespace korvella
