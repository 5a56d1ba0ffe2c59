// The stand-in's wizard service.
#include "platform/ide/WizardServices.h"

#include <utility>

namespace korvella {

// Refuses null with -1; indices start at 1 and only increase, so an index is never reused after
// removal.
int TWizardServices::AddWizard(TOwned<TNotifierObject> AWizard) {
  if (!AWizard) return -1;
  const int index = FNext++;
  FWizards.emplace(index, std::move(AWizard));
  return index;
}

void TWizardServices::RemoveWizard(int AIndex) {
  const auto it = FWizards.find(AIndex);
  if (it == FWizards.end()) return;
  // Moved out and erased before Destroyed is called, so the wizard is no longer listed while it is
  // notified.
  TOwned<TNotifierObject> wizard = std::move(it->second);
  FWizards.erase(it);
  wizard->Destroyed();
}

std::vector<TNotifierObject*> TWizardServices::Wizards() const {
  std::vector<TNotifierObject*> list;
  for (const auto& [index, wizard] : FWizards) list.push_back(wizard.get());
  return list;
}

}  // namespace korvella
