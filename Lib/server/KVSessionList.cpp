// The id list of the session registry. A hash map keyed by the folded id gives constant-time look-ups with refused
// duplicates and keeps adding and removing cheap with many thousands of sessions.
#include "Lib/server/KVSessionList.h"

#include <algorithm>

namespace korvella {

namespace {
constexpr const char* kAlreadyInList = "Session is already in list!";

bool IsUpper(char C) { return C >= 'A' && C <= 'Z'; }
}  // namespace

std::string_view KVFoldedName(std::string_view AName, std::string& AScratch) {
  if (std::none_of(AName.begin(), AName.end(), IsUpper)) return AName;
  AScratch.assign(AName);
  for (char& c : AScratch)
    if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  return AScratch;
}

void TKVSessionList::Add(const std::string& AID, TKVApplication* ASession) {
  if (AID.empty() || ASession == nullptr || !FItems.Add(AID, ASession)) EKVSessionListException::Toss(kAlreadyInList);
}

bool TKVSessionList::Exists(const TKVApplication* ASession) const {
  bool found = false;
  if (ASession != nullptr) FItems.ForEach([&](const TKVApplication* AItem) { found = found || AItem == ASession; });
  return found;
}

void TKVSessionList::GetObjectList(std::vector<TKVApplication*>& AList) const {
  AList.reserve(AList.size() + static_cast<std::size_t>(FItems.Count()));
  FItems.ForEach([&AList](TKVApplication* ASession) { AList.push_back(ASession); });
}

TKVApplication* TKVSessionList::LookUp(std::string_view AID) const {
  return AID.empty() ? nullptr : FItems.Find(AID);
}

TKVApplication* TKVSessionList::LookUpAndRemove(std::string_view AID) {
  return AID.empty() ? nullptr : FItems.Remove(AID);
}

}  // namespace korvella
