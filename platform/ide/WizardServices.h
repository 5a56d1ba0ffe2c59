// The environment's wizard service: plug-ins add their repository wizards to it and remove them again by the index
// it returned. The environment owns an added wizard until it is removed.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ide/DesignEditors.h"

namespace korvella {

class IWizardServices {
 public:
  // Adds AWizard and returns its index (-1 when refused).
  virtual int AddWizard(TOwned<TNotifierObject> AWizard) = 0;
  virtual void RemoveWizard(int AIndex) = 0;

 protected:
  ~IWizardServices() = default;
};

// The stand-in's wizard service: keeps the wizards by index.
class TWizardServices : public IWizardServices {
 public:
  int AddWizard(TOwned<TNotifierObject> AWizard) override;
  void RemoveWizard(int AIndex) override;
  // The wizards present, in order of their indices.
  std::vector<TNotifierObject*> Wizards() const;

 private:
  std::map<int, TOwned<TNotifierObject>> FWizards;
  int FNext = 1;
};

}  // namespace korvella
