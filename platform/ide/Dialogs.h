// The platform's common dialogs as design-time code uses them: the base class (non-visual components that open a
// system dialog) and the file-open dialog, whose user is the environment's hook.
#pragma once

#include <string>

#include "platform/classes/Classes.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class TCommonDialog : public TComponent {
 public:
  KV_CLASS(TCommonDialog, TComponent)
};

enum TOpenOption { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofShowHelp, ofPathMustExist, ofFileMustExist,
                   ofEnableSizing };
using TOpenOptions = TSet<TOpenOption, 16>;

class TOpenDialog : public TCommonDialog {
 public:
  KV_CLASS(TOpenDialog, TCommonDialog)
  std::string InitialDir;
  std::string FileName;
  std::string Filter;
  TOpenOptions Options{ofHideReadOnly, ofEnableSizing};

  // Shows the dialog; true when the user confirmed, FileName then holds the chosen file.
  bool Execute();
};

}  // namespace korvella
