// The registry of embedded resources: files that the build turns into named byte blobs (see
// cmake/EmbedResources.cmake), grouped by module, found by module and name with the name compared ignoring case.
//
// The build generates, per module, a function `void korvella_register_resources_<module>()` that hands the
// module's blobs to RegisterResourceModule. Registration is explicit: the library or program that owns the
// resources calls that function once during its start-up (declare it with KV_DECLARE_RESOURCE_MODULE).
// Registering is safe from any thread; lookups may run concurrently with each other and with registration.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace korvella {

// One embedded file. Name is the file's path relative to the embedded folder, "/" separated (or its bare file
// name, as the build chose). Both views point at static data that lives as long as the program.
struct TResourceBlob {
  std::string_view Name;
  std::string_view Data;
};

// Makes Blobs findable under Module (module names compare exactly). Registering a module again replaces its
// blobs. When two names of one module differ only in case, the first one wins the lookup.
void RegisterResourceModule(std::string_view Module, std::span<const TResourceBlob> Blobs);

// Gives the blob of Module named File a resource name of its own, as a resource script names the files it embeds
// ("KV_JS_KVCOMMON" for "js/KVCommon.js"). Names compare ignoring ASCII case; naming again replaces the file named.
// The names outlive a new registration of the module's blobs.
void NameResource(std::string_view Module, std::string_view Name, std::string_view File);

// The blob of Module whose name equals Name ignoring ASCII case, else the blob that Name was given to with
// NameResource; null when there is none. The pointer stays valid until Module is registered again.
const TResourceBlob* FindResource(std::string_view Module, std::string_view Name);

// The names of Module's blobs in registration order; empty for an unknown module.
std::vector<std::string_view> ResourceNames(std::string_view Module);

}  // namespace korvella

// Declares the generated registration function of a module: KV_DECLARE_RESOURCE_MODULE(korvellart);
#define KV_DECLARE_RESOURCE_MODULE(Module) void korvella_register_resources_##Module()
