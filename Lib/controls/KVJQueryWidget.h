// The extra-script holder: a non-visual component through which a form pulls extra script or style files and
// start-up script into its page. The form processes each content file as one of the page's own ("*.js" as scripts
// in the head, others as style sheets, below the files URL) and adds the ready code to the page's ready code, which
// the page runs through the "$(document).ready" call of a script library: the application lists that library among
// the content files (the runtime carries none it serves for this).
#pragma once

#include <memory>
#include <string>

#include "Lib/forms/KVBaseInterfaces.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVJQueryWidget : public TComponent, public virtual IKVRequieresFormRender {
 public:
  KV_CLASS(TKVJQueryWidget, TComponent)
  bool Enabled = true;
  TStringList* ContentFiles() const noexcept { return FContentFiles.get(); }
  // Copies the list.
  void SetContentFiles(const TStrings* AValue);
  TStringList* OnReady() const noexcept { return FOnReady.get(); }
  // Copies the list.
  void SetOnReady(const TStrings* AValue);

  KV_PUBLISHED_VAR(Enabled)
  KV_PUBLISHED_READONLY(ContentFiles, ContentFiles)
  KV_PUBLISHED_READONLY(OnReady, OnReady)

  bool GetEnabled() const override { return Enabled; }
  TStrings* GetContentFiles() override { return FContentFiles.get(); }
  // The ready lines, each followed by CR LF.
  std::string GetOnReadyProc() override;

 private:
  std::unique_ptr<TStringList> FContentFiles = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FOnReady = std::make_unique<TStringList>();
};

}  // namespace korvella
