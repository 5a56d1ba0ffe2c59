// The list behind the session registry: session ids, each with its session attached, found by hashing. Ids compare
// without regard to ASCII case, so two ids that differ only in case are one id: the list keeps every id folded to
// lower case, and an id asked for is folded only when it holds an upper-case letter. Generated ids are lower case,
// so the look-ups of the requests' hot path fold nothing.
//
// Not guarded: the registry (TKVSessions) holds its lock around every use.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Lib/core/KVException.h"

namespace korvella {

class TKVApplication;

// Adding an id that is already listed.
KV_DECLARE_KV_EXCEPTION(EKVSessionListException, EKVException);

// Hashes names of any string type alike, so that a map keyed by std::string is searched with a string_view.
struct TKVNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view AName) const noexcept { return std::hash<std::string_view>{}(AName); }
};

// A name whose letters compare in any case, as the key it is listed under: folded to lower case only when it holds
// an upper-case letter (AScratch then keeps the folded copy).
std::string_view KVFoldedName(std::string_view AName, std::string& AScratch);

// Names (session ids, tagged names) to sessions, each name in any case one key.
template <class T>
class TKVNameIndex {
 public:
  // False when the name (in any case) is listed already.
  bool Add(std::string_view AName, T AValue) {
    std::string scratch;
    return FItems.try_emplace(std::string(KVFoldedName(AName, scratch)), AValue).second;
  }
  // The value of the name; T{} when it is not listed.
  T Find(std::string_view AName) const {
    std::string scratch;
    const auto found = FItems.find(KVFoldedName(AName, scratch));
    return found == FItems.end() ? T{} : found->second;
  }
  // Removes the name; answers its value (T{} when it was not listed).
  T Remove(std::string_view AName) {
    std::string scratch;
    const auto found = FItems.find(KVFoldedName(AName, scratch));
    if (found == FItems.end()) return T{};
    T value = found->second;
    FItems.erase(found);
    return value;
  }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  template <class F>
  void ForEach(F&& AVisit) const {
    for (const auto& item : FItems) AVisit(item.second);
  }
  // Any listed value; T{} when none.
  T Any() const { return FItems.empty() ? T{} : FItems.begin()->second; }
  // Gives back the buckets that many names removed at once have left empty.
  void Compact() { FItems.rehash(0); }

 private:
  std::unordered_map<std::string, T, TKVNameHash, std::equal_to<>> FItems;
};

class TKVSessionList {
 public:
  // Adds the id with its session; raises EKVSessionListException "Session is already in list!" when the id (in any
  // case) is already listed, and for an empty id or a null session.
  void Add(const std::string& AID, TKVApplication* ASession);
  // Whether the session object is listed (a walk of the list).
  bool Exists(const TKVApplication* ASession) const;
  // Appends every listed session (in no particular order).
  void GetObjectList(std::vector<TKVApplication*>& AList) const;
  // The session of the id; null for an empty or unknown id.
  TKVApplication* LookUp(std::string_view AID) const;
  // The same, and the id leaves the list when found.
  TKVApplication* LookUpAndRemove(std::string_view AID);
  // Any listed session; null when the list is empty.
  TKVApplication* First() const { return FItems.Any(); }

  int Count() const noexcept { return FItems.Count(); }
  void Compact() { FItems.Compact(); }

 private:
  TKVNameIndex<TKVApplication*> FItems;
};

}  // namespace korvella
