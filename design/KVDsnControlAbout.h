// The about verb every framework control shows on its context menu, and the flag telling whether the running
// environment is the C++ one.
#pragma once

#include <string>

#include "platform/ide/DesignEditors.h"

namespace korvella {

inline constexpr const char* KVProductTitle = "Korvella Ondra";

// True when the environment's executable name, upper-cased, contains "BCB". Nothing in the package reads it.
extern bool GIsBCB;
// Package load: sets GIsBCB from the executable name.
void InitializeKVDsnControlAbout(const std::string& AExecutableName);

class TKVControlAbout : public TDefaultEditor {
 public:
  KV_CLASS(TKVControlAbout, TDefaultEditor)
  int GetVerbCount() override { return 1; }
  std::string GetVerb(int AIndex) override;
  // The about verb does nothing.
  void ExecuteVerb(int /*AIndex*/) override {}
};

}  // namespace korvella
