// Failed credential checks per address and per user name: an address locked out after its failures (longer each
// time), a user name locked for the addresses that used up their few tries on it while the right password passes
// elsewhere, checks under way counted, a passed check forgetting what its address failed, a full table that counts
// every guesser and refuses no one else. Time is given, never waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Lib/server/KVAuthThrottle.h"

namespace korvella::test {
namespace {

using namespace std::chrono_literals;
using TClock = TKVAuthThrottle::TClock;

constexpr TKVAuthThrottle::TSettings kSettings{3, 60};

class KVAuthThrottleTest : public ::testing::Test {
 protected:
  // One check from AAddress for AUser that passes or fails; whether it was admitted.
  bool Try(const std::string& AAddress, const std::string& AUser, bool APasses) {
    const TKVAuthThrottle::TVerdict verdict = Throttle.Admit(AAddress, AUser, Settings, Now);
    LastRetry = verdict.RetryAfterSeconds;
    if (verdict.Admitted) Throttle.Finish(AAddress, AUser, APasses, Settings, Now);
    return verdict.Admitted;
  }

  // How many checks from AAddress for AUser, failing, are admitted before the first refusal (at most ALimit).
  int FailuresAdmitted(const std::string& AAddress, const std::string& AUser, int ALimit = 20) {
    int admitted = 0;
    while (admitted < ALimit && Try(AAddress, AUser, false)) ++admitted;
    return admitted;
  }

  TKVAuthThrottle Throttle;
  TKVAuthThrottle::TSettings Settings = kSettings;
  TClock::time_point Now = TClock::time_point{} + 1000h;
  int LastRetry = 0;
};

TEST_F(KVAuthThrottleTest, AnAddressIsLockedOutAfterItsFailuresAndLongerEachTime) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Try("10.0.0.1", "admin", false)) << i;
  EXPECT_FALSE(Try("10.0.0.1", "admin", true)) << "locked out: not even the right password is checked";
  EXPECT_EQ(LastRetry, 60);
  EXPECT_FALSE(Try("10.0.0.1", "someone", false)) << "for every name";
  // The real user elsewhere is not held up.
  EXPECT_TRUE(Try("10.0.0.2", "admin", true));
  Now += 59s;
  EXPECT_FALSE(Try("10.0.0.1", "admin", false));
  EXPECT_EQ(LastRetry, 1);
  Now += 1s;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Try("10.0.0.1", "other" + std::to_string(i), false)) << i;
  EXPECT_FALSE(Try("10.0.0.1", "admin", false));
  EXPECT_EQ(LastRetry, 120) << "the lock-out that follows the last one doubles";
  // Long after the last lock-out ended, the doubling starts again.
  Now += 120s + 240s;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Try("10.0.0.1", "late" + std::to_string(i), false)) << i;
  EXPECT_FALSE(Try("10.0.0.1", "admin", false));
  EXPECT_EQ(LastRetry, 60);
  // An IPv6 client counts by its /64 network.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Try("2001:db8::" + std::to_string(i + 1), "v6-" + std::to_string(i), false));
  EXPECT_FALSE(Try("2001:db8::ffff", "v6-x", false));
}

TEST_F(KVAuthThrottleTest, FailuresOutsideTheWindowAndBeforeAPassedCheckDoNotAddUp) {
  EXPECT_TRUE(Try("10.0.0.1", "a", false));
  EXPECT_TRUE(Try("10.0.0.1", "b", false));
  Now += 60s;
  EXPECT_TRUE(Try("10.0.0.1", "c", false));
  EXPECT_TRUE(Try("10.0.0.1", "d", false));
  EXPECT_TRUE(Try("10.0.0.1", "e", true)) << "the window began again with the third failure";
  EXPECT_TRUE(Try("10.0.0.1", "f", false));
  EXPECT_TRUE(Try("10.0.0.1", "g", false));
  EXPECT_TRUE(Try("10.0.0.1", "h", true)) << "a passed check forgot what its address had failed";
}

TEST_F(KVAuthThrottleTest, ChecksUnderWayCountSoThatManyAtOnceCannotPassTheLimit) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Throttle.Admit("10.0.0.1", "admin", kSettings, Now).Admitted) << i;
  EXPECT_FALSE(Throttle.Admit("10.0.0.1", "admin", kSettings, Now).Admitted);
  Throttle.Finish("10.0.0.1", "admin", true, kSettings, Now);
  EXPECT_TRUE(Throttle.Admit("10.0.0.1", "admin", kSettings, Now).Admitted) << "one finished, a place is free";
}

