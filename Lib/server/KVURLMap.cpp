// The URL map (see KVURLMap.h).
#include "Lib/server/KVURLMap.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "Lib/core/KVException.h"
#include "Lib/core/KVStrings.h"
#include "Lib/server/KVURLResponder.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kEmptyPath = "RegisterURL: You cannot map an empty URL.";
constexpr std::string_view kSlashHead = "RegisterURL: URL mappings ";
constexpr std::string_view kSlashTail = " must contain a slash(/) at the begin and the end.";
constexpr std::string_view kIndexDocument = "/index.html";
constexpr std::string_view kAnyDocument = "*";

struct TCaseLess {
  bool operator()(const std::string& A, const std::string& B) const { return CompareText(A, B) < 0; }
};
using TKeyList = std::map<std::string, TKVURLResponderBase*, TCaseLess>;

// A responder's key: the path and document joined, in the exact list or (without a document) the prefix list.
struct TKey {
  std::string Text;
  bool Prefix = false;
};

class TMapInstance {
 public:
  // The key of a path and document. EKVException for an empty path or one without "/" at both ends.
  static TKey KeyOf(const std::string& APath, const std::string& ADocument) {
    const std::string path = UpperCase(Trim(APath));
    if (path.empty()) throw EKVException(std::string(kEmptyPath));
    if (path.front() != '/' || path.back() != '/')
      throw EKVException(std::string(kSlashHead) + path + std::string(kSlashTail));
    const std::string document = Trim(ADocument);
    return document.empty() ? TKey{path, true} : TKey{path + document, false};
  }

  // False when the key was taken already.
  bool Add(const TKey& AKey, TKVURLResponderBase* AResponder) {
    std::unique_lock lock(FLock);
    return (AKey.Prefix ? FPrefix : FExact).emplace(AKey.Text, AResponder).second;
  }

  // A responder Add made for a form class: kept as long as the map when it takes the key; otherwise left with the
  // caller, who frees it (not under the lock: a freed responder takes its keys out of the map).
  void AddKept(const TKey& AKey, TOwned<TKVURLResponderAppForm>& AResponder) {
    std::unique_lock lock(FLock);
    if ((AKey.Prefix ? FPrefix : FExact).emplace(AKey.Text, AResponder.get()).second)
      FOwned.push_back(std::move(AResponder));
  }

  TKVURLResponderBase* FindMatch(const std::string& APath) const {
    std::string path = UpperCase(APath);
    if (EndsStr("/", path) && CountChr('/', path) > 2) path.pop_back();
    std::shared_lock lock(FLock);
    if (TKVURLResponderBase* found = Exact(path)) return found;
    const bool endsWithSlash = EndsStr("/", path);
    if (!endsWithSlash)
      if (TKVURLResponderBase* found = Exact(path + std::string(kIndexDocument))) return found;
    const std::string anyDocument =
        endsWithSlash ? path + std::string(kAnyDocument)
                      : path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/')) + "/" +
                            std::string(kAnyDocument);
    if (TKVURLResponderBase* found = Exact(anyDocument)) return found;
    return LongestPrefix(endsWithSlash ? path : path + "/");
  }

  void Remove(const TKVURLResponderBase* AResponder) {
    std::unique_lock lock(FLock);
    for (TKeyList* list : {&FExact, &FPrefix})
      std::erase_if(*list, [AResponder](const auto& AEntry) { return AEntry.second == AResponder; });
  }

  ~TMapInstance() {
    // Each wrapper leaves the lists as it goes, under the lock: free them with the lock not held.
    std::vector<TOwned<TKVURLResponderAppForm>> owned;
    {
      std::unique_lock lock(FLock);
      owned.swap(FOwned);
    }
  }

 private:
  TKVURLResponderBase* Exact(const std::string& AKey) const {
    const auto found = FExact.find(AKey);
    return found == FExact.end() ? nullptr : found->second;
  }

  TKVURLResponderBase* LongestPrefix(const std::string& APath) const {
    TKVURLResponderBase* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [key, responder] : FPrefix) {
      if (key.size() <= bestLength || key.size() > APath.size()) continue;
      if (SameText(std::string_view(APath).substr(0, key.size()), key)) {
        best = responder;
        bestLength = key.size();
      }
    }
    return best;
  }

  mutable std::shared_mutex FLock;
  TKeyList FExact;
  TKeyList FPrefix;
  std::vector<TOwned<TKVURLResponderAppForm>> FOwned;
};

std::unique_ptr<TMapInstance>& Instance() {
  static std::unique_ptr<TMapInstance> instance;
  return instance;
}

TMapInstance& Map() {
  if (!Instance()) throw EKVException("The URL map is not initialised.");
  return *Instance();
}

}  // namespace

void TKVURLMap::Add(const std::string& APath, const std::string& ADocument, TClass AFormClass) {
  // The path is checked before a responder is made for the class: a refused one leaves nothing behind, and one
  // whose key is taken already is freed again.
  const TKey key = TMapInstance::KeyOf(APath, ADocument);
  TOwned<TKVURLResponderAppForm> wrapper = TKVURLResponderAppForm::Create(AFormClass);
  Map().AddKept(key, wrapper);
}

void TKVURLMap::Add(const std::string& APath, const std::string& ADocument, TKVURLResponderRawBase* AResponder) {
  Map().Add(TMapInstance::KeyOf(APath, ADocument), AResponder);
}

void TKVURLMap::Add(const std::string& APath, const std::string& ADocument, TKVURLResponderAppFormBase* AResponder) {
  Map().Add(TMapInstance::KeyOf(APath, ADocument), AResponder);
}

TKVURLResponderBase* TKVURLMap::FindMatch(const std::string& APath) {
  return Instance() ? Instance()->FindMatch(APath) : nullptr;
}

void TKVURLMap::Remove(const TKVURLResponderBase* AResponder) {
  if (Instance()) Instance()->Remove(AResponder);
}

void InitializeKVURLMap() {
  if (!Instance()) Instance() = std::make_unique<TMapInstance>();
}

void FinalizeKVURLMap() {
  // Taken out of its slot first: the wrappers' Remove finds no map while it goes.
  std::unique_ptr<TMapInstance> gone = std::move(Instance());
}

}  // namespace korvella
