// The INI-file checker (see KVAutherINI.h).
#include "Lib/addons/KVAutherINI.h"

#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/IniFiles.h"

namespace korvella {

bool TKVAutherINI::Check(const std::string& AUser, const std::string& APassword) {
  if (AUser.empty()) return false;
  // A file object of its own per check: checks of several requests run at once.
  const TIniFile ini(TKVServerControllerBase::GetAppPath() + std::string(FileName));
  return KVPasswordMatches(ini.ReadString(AUser, PasswordKey, ""), APassword);
}

}  // namespace korvella
