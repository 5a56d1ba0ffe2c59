// Upper-casing of registered names: names are registered and looked up in upper case, ASCII letters only, so that
// every render context and container compares them alike and no locale is consulted.
#pragma once

#include <string>

namespace korvella {

// Turns the ASCII letters a-z of AName into A-Z; every other byte stays as it is.
inline void UpperCaseNameInPlace(std::string& AName) noexcept {
  for (char& c : AName)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace korvella
