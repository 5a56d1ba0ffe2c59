// Shared fixture of the server controller and file reference tests: a private application folder and temporary
// folder, form resources registered from text, fake session-registry and session entry points, and restoration of
// every process-wide setting the tests touch.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVSystem.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Resources.h"

namespace korvella::test {

// A zone with summer time (central Europe's rule, written out so that no zone data is needed): its clocks go from
// 02:00 to 03:00 at 01:00 universal time on the last Sunday of March, and back from 03:00 to 02:00 at 01:00 on the
// last Sunday of October.
inline constexpr const char* kSummerTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// The zone of the process, set for as long as the holder lives (and the one before given back).
class TZoneForTest {
 public:
  explicit TZoneForTest(const char* AZone) {
    if (const char* saved = std::getenv("TZ")) FSaved = saved;
    ::setenv("TZ", AZone, 1);
    ::tzset();
  }
  ~TZoneForTest() {
    if (FSaved)
      ::setenv("TZ", FSaved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TZoneForTest(const TZoneForTest&) = delete;
  TZoneForTest& operator=(const TZoneForTest&) = delete;

 private:
  std::optional<std::string> FSaved;
};

inline constexpr std::string_view kControllerResourceModule = "h9controllers";

// Keeps the texts of the registered form resources alive and re-registers the module with all of them.
inline void RegisterFormResource(const std::string& AClassName, const std::string& AText) {
  static std::deque<std::pair<std::string, std::string>> texts;
  static std::vector<TResourceBlob> blobs;
  bool replaced = false;
  for (auto& entry : texts)
    if (entry.first == AClassName) {
      entry.second = AText;
      replaced = true;
    }
  if (!replaced) texts.emplace_back(AClassName, AText);
  blobs.clear();
  for (const auto& entry : texts) blobs.push_back(TResourceBlob{entry.first, entry.second});
  RegisterResourceModule(kControllerResourceModule, blobs);
}

// A resource naming only the root, plus the given property lines.
inline std::string ControllerResource(const std::string& AClassName, const std::string& ALines = {}) {
  return "object ServerController: " + AClassName + "\n" + ALines + "end\n";
}

inline std::string Quoted(const std::string& AText) { return "'" + AText + "'"; }

inline std::string ReadWholeFile(const std::string& AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName, std::ios::binary) << AText;
}

// Sets the modification time of a file to AMinutes minutes before now.
inline void AgeFile(const std::string& AFileName, int AMinutes) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const timeval stamp{now.tv_sec - static_cast<time_t>(AMinutes) * 60, 0};
  const timeval times[2] = {stamp, stamp};
  ASSERT_EQ(::utimes(AFileName.c_str(), times), 0);
}

// Stand-ins for sessions: the tests only compare their addresses.
inline TKVApplication* FakeSession(int AIndex) {
  static int sessions[8];
  return reinterpret_cast<TKVApplication*>(&sessions[AIndex]);
}

class ControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedAppPath = gsAppPath;
    FSavedAppName = gsAppName;
    FSavedTempPath = gsTempPath;
    FSavedAppType = GAppType;
    FSavedGetter = GGetWebApplicationThreadVar;
    FSavedServices = KVServerControllerServices();
    Root = MakeTempFolder();
    AppPath = Root + "app/";
    TempPath = Root + "tmp/";
    std::filesystem::create_directories(AppPath);
    std::filesystem::create_directories(TempPath);
    gsAppPath = AppPath;
    gsAppName = "h9test";
    gsTempPath = TempPath;
    AddFormResourceModule(kControllerResourceModule);
  }

  void TearDown() override {
    EXPECT_EQ(gServerController, nullptr) << "a test left a controller alive";
    EXPECT_EQ(gSC, nullptr);
    RemoveFormResourceModule(kControllerResourceModule);
    gsAppPath = FSavedAppPath;
    gsAppName = FSavedAppName;
    gsTempPath = FSavedTempPath;
    GAppType = FSavedAppType;
    GGetWebApplicationThreadVar = FSavedGetter;
    KVServerControllerServices() = FSavedServices;
    DeleteTree(Root);
  }

  static std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvh9-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern + "/";
  }

  // Creates a controller of class T from the resource text given for it.
  template <class T>
  TOwned<T> Make(const std::string& ALines = {}) {
    RegisterFormResource(T::StaticClass().Name, ControllerResource(T::StaticClass().Name, ALines));
    return TComponent::Create<T>();
  }

  // Installs a session getter answering ASession (which may be null).
  void InstallSession(TKVApplication* ASession, const std::string& AAppURLBase = {}) {
    GGetWebApplicationThreadVar = [ASession] { return ASession; };
    KVServerControllerServices().SessionAppURLBase = [AAppURLBase](TKVApplication*) { return AAppURLBase; };
  }

  std::string Root;
  std::string AppPath;
  std::string TempPath;

 private:
  std::string FSavedAppPath;
  std::string FSavedAppName;
  std::string FSavedTempPath;
  TKVAppType FSavedAppType = atStandAlone;
  TKVGetWebApplicationThreadVar FSavedGetter;
  TKVServerControllerServices FSavedServices;
};

// The plainest controller: no handlers, no overrides.
class TPlainController : public TKVServerControllerBase {
 public:
  KV_CLASS(TPlainController, TKVServerControllerBase)
};

}  // namespace korvella::test
