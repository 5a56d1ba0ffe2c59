// The user/password checkers: the list, the INI file and the event, against one table of credentials each (letter
// case, unknown users, empty passwords, missing files and sections, salted crypt hashes), and the password
// comparison they share.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Lib/addons/KVAutherEvent.h"
#include "Lib/addons/KVAutherINI.h"
#include "Lib/addons/KVAutherList.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVServerControllerBase.h"

namespace korvella::test {
namespace {

// "Secret" hashed with yescrypt and with SHA-512, as `mkpasswd -m yescrypt` and `openssl passwd -6` write them.
constexpr const char* kYescrypt = "$y$j9T$k2XAnEHBqQ1Ct2aMXFKNa/HAmA1$gv1D9NTnMJlpeosUYVgygz/yNdjfPH5G/b/CdxKWN39";
constexpr const char* kSha512 =
    "$6$saltsalt$6Pprjdxoz/Ao5ZzKPUJXBhUl2tHDsZUsNf4ZNBhnHbb8WontizCe2hW7V5/usowedaVJY.hGBvGwmEaz3AlOG1";

struct TCredentials {
  const char* User;
  const char* Password;
  bool Passes;
};

// The users every stored source holds: "alice" with the plain "Secret", "bob" and "carol" with the hashes of
// "Secret", "dave" with an empty password.
constexpr TCredentials kCases[] = {
    {"alice", "Secret", true},
    {"ALICE", "Secret", true},    // user names ignore case
    {"alice", "secret", false},   // passwords do not
    {"alice", "Secret ", false},
    {"alice", "Secre", false},
    {"alice", "", false},
    {"bob", "Secret", true},      // yescrypt
    {"bob", "secret", false},
    {"bob", kYescrypt, false},    // the hash itself is no password
    {"carol", "Secret", true},    // SHA-512
    {"carol", "Secret!", false},
    {"dave", "", false},          // an empty stored password never passes
    {"dave", "x", false},
    {"eve", "", false},           // unknown
    {"eve", "Secret", false},
    {"", "", false},
    {"", "Secret", false},
};

TEST(KVPasswordMatchesTest, PlainAndHashedPasswords) {
  const struct {
    const char* Stored;
    const char* Given;
    bool Matches;
  } cases[] = {
      {"Secret", "Secret", true},  {"Secret", "SECRET", false}, {"Secret", "Secret2", false},
      {"", "", false},             {kYescrypt, "Secret", true}, {kSha512, "Secret", true},
      {kSha512, "secret", false},  {"$unknown$x", "", false},   {"$", "$", false},
  };
  for (const auto& c : cases) EXPECT_EQ(KVPasswordMatches(c.Stored, c.Given), c.Matches) << c.Stored << " / " << c.Given;
}

TEST(KVAutherListTest, ChecksTheTable) {
  auto checker = TComponent::Create<TKVAutherList>();
  TStringList lines;
  lines.SetText(std::string("Alice=Secret\nbob=") + kYescrypt + "\ncarol=" + kSha512 + "\ndave=\n");
  checker->SetList(&lines);
  lines.Clear();  // the checker holds a copy
  EXPECT_EQ(checker->AutherPolicy, apRestrictAll);
  for (const auto& c : kCases) EXPECT_EQ(checker->Check(c.User, c.Password), c.Passes) << c.User << ":" << c.Password;
}

class KVAutherINITest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() / ("kvauther-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    SavedAppPath = gsAppPath;
    gsAppPath = Folder.string() + "/";
  }
  void TearDown() override {
    gsAppPath = SavedAppPath;
    std::filesystem::remove_all(Folder);
  }
  void WriteUsers(const std::string& AText) { std::ofstream(Folder / "#Auth.ini") << AText; }
  std::filesystem::path Folder;
  std::string SavedAppPath;
};

TEST_F(KVAutherINITest, ChecksTheTable) {
  WriteUsers(std::string("[alice]\nPassword=Secret\n[bob]\nPassword=") + kYescrypt + "\n[carol]\nPassword=" + kSha512 +
             "\n[dave]\nPassword=\n[frank]\nName=Frank\n");
  auto checker = TComponent::Create<TKVAutherINI>();
  for (const auto& c : kCases) EXPECT_EQ(checker->Check(c.User, c.Password), c.Passes) << c.User << ":" << c.Password;
  EXPECT_FALSE(checker->Check("frank", ""));  // a section without Password
}

TEST_F(KVAutherINITest, AMissingFileRefusesEveryone) {
  auto checker = TComponent::Create<TKVAutherINI>();
  EXPECT_FALSE(checker->Check("alice", "Secret"));
  EXPECT_FALSE(checker->Check("alice", ""));
}

TEST_F(KVAutherINITest, TheFileIsReadAtEveryCheck) {
  auto checker = TComponent::Create<TKVAutherINI>();
  WriteUsers("[alice]\nPassword=Old\n");
  EXPECT_TRUE(checker->Check("alice", "Old"));
  WriteUsers("[alice]\nPassword=New\n");
  EXPECT_FALSE(checker->Check("alice", "Old"));
  EXPECT_TRUE(checker->Check("alice", "New"));
}

TEST(KVAutherEventTest, TheEventDecidesAndWhatItRaisesReachesTheCaller) {
  auto checker = TComponent::Create<TKVAutherEvent>();
  EXPECT_FALSE(checker->Check("alice", "Secret"));  // no event: refused
  std::string seen;
  checker->OnCheck = [&seen](const std::string& AUser, const std::string& APass) {
    seen = AUser + ":" + APass;
    return AUser == "alice";
  };
  EXPECT_TRUE(checker->Check("alice", "pw"));
  EXPECT_EQ(seen, "alice:pw");
  EXPECT_FALSE(checker->Check("bob", "pw"));
  checker->OnCheck = [](const std::string&, const std::string&) -> bool { throw std::runtime_error("down"); };
  EXPECT_THROW(checker->Check("alice", "pw"), std::runtime_error);
}

}  // namespace
}  // namespace korvella::test
