// The add-ons' start-up (see KVAddons.h).
#include "Lib/addons/KVAddons.h"

#include "Lib/addons/KVAutherEvent.h"
#include "Lib/addons/KVAutherINI.h"
#include "Lib/addons/KVAutherList.h"
#include "Lib/addons/KVURLResponderDirLister.h"

namespace korvella {

// One call registers the class records of the three checkers and the directory lister, which is
// what lets a form resource that names one of them make it.
void InitializeKVAddons() {
  RegisterClasses({&TKVAutherList::StaticClass(), &TKVAutherINI::StaticClass(), &TKVAutherEvent::StaticClass(),
                   &TKVURLResponderDirLister::StaticClass()});
}

}  // namespace korvella
