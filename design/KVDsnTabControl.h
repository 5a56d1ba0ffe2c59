// The tab control's component editor: the verbs "Add page" and "Remove page".
#pragma once

#include <string>

#include "platform/ide/DesignEditors.h"

namespace korvella {

class TKVTabControl;
class TKVTabPage;

class TKVDsnTabControl : public TDefaultEditor {
 public:
  KV_CLASS(TKVDsnTabControl, TDefaultEditor)
  int GetVerbCount() override { return 2; }
  std::string GetVerb(int AIndex) override;
  void ExecuteVerb(int AIndex) override;

  // The new page, named after the tab control with the first free number.
  TKVTabPage* AddPage();
  // The active page, when the tab control has one at that position.
  void RemovePage();

 private:
  TKVTabControl* TabControl() const;
};

}  // namespace korvella
