// The asynchronous page component's defaults.
#include "Lib/forms/KVBaseHTML40Component.h"

namespace korvella {

TOwned<TKVXMLTag> TKVBaseHTML40Component::RenderAsync(TKVCompContext* /*AContext*/) { return nullptr; }

std::string TKVBaseHTML40Component::RenderCSSClass(TKVCompContext* /*AContext*/) { return {}; }

std::string TKVBaseHTML40Component::RenderStyle(TKVCompContext* /*AContext*/) { return {}; }

void TKVBaseHTML40Component::RenderScripts(TKVCompContext* /*AContext*/) {}

TOwned<TKVXMLTag> TKVBaseHTML40Component::RenderAsyncComponent(TKVCompContext* AContext) {
  return RenderAsync(AContext);
}

void TKVBaseHTML40Component::AddAsyncStyle(TKVXMLTag* /*ATag*/, const std::string& /*AStyle*/) {}

}  // namespace korvella
