// Tests of the embedded-resource registry and of the build step that embeds tests/platform/rtl/data/resources
// twice: as module "rtltest" (names are relative paths) and as module "rtltestflat" (names are file names).
#include "platform/rtl/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// These make the registration functions korvella_register_resources_rtltest and
// korvella_register_resources_rtltestflat available to the suite set-up below.
KV_DECLARE_RESOURCE_MODULE(rtltest);
KV_DECLARE_RESOURCE_MODULE(rtltestflat);

namespace korvella {
namespace {

// The folder the build embedded, next to this file (the build passes absolute source names).
std::filesystem::path FixtureFolder() { return std::filesystem::path(KORVELLA_SOURCE_DIR) / "tests" / "platform" / "rtl" / "data" / "resources"; }

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  // Reads a fixture file whole in binary mode; a missing file gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EmbeddedResourcesTest : public ::testing::Test {
 protected:
  // Both modules are registered once, before any test of the suite runs.
  static void SetUpTestSuite() {
    korvella_register_resources_rtltest();
    korvella_register_resources_rtltestflat();
  }
};

TEST_F(EmbeddedResourcesTest, EveryFileIsEmbeddedByteForByte) {
  struct TCase {
    std::string Module;
    std::string Name;
    std::string RelativePath;
  };
  // The flat module stores only file names, so "bytes.bin" is compared with gfx/bytes.bin on disk.
  const std::vector<TCase> cases = {
      {"rtltest", "empty.txt", "empty.txt"},
      {"rtltest", "gfx/bytes.bin", "gfx/bytes.bin"},
      {"rtltest", "hello.txt", "hello.txt"},
      {"rtltest", "js/KVMenu.JS", "js/KVMenu.JS"},
      {"rtltestflat", "bytes.bin", "gfx/bytes.bin"},
      {"rtltestflat", "KVMenu.JS", "js/KVMenu.JS"},
  };
  for (const TCase& c : cases) {
    const TResourceBlob* blob = FindResource(c.Module, c.Name);
    ASSERT_NE(blob, nullptr) << c.Module << " " << c.Name;
    EXPECT_EQ(blob->Name, c.Name);
    EXPECT_EQ(blob->Data, ReadFile(FixtureFolder() / c.RelativePath)) << c.Name;
  }
  // Every byte value, NUL included, survives the trip through the generated source.
  const TResourceBlob* bytes = FindResource("rtltest", "gfx/bytes.bin");
  ASSERT_NE(bytes, nullptr);
  // The fixture holds 512 bytes, each equal to its index modulo 256, so every value from 0 to 255
  // appears twice.
  ASSERT_EQ(bytes->Data.size(), 512u);
  for (std::size_t i = 0; i < bytes->Data.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(bytes->Data[i]), i % 256) << "byte " << i;
}

TEST_F(EmbeddedResourcesTest, NamesArePathsOrFileNamesAndSkipDotFiles) {
  // Both modules list names in the order of the relative paths, and the flat names keep that
  // order. The dot file ".hidden" is never listed.
  EXPECT_EQ(ResourceNames("rtltest"),
            (std::vector<std::string_view>{"empty.txt", "gfx/bytes.bin", "hello.txt", "js/KVMenu.JS"}));
  EXPECT_EQ(ResourceNames("rtltestflat"),
            (std::vector<std::string_view>{"empty.txt", "bytes.bin", "hello.txt", "KVMenu.JS"}));
  // An unknown module yields an empty list rather than an error.
  EXPECT_TRUE(ResourceNames("nosuchmodule").empty());
}

TEST_F(EmbeddedResourcesTest, LookupIgnoresCaseOfTheNameOnly) {
  struct TCase {
    std::string Module;
    std::string Name;
    const char* Found;  // the stored name, or null when nothing is found
  };
  // Names match without regard to case, but must be whole. No leading slash or trailing blank is
  // accepted, and a path is no name in the flat module. Module names must match exactly.
  const std::vector<TCase> cases = {
      {"rtltest", "JS/kvmenu.js", "js/KVMenu.JS"},
      {"rtltest", "HELLO.TXT", "hello.txt"},
      {"rtltest", "Gfx/Bytes.BIN", "gfx/bytes.bin"},
      {"rtltest", "KVMenu.JS", nullptr},    // paths are whole names
      {"rtltest", "/hello.txt", nullptr},
      {"rtltest", "hello.txt ", nullptr},
      {"rtltest", ".hidden", nullptr},
      {"rtltest", "", nullptr},
      {"RTLTEST", "hello.txt", nullptr},   // module names compare exactly
      {"rtltestflat", "kvmenu.js", "KVMenu.JS"},
      {"rtltestflat", "js/KVMenu.JS", nullptr},
  };
  for (const TCase& c : cases) {
    const TResourceBlob* blob = FindResource(c.Module, c.Name);
    if (c.Found == nullptr) {
      EXPECT_EQ(blob, nullptr) << c.Module << " " << c.Name;
    } else {
      ASSERT_NE(blob, nullptr) << c.Module << " " << c.Name;
      EXPECT_EQ(blob->Name, c.Found);
    }
  }
}

TEST(ResourceRegistryTest, RegisteringAgainReplacesAndFirstOfCaseTwinsWins) {
  // "a.txt" and "A.TXT" are twins when case is ignored. The lookup of "A.txt" must return the
  // first one, "one".
  static const TResourceBlob first[] = {{"a.txt", "one"}, {"A.TXT", "twin"}, {"b.txt", "two"}};
  static const TResourceBlob second[] = {{"c.txt", "three"}};
  RegisterResourceModule("replaced", first);
  ASSERT_NE(FindResource("replaced", "A.txt"), nullptr);
  EXPECT_EQ(FindResource("replaced", "A.txt")->Data, "one");
  // Registering the module again replaces its whole set, so "a.txt" is gone afterwards.
  RegisterResourceModule("replaced", second);
  EXPECT_EQ(FindResource("replaced", "a.txt"), nullptr);
  ASSERT_NE(FindResource("replaced", "C.TXT"), nullptr);
  EXPECT_EQ(ResourceNames("replaced"), std::vector<std::string_view>{"c.txt"});
  RegisterResourceModule("replaced", {});
  EXPECT_TRUE(ResourceNames("replaced").empty());
}

// The main thread looks up "steady" 200 times while another thread registers 200 new modules.
// Every lookup must succeed, and the last module registered is found once the thread ends.
TEST(ResourceRegistryTest, LookupsRunWhileModulesRegister) {
  static const TResourceBlob blobs[] = {{"x.js", "x"}};
  RegisterResourceModule("steady", blobs);
  std::thread registrar([] {
    for (int i = 0; i < 200; ++i) RegisterResourceModule("churn" + std::to_string(i), blobs);
  });
  for (int i = 0; i < 200; ++i) ASSERT_NE(FindResource("steady", "X.JS"), nullptr);
  registrar.join();
  EXPECT_NE(FindResource("churn199", "x.js"), nullptr);
}

}  // namespace
}  // namespace korvella
