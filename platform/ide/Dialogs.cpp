// The file-open dialog, answered by the environment's user hook.
#include "platform/ide/Dialogs.h"

#include "platform/ide/IDEServices.h"

namespace korvella {

bool TOpenDialog::Execute() {
  if (!IDEUser().OpenFile) return false;
  std::string name = FileName;
  if (!IDEUser().OpenFile(InitialDir, name, Filter)) return false;
  FileName = name;
  return true;
}

}  // namespace korvella
