// Sets a Boolean flag for the lifetime of a scope and restores its old value on every way out, so that a re-entrancy
// or "busy" flag cannot stay set after an exception.
#pragma once

namespace korvella {

class TFlagGuard {
 public:
  explicit TFlagGuard(bool& AFlag) noexcept : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
  ~TFlagGuard() { FFlag = FOld; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace korvella
