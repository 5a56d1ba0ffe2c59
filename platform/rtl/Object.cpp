// TPersistent's assignment protocol.
#include "platform/rtl/Object.h"

#include "platform/rtl/Exceptions.h"

namespace korvella {

namespace {
constexpr const char* kNil = "nil";
}

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  AssignTo(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  // Neither side knows the other: the platform's message, with the source named first.
  const std::string source = ClassName();
  const std::string dest = Dest != nullptr ? Dest->ClassName() : kNil;
  throw EConvertError("Cannot assign a " + source + " to a " + dest);
}

}  // namespace korvella
