// The about verb and the C++ environment flag.
#include "design/KVDsnControlAbout.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

bool GIsBCB = false;

void InitializeKVDsnControlAbout(const std::string& AExecutableName) {
  GIsBCB = UpperCase(AExecutableName).find("BCB") != std::string::npos;
}

std::string TKVControlAbout::GetVerb(int AIndex) { return AIndex == 0 ? KVProductTitle : std::string(); }

}  // namespace korvella
