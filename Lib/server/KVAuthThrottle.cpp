// Failed credential checks per client address and per user name (see KVAuthThrottle.h).
#include "Lib/server/KVAuthThrottle.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "Lib/server/KVStartLimiter.h"

namespace korvella {

namespace {

// Keys of the three kinds of entries; a user name is compared in any ASCII case, as the checkers compare it.
constexpr char kAddressKey = 'a';
constexpr char kUserKey = 'u';
constexpr char kPairKey = 'p';

std::string KeyOf(char AKind, std::string_view AText) {
  std::string key(1, AKind);
  key += AText;
  return key;
}

std::string UserKey(std::string_view AUser) {
  std::string key = KeyOf(kUserKey, AUser);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

std::string PairKey(const std::string& AUserKey, const std::string& AAddress) {
  // A NUL cannot occur in a header value, so no name and address run into another pair.
  return KeyOf(kPairKey, std::string_view(AUserKey).substr(1)) + '\0' + AAddress;
}

std::chrono::seconds Window(const TKVAuthThrottle::TSettings& ASettings) {
  return std::chrono::seconds(std::max(1, ASettings.WindowSeconds));
}

// The length of the next lock-out after ALockouts in a row.
std::chrono::seconds LockoutLength(int ALockouts, const TKVAuthThrottle::TSettings& ASettings) {
  return Window(ASettings) * (1 << std::clamp(ALockouts, 0, TKVAuthThrottle::MaxLockoutDoublings));
}

int SecondsUntil(TKVAuthThrottle::TClock::time_point AEnd, TKVAuthThrottle::TClock::time_point ANow) {
  const auto left = std::chrono::ceil<std::chrono::seconds>(AEnd - ANow).count();
  return static_cast<int>(std::max<long long>(1, left));
}

}  // namespace

TKVAuthThrottle::TEntry* TKVAuthThrottle::Find(const std::string& AKey) {
  const auto found = FEntries.find(AKey);
  return found == FEntries.end() ? nullptr : &found->second;
}

TKVAuthThrottle::TEntry* TKVAuthThrottle::Take(const std::string& AKey, const TSettings& ASettings,
                                               TClock::time_point ANow) {
  if (TEntry* found = Find(AKey)) return found;
  if (FEntries.size() >= FMaxRemembered) Prune(ASettings, ANow);
  if (FEntries.size() >= FMaxRemembered) return nullptr;
  return &FEntries[AKey];
}

void TKVAuthThrottle::CountForLock(TEntry& APair, TClock::time_point ALockStart) {
  if (APair.LockStart == ALockStart) return;
  APair.LockStart = ALockStart;
  APair.Failures = 0;
}

void TKVAuthThrottle::Fail(TEntry& AEntry, const TSettings& ASettings, TClock::time_point ANow) {
  if (AEntry.Failures == 0 || ANow - AEntry.FirstFailure >= Window(ASettings)) {
    AEntry.Failures = 0;
    AEntry.FirstFailure = ANow;
  }
  AEntry.LastFailure = ANow;
  if (++AEntry.Failures < ASettings.MaxFailures) return;
  // A lock-out long after the last one ended starts the doubling again.
  if (AEntry.Lockouts > 0 && ANow - AEntry.LockEnd >= LockoutLength(AEntry.Lockouts - 1, ASettings))
    AEntry.Lockouts = 0;
  AEntry.LockStart = ANow;
  AEntry.LockEnd = ANow + LockoutLength(AEntry.Lockouts, ASettings);
  ++AEntry.Lockouts;
  AEntry.Failures = 0;
}

template <class F>
void TKVAuthThrottle::Evict(F AKey, bool ALockedToo, TClock::time_point ANow) {
  std::vector<std::pair<TClock::time_point, const std::string*>> evictable;
  for (const auto& [key, entry] : FEntries)
    if (entry.Running == 0 && (ALockedToo || !Locked(entry, ANow))) evictable.emplace_back(AKey(entry), &key);
  const std::size_t count = std::min(evictable.size(), std::max<std::size_t>(1, FMaxRemembered / 8));
  if (count == 0) return;
  std::nth_element(evictable.begin(), evictable.begin() + static_cast<std::ptrdiff_t>(count - 1), evictable.end());
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(*evictable[i].second);
  for (const std::string& key : keys) FEntries.erase(key);
}

// Forgets what no longer counts; when that is not enough, the eighth of the rest that failed longest ago, as long as
// it is neither locked nor being checked; when everything is locked, the eighth whose lock-outs end soonest.
void TKVAuthThrottle::Prune(const TSettings& ASettings, TClock::time_point ANow) {
  const auto longest = LockoutLength(MaxLockoutDoublings, ASettings);
  std::erase_if(FEntries, [&](const auto& AItem) {
    const TEntry& entry = AItem.second;
    if (entry.Running > 0 || Locked(entry, ANow)) return false;
    // A pair counts as long as the name's lock-out can last.
    if (AItem.first.front() == kPairKey) return ANow - entry.LastFailure >= longest;
    const bool failuresOver = entry.Failures == 0 || ANow - entry.FirstFailure >= Window(ASettings);
    const bool doublingOver =
        entry.Lockouts == 0 || ANow - entry.LockEnd >= LockoutLength(entry.Lockouts - 1, ASettings);
    return failuresOver && doublingOver;
  });
  if (FEntries.size() < FMaxRemembered) return;
  Evict([](const TEntry& AEntry) { return AEntry.LastFailure; }, false, ANow);
  if (FEntries.size() < FMaxRemembered) return;
  Evict([](const TEntry& AEntry) { return AEntry.LockEnd; }, true, ANow);
}

TKVAuthThrottle::TVerdict TKVAuthThrottle::Admit(std::string_view AAddress, std::string_view AUser,
                                                 const TSettings& ASettings, TClock::time_point ANow) {
  if (ASettings.MaxFailures <= 0) return {};
  const std::string address = KeyOf(kAddressKey, TKVStartLimiter::ClientKey(AAddress));
  const std::string user = UserKey(AUser);
  std::lock_guard guard(FLock);
  // An entry being checked is never pruned, so the pointers taken here stay good while more are taken. Only when
  // every remembered entry is a check under way is there no room: the attempt is refused, never left uncounted.
  TEntry* byAddress = Take(address, ASettings, ANow);
  if (byAddress == nullptr) return {false, 1};
  if (Locked(*byAddress, ANow)) return {false, SecondsUntil(byAddress->LockEnd, ANow)};
  // The attempts under way could use up what is left of the window.
  const bool windowOpen = byAddress->Failures > 0 && ANow - byAddress->FirstFailure < Window(ASettings);
  if ((windowOpen ? byAddress->Failures : 0) + byAddress->Running >= ASettings.MaxFailures) return {false, 1};
  ++byAddress->Running;
  const TEntry* byUser = Find(user);
  if (byUser == nullptr || !Locked(*byUser, ANow)) return {};
  // The name is locked: a few tries per address until the lock ends, counting the address's failures during it.
  // (Making the pair's entry may forget the name's, so its lock is read first.)
  const TClock::time_point lockStart = byUser->LockStart;
  const TClock::time_point lockEnd = byUser->LockEnd;
  TEntry* pair = Take(PairKey(user, address.substr(1)), ASettings, ANow);
  if (pair == nullptr) {
    --byAddress->Running;
    return {false, 1};
  }
  CountForLock(*pair, lockStart);
  if (pair->Failures + pair->Running >= TriesWhileNameLocked) {
    --byAddress->Running;
    return {false, SecondsUntil(lockEnd, ANow)};
  }
  ++pair->Running;
  return {};
}

void TKVAuthThrottle::Finish(std::string_view AAddress, std::string_view AUser, bool APassed,
                             const TSettings& ASettings, TClock::time_point ANow) {
  if (ASettings.MaxFailures <= 0) return;
  const std::string address = KeyOf(kAddressKey, TKVStartLimiter::ClientKey(AAddress));
  const std::string user = UserKey(AUser);
  const std::string pairKey = PairKey(user, address.substr(1));
  std::lock_guard guard(FLock);
  // The name's entry first: making it may prune, which spares the entries still counted as under way.
  TEntry* byUser = APassed ? nullptr : Take(user, ASettings, ANow);
  TEntry* byAddress = Find(address);
  TEntry* pair = Find(pairKey);
  if (byAddress != nullptr && byAddress->Running > 0) --byAddress->Running;
  if (pair != nullptr && pair->Running > 0) --pair->Running;
  if (APassed) {
    // The address signed in: what it failed before is forgotten. The name's count stays, or the real user's
    // sign-in would give guessers elsewhere a fresh start.
    if (byAddress != nullptr) *byAddress = TEntry{.Running = byAddress->Running};
    if (pair != nullptr && pair->Running == 0) FEntries.erase(pairKey);
    return;
  }
  if (byAddress != nullptr) Fail(*byAddress, ASettings, ANow);
  if (pair != nullptr) {
    if (byUser != nullptr && Locked(*byUser, ANow)) CountForLock(*pair, byUser->LockStart);
    ++pair->Failures;
    pair->LastFailure = ANow;
  }
  if (byUser != nullptr && !Locked(*byUser, ANow)) Fail(*byUser, ASettings, ANow);
}

std::size_t TKVAuthThrottle::Remembered() {
  std::lock_guard guard(FLock);
  return FEntries.size();
}

}  // namespace korvella
