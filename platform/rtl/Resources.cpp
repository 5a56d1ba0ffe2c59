// The embedded-resource registry (see Resources.h).
#include "platform/rtl/Resources.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

struct TResourceModule {
  std::vector<TResourceBlob> Blobs;
  // Lower-cased name -> index into Blobs.
  std::unordered_map<std::string, std::size_t> Index;
};

// Writers (registration and naming) hold Lock exclusively and lookups share it; the std::less<>
// maps let a string_view Module be found without building a std::string.
struct TResourceRegistry {
  std::shared_mutex Lock;
  std::map<std::string, TResourceModule, std::less<>> Modules;
  // Module -> lower-cased resource name -> the file it names.
  std::map<std::string, std::unordered_map<std::string, std::string>, std::less<>> Names;
};

// A function-local static is built on its first call, so start-up code in any unit that registers
// resources finds the registry already constructed.
TResourceRegistry& Registry() {
  static TResourceRegistry registry;
  return registry;
}

}  // namespace

void RegisterResourceModule(std::string_view Module, std::span<const TResourceBlob> Blobs) {
  TResourceModule module;
  module.Blobs.assign(Blobs.begin(), Blobs.end());
  // try_emplace keeps the first index for a lower-cased name: with "A.js" at 0 and "a.js" at 1,
  // the key "a.js" stays at 0.
  for (std::size_t i = 0; i < module.Blobs.size(); ++i) module.Index.try_emplace(LowerCase(module.Blobs[i].Name), i);
  TResourceRegistry& registry = Registry();
  std::unique_lock lock(registry.Lock);
  // This replaces the whole module, so pointers FindResource gave into the old Blobs no longer
  // hold, while Names is left as it was.
  registry.Modules.insert_or_assign(std::string(Module), std::move(module));
}

void NameResource(std::string_view Module, std::string_view Name, std::string_view File) {
  TResourceRegistry& registry = Registry();
  std::unique_lock lock(registry.Lock);
  // Names may be given before the module's blobs are registered: operator[] creates the module's
  // entry.
  registry.Names[std::string(Module)].insert_or_assign(LowerCase(Name), std::string(File));
}

const TResourceBlob* FindResource(std::string_view Module, std::string_view Name) {
  TResourceRegistry& registry = Registry();
  std::shared_lock lock(registry.Lock);
  const auto module = registry.Modules.find(Module);
  if (module == registry.Modules.end()) return nullptr;
  const std::unordered_map<std::string, std::size_t>& index = module->second.Index;
  const std::string key = LowerCase(Name);
  auto entry = index.find(key);
  // For example, "KV_JS_KVCOMMON" misses the index, maps to "js/KVCommon.js", and that file is
  // then found under "js/kvcommon.js".
  if (entry == index.end()) {
    const auto names = registry.Names.find(Module);
    if (names == registry.Names.end()) return nullptr;
    const auto named = names->second.find(key);
    if (named == names->second.end()) return nullptr;
    entry = index.find(LowerCase(named->second));
    if (entry == index.end()) return nullptr;
  }
  return &module->second.Blobs[entry->second];
}

std::vector<std::string_view> ResourceNames(std::string_view Module) {
  TResourceRegistry& registry = Registry();
  std::shared_lock lock(registry.Lock);
  std::vector<std::string_view> names;
  const auto module = registry.Modules.find(Module);
  if (module == registry.Modules.end()) return names;
  // The views are copied from the blobs and point at their static data, not at the registry, so
  // they stay usable after the lock is released.
  for (const TResourceBlob& blob : module->second.Blobs) names.push_back(blob.Name);
  return names;
}

}  // namespace korvella
