// The state of the class registry (Classes.h registers and looks classes up), for callers that keep look-ups.
#pragma once

#include <cstdint>

namespace korvella {

// Changes whenever a class is registered or withdrawn: a class looked up while it had a value is still the one
// GetClass answers as long as it has the same value. Stable while the caller holds the name space.
std::uint64_t ClassRegistryGeneration();

}  // namespace korvella
