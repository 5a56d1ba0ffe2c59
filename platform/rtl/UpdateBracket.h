// Runs a piece of work between the BeginUpdate and EndUpdate of a list or collection that batches its change
// notifications, so that the batch ends on every way out.
#pragma once

#include <utility>

namespace korvella {

// Runs ABody between AList.BeginUpdate() and AList.EndUpdate(); the update also ends when ABody throws.
template <class TList, class F>
void RunInUpdate(TList& AList, F&& ABody) {
  AList.BeginUpdate();
  try {
    std::forward<F>(ABody)();
  } catch (...) {
    AList.EndUpdate();
    throw;
  }
  AList.EndUpdate();
}

}  // namespace korvella
