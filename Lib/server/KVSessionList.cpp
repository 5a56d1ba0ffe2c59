// The ordered id list of the session registry. An ordered map keyed case-insensitively gives the sorted list with
// binary search and refused duplicates, and keeps adding and removing cheap with many thousands of sessions.
#include "Lib/server/KVSessionList.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr const char* kAlreadyInList = "Session is already in list!";
}

bool TKVIgnoreCaseLess::operator()(std::string_view A, std::string_view B) const noexcept {
  return CompareText(A, B) < 0;
}

void TKVSessionList::Add(const std::string& AID, TKVApplication* ASession) {
  if (AID.empty() || ASession == nullptr || !FItems.try_emplace(AID, ASession).second)
    EKVSessionListException::Toss(kAlreadyInList);
}

bool TKVSessionList::Exists(const TKVApplication* ASession) const {
  return ASession != nullptr &&
         std::any_of(FItems.begin(), FItems.end(), [ASession](const auto& AItem) { return AItem.second == ASession; });
}

void TKVSessionList::GetObjectList(std::vector<TKVApplication*>& AList) const {
  AList.reserve(AList.size() + FItems.size());
  for (const auto& [id, session] : FItems) AList.push_back(session);
}

TKVApplication* TKVSessionList::LookUp(std::string_view AID) const {
  if (AID.empty()) return nullptr;
  const auto found = FItems.find(AID);
  return found == FItems.end() ? nullptr : found->second;
}

TKVApplication* TKVSessionList::LookUpAndRemove(std::string_view AID) {
  if (AID.empty()) return nullptr;
  const auto found = FItems.find(AID);
  if (found == FItems.end()) return nullptr;
  TKVApplication* session = found->second;
  FItems.erase(found);
  return session;
}

TKVApplication* TKVSessionList::First() const { return FItems.empty() ? nullptr : FItems.begin()->second; }

}  // namespace korvella
