// What the host tests wait on instead of sleeping: a count that can be awaited, and a gate that holds handlers
// until it is opened. The time limits only keep a broken build from hanging; a passing run never reaches them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvella::test {

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds SyncLimit{30};

class TCount {
 public:
  void Add(int Amount = 1) {
    std::lock_guard Guard(FMutex);
    FValue += Amount;
    FChanged.notify_all();
  }
  int Get() const {
    std::lock_guard Guard(FMutex);
    return FValue;
  }
  bool WaitFor(int Target) {
    std::unique_lock Lock(FMutex);
    return FChanged.wait_for(Lock, SyncLimit, [&] { return FValue >= Target; });
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  int FValue = 0;
};

// Holds whoever passes until opened, and tells how many are waiting.
class TGate {
 public:
  void Pass() {
    std::unique_lock Lock(FMutex);
    ++FWaiting;
    FChanged.notify_all();
    FChanged.wait(Lock, [this] { return FOpen; });
  }
  bool WaitForWaiting(int Count) {
    std::unique_lock Lock(FMutex);
    return FChanged.wait_for(Lock, SyncLimit, [&] { return FWaiting >= Count; });
  }
  int Waiting() const {
    std::lock_guard Guard(FMutex);
    return FWaiting;
  }
  void Open() {
    std::lock_guard Guard(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  int FWaiting = 0;
  bool FOpen = false;
};

}  // namespace korvella::test
