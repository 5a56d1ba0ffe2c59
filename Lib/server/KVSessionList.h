// The list behind the session registry: session ids kept in order, each with its session attached, found by binary
// search. Ids compare without regard to ASCII case, so two ids that differ only in case are one id.
//
// Not guarded: the registry (TKVSessions) holds its lock around every use.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVException.h"

namespace korvella {

class TKVApplication;

// Adding an id that is already listed.
KV_DECLARE_KV_EXCEPTION(EKVSessionListException, EKVException);

// Orders names ignoring ASCII case, for maps keyed by session id or tagged name.
struct TKVIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept;
};

class TKVSessionList {
 public:
  // Adds the id with its session; raises EKVSessionListException "Session is already in list!" when the id (in any
  // case) is already listed, and for an empty id or a null session.
  void Add(const std::string& AID, TKVApplication* ASession);
  // Whether the session object is listed (a walk of the list).
  bool Exists(const TKVApplication* ASession) const;
  // Appends every listed session, in id order.
  void GetObjectList(std::vector<TKVApplication*>& AList) const;
  // The session of the id; null for an empty or unknown id.
  TKVApplication* LookUp(std::string_view AID) const;
  // The same, and the id leaves the list when found.
  TKVApplication* LookUpAndRemove(std::string_view AID);
  // The session listed first (in id order); null when empty.
  TKVApplication* First() const;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }

 private:
  std::map<std::string, TKVApplication*, TKVIgnoreCaseLess> FItems;
};

}  // namespace korvella