TEST_F(KVAuthThrottleTest, ALockedNameGivesEachAddressAFewTriesAndTheRightPasswordStillPasses) {
  Settings = {5, 60};  // an address may fail more often than it may for a locked name
  // Guesses spread over addresses, one each: the name is locked.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Try("192.0.2." + std::to_string(i), "Admin", false)) << i;
  // An address may still try it, a few times, counting only its failures during the lock.
  EXPECT_TRUE(Try("192.0.2.0", "admin", false)) << "its failure before the lock does not count";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Try("192.0.2.10", "admin", false)) << i;
  EXPECT_FALSE(Try("192.0.2.10", "ADMIN", true)) << "its tries while the name is locked are used up";
  EXPECT_EQ(LastRetry, 60);
  EXPECT_TRUE(Try("192.0.2.10", "bob", true)) << "only that name";
  // The real user at an address of their own gets in, also after the guessers.
  EXPECT_TRUE(Try("198.51.100.7", "admin", true));
  EXPECT_TRUE(Try("198.51.100.7", "admin", true));
  // Once the lock ends the address may try again.
  Now += 60s;
  EXPECT_TRUE(Try("192.0.2.10", "admin", true));
}

// One address guessing a name keeps it locked, lock after lock (each twice as long). The real user, at an address
// that has not been guessing, still gets in during every lock, also after mistyping once or twice.
TEST_F(KVAuthThrottleTest, AGuesserKeepingTheNameLockedNeverKeepsTheRealUserOut) {
  const std::string guesser = "203.0.113.66";
  const std::string user = "198.51.100.7";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(FailuresAdmitted(guesser, "admin"), 3) << "the guesser's address is locked out again";
    const int lock = LastRetry;
    EXPECT_EQ(lock, 60 << round) << "and the name with it";
    Now += 10s;
    EXPECT_TRUE(Try(user, "admin", false)) << "a mistype";
    EXPECT_TRUE(Try(user, "admin", false)) << "another";
    EXPECT_TRUE(Try(user, "admin", true)) << "the right password gets in";
    EXPECT_TRUE(Try(user, "admin", true));
    Now += std::chrono::seconds(lock);
  }
}

// Guessers from more addresses than the table can remember: every address that fails is still counted and locked
// out after its failures (never admitted without limit), and an address that has not been guessing is never refused,
// even for a name guessers locked.
TEST_F(KVAuthThrottleTest, AFullTableCountsEveryGuessingAddressAndRefusesNoOtherAddress) {
  constexpr std::size_t kRemembered = 16;
  TKVAuthThrottle small(kRemembered);
  const auto attempt = [&](const std::string& AAddress, const std::string& AUser, bool APasses) {
    const TKVAuthThrottle::TVerdict verdict = small.Admit(AAddress, AUser, kSettings, Now);
    if (verdict.Admitted) small.Finish(AAddress, AUser, APasses, kSettings, Now);
    return verdict.Admitted;
  };
  const auto failuresAdmitted = [&](const std::string& AAddress, const std::string& AUser) {
    int admitted = 0;
    while (admitted < 20 && attempt(AAddress, AUser, false)) ++admitted;
    return admitted;
  };
  for (int i = 0; i < 40; ++i) EXPECT_EQ(failuresAdmitted("10.1.0." + std::to_string(i), "admin"), 3) << i;
  EXPECT_LE(small.Remembered(), kRemembered);
  for (int i = 0; i < 5; ++i) {
    const std::string guesser = "10.2.0." + std::to_string(i);
    EXPECT_EQ(failuresAdmitted(guesser, "other" + std::to_string(i)), 3) << "closed for the guessing address";
    EXPECT_FALSE(attempt(guesser, "admin", true)) << "for every name";
  }
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(attempt("10.3.0." + std::to_string(i), "admin", true)) << "never for an address that did not guess";
  EXPECT_LE(small.Remembered(), kRemembered);
}

TEST_F(KVAuthThrottleTest, NoLimitLetsEveryCheckRunAndRemembersNothing) {
  constexpr TKVAuthThrottle::TSettings off{0, 60};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Throttle.Admit("10.0.0.1", "admin", off, Now).Admitted);
    Throttle.Finish("10.0.0.1", "admin", false, off, Now);
  }
  EXPECT_EQ(Throttle.Remembered(), 0u);
}

}  // namespace
}  // namespace korvella::test
