// How often credentials may fail: failed checks of HTTP Basic credentials are counted per client address (an IPv6
// client by its /64 network) and per user name. MaxFailures failures of one address within a window lock that
// address out for the window; each lock-out that follows the end of the last one without a passed check in between
// lasts twice as long, up to 64 windows. MaxFailures failures for one user name, from any addresses, lock the name:
// while it is locked every address may still try it TriesWhileNameLocked times, counting only its failures during
// that lock, and an address that used them up is refused for the name until the lock ends. So a guesser keeping the
// name locked from an address of its own never keeps the real user out: at an address that has not been guessing,
// the right password passes, also after a mistype or two. A guesser spread over many addresses gets those few guesses
// per address and lock-out.
//
// A locked-out check is refused at once, before the authenticator runs: nothing waits, so a guesser holds no thread.
// An attempt counts while it runs, so that many at once cannot pass the limit together. Thread-safe; at most
// MaxRemembered addresses, names and pairs are remembered: those whose window and lock-out are over are forgotten
// first, then those that failed longest ago, and when everything remembered is locked, the lock-outs that end
// soonest. What is being checked is kept. So every address that fails is counted and locked out in its turn (a full
// table never lets a guesser's checks run uncounted, nor refuses an address that has not been guessing); an address
// whose lock-out was cut short that way stands where a new address stands, which a guesser with that many addresses
// has anyway.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvella {

class TKVAuthThrottle {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::size_t MaxRemembered = 100'000;
  static constexpr int MaxLockoutDoublings = 6;  // a lock-out lasts at most 64 windows
  // Failed checks an address may make for a user name while the name is locked.
  static constexpr int TriesWhileNameLocked = 3;

  struct TSettings {
    int MaxFailures = 0;   // 0: no throttling
    int WindowSeconds = 0;  // the window and the first lock-out's length
  };

  // What Admit answers: whether the check may run, and when it is refused, the seconds until it may be tried again.
  // Every admitted attempt is ended by one Finish with the same address and user name.
  struct TVerdict {
    bool Admitted = true;
    int RetryAfterSeconds = 0;
  };

  // AMaxRemembered: the entries remembered at most (smaller only in tests).
  explicit TKVAuthThrottle(std::size_t AMaxRemembered = MaxRemembered) : FMaxRemembered(AMaxRemembered) {}
  TKVAuthThrottle(const TKVAuthThrottle&) = delete;
  TKVAuthThrottle& operator=(const TKVAuthThrottle&) = delete;

  TVerdict Admit(std::string_view AAddress, std::string_view AUser, const TSettings& ASettings) {
    return Admit(AAddress, AUser, ASettings, TClock::now());
  }
  TVerdict Admit(std::string_view AAddress, std::string_view AUser, const TSettings& ASettings, TClock::time_point ANow);
  void Finish(std::string_view AAddress, std::string_view AUser, bool APassed, const TSettings& ASettings) {
    Finish(AAddress, AUser, APassed, ASettings, TClock::now());
  }
  void Finish(std::string_view AAddress, std::string_view AUser, bool APassed, const TSettings& ASettings,
              TClock::time_point ANow);

  // How many addresses, names and pairs are remembered now.
  std::size_t Remembered();

 private:
  struct TEntry {
    int Failures = 0;   // within the window that began with the first of them (a pair: during the name's lock)
    int Running = 0;    // admitted attempts not yet finished
    int Lockouts = 0;   // lock-outs in a row
    TClock::time_point FirstFailure{};
    TClock::time_point LastFailure{};
    TClock::time_point LockStart{};  // a pair: the start of the name's lock its failures count for
    TClock::time_point LockEnd{};
  };
  using TMap = std::unordered_map<std::string, TEntry>;

  TEntry* Find(const std::string& AKey);
  // The entry of AKey, made when missing; null when nothing more can be remembered.
  TEntry* Take(const std::string& AKey, const TSettings& ASettings, TClock::time_point ANow);
  static bool Locked(const TEntry& AEntry, TClock::time_point ANow) { return ANow < AEntry.LockEnd; }
  static void Fail(TEntry& AEntry, const TSettings& ASettings, TClock::time_point ANow);
  // A pair's failures count for the name's lock that began at ALockStart only: those of an earlier lock go.
  static void CountForLock(TEntry& APair, TClock::time_point ALockStart);
  void Prune(const TSettings& ASettings, TClock::time_point ANow);
  // Forgets up to an eighth of the entries that nobody is checking, those AKey orders first.
  template <class F>
  void Evict(F AKey, bool ALockedToo, TClock::time_point ANow);

  const std::size_t FMaxRemembered;
  std::mutex FLock;
  TMap FEntries;  // guarded by FLock
};

}  // namespace korvella
