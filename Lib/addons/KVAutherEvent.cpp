// The event checker (see KVAutherEvent.h).
#include "Lib/addons/KVAutherEvent.h"

namespace korvella {

bool TKVAutherEvent::Check(const std::string& AUser, const std::string& APassword) {
  return OnCheck ? OnCheck(AUser, APassword) : false;
}

}  // namespace korvella
