// Operating-system errors raised as EOSError with the system's own text.
#include "platform/rtl/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace korvella {

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int Code) {
  char buffer[256] = {};
  const char* text = strerror_r(Code, buffer, sizeof buffer);
  throw EOSError("System Error.  Code: " + std::to_string(Code) + ".\r\n" + text, Code);
}

}  // namespace korvella
