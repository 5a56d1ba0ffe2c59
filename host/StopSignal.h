// Waiting for the operator's stop request (SIGINT or SIGTERM) in the hosting program, so that it can stop its
// listener cleanly instead of dying with requests under way.
#pragma once

#include <memory>

namespace korvella {

class TStopSignal {
 public:
  // Catches SIGINT and SIGTERM from now on, until destroyed (then their default action comes back).
  TStopSignal();
  ~TStopSignal();
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  // Blocks until one of the signals arrives (or arrived since construction) and answers its number.
  int Wait();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace korvella
