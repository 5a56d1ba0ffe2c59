// The framework's exception root and the wrapper of exceptions that are not the framework's.
#include "Lib/core/KVException.h"

#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVUtils.h"

namespace korvella {

EKVUnexpectedException EKVUnexpectedException::FromCurrent() {
  EKVUnexpectedException wrapper(RSUnexpectedError);
  wrapper.FDetail = CurrentExceptionText();
  wrapper.FOriginal = std::current_exception();
  return wrapper;
}

void ReportUnhandledException(const Exception& AException) {
  if (const auto* unexpected = dynamic_cast<const EKVUnexpectedException*>(&AException))
    Warning("Unhandled exception of the application: " + unexpected->Detail());
}

}  // namespace korvella
