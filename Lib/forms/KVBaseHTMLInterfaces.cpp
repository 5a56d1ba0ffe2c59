// Accessors of the HTML component and control interfaces.
#include "Lib/forms/KVBaseHTMLInterfaces.h"

namespace korvella {

IKVBaseHTMLControl* BaseHTMLControlInterface(TObject* AObject) { return KVInterface<IKVBaseHTMLControl>(AObject); }
IKVBaseHTMLComponent* BaseHTMLComponentInterface(TObject* AObject) {
  return KVInterface<IKVBaseHTMLComponent>(AObject);
}

}  // namespace korvella
