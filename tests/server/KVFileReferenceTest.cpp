// The file reference: its two exclusive settings, its change notification, and the resolution of a file name into
// a URL path below the content or files folder and into a server path below the files folder, attacks included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KVServerControllerTestSupport.h"
#include "Lib/core/KVFileReference.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

TEST(FileReferenceTest, FilenameAndURLClearEachOtherAndEveryChangeIsAnnounced) {
  TKVFileReference ref("site.css", "");
  int changes = 0;
  ref.OnChange = [&](TKVFileReference* r) {
    EXPECT_EQ(r, &ref);
    ++changes;
  };
  ref.SetURL("  http://cdn.example/site.css  ");
  EXPECT_EQ(ref.URL(), "http://cdn.example/site.css");
  EXPECT_EQ(ref.Filename(), "");
  ref.SetFilename("css/site.css");
  EXPECT_EQ(ref.URL(), "");
  EXPECT_EQ(ref.Filename(), "css/site.css");
  ref.SetURL("");  // an empty value clears nothing else
  EXPECT_EQ(ref.Filename(), "css/site.css");
  EXPECT_FALSE(ref.Empty());
  ref.SetFilename("");
  EXPECT_TRUE(ref.Empty());
  EXPECT_EQ(changes, 4);
}

TEST(FileReferenceTest, AssignCopiesBothSettingsAndAnnouncesTheChangeOnTheTarget) {
  const TKVFileReference source("img\\logo.png", "");
  TKVFileReference target("", "http://old");
  int changes = 0;
  target.OnChange = [&](TKVFileReference*) { ++changes; };
  target.Assign(&source);
  EXPECT_EQ(target.Filename(), "img\\logo.png");  // no controller: names stay as written
  EXPECT_EQ(target.URL(), "");
  EXPECT_EQ(changes, 1);
}

TEST(FileReferenceTest, WithoutAFileNameTheLocationIsTheURLAndThereIsNoServerPath) {
  const TKVFileReference ref("", "http://cdn.example/a.css");
  EXPECT_EQ(ref.Location(), "http://cdn.example/a.css");
  EXPECT_EQ(TKVFileReference().QualifiedPath(), "");
  EXPECT_EQ(ref.QualifiedPath(), "");
}

class FileReferenceResolutionTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    Controller = Make<TPlainController>();
    Content = Controller->ContentPath();
    Files = Controller->FilesDir();
    WriteWholeFile(Content + "css/site.css", "body{}");
    WriteWholeFile(Content + "deep/er/page.css", "x");
    WriteWholeFile(Files + "docs/manual.pdf", "%PDF");
    WriteWholeFile(Root + "secret.txt", "secret");
  }
  void TearDown() override {
    Controller.reset();
    ControllerFixture::TearDown();
  }
  TOwned<TPlainController> Controller;
  std::string Content;
  std::string Files;
};

TEST_F(FileReferenceResolutionTest, LocationIsThePathBelowTheFolderTheFileIsIn) {
  struct TCase {
    std::string Filename;
    std::string Expected;
  };
  const std::vector<TCase> cases{
      {"css/site.css", "css/site.css"},                       // relative: as given
      {"css\\site.css", "css/site.css"},                      // written on another system
      {"missing/x.css", "missing/x.css"},                     // relative and nowhere: still as given
      {Content + "css/site.css", "css/site.css"},             // inside the content folder
      {"/elsewhere/deep/er/page.css", "deep/er/page.css"},    // the shortest tail found in the content folder
      {"/other/site/docs/manual.pdf", "docs/manual.pdf"},     // found in the files folder instead
      {Files + "docs/manual.pdf", "docs/manual.pdf"},
      {"/nowhere/at/all.css", ""},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Filename);
    EXPECT_EQ(TKVFileReference(tc.Filename, "").Location(), tc.Expected);
  }
}

TEST_F(FileReferenceResolutionTest, NamesThatClimbOutOfTheirFolderResolveToNothing) {
  fs::create_directory_symlink(Root, Content + "link");
  const std::vector<std::string> attacks{
      "../secret.txt",
      "css/../../secret.txt",
      Content + "../secret.txt",
      Content + "link/secret.txt",
      "/etc/passwd",
  };
  for (const std::string& name : attacks) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TKVFileReference(name, "").Location(), "");
  }
}

TEST_F(FileReferenceResolutionTest, TheServerPathIsBelowTheFilesFolder) {
  struct TCase {
    std::string Filename;
    std::string Expected;
  };
  const std::vector<TCase> cases{
      {"Files/docs/manual.pdf", Files + "docs/manual.pdf"},
      {"C:\\App\\FILES\\docs\\manual.pdf", Files + "docs/manual.pdf"},  // any case, other system's separators
      {"pictures/photo.png", Files + "photo.png"},                      // otherwise the last part
      {"files/../../secret.txt", ""},
      {"files/../secret.txt", ""},
      {"files/", ""},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Filename);
    EXPECT_EQ(TKVFileReference(tc.Filename, "").QualifiedPath(), tc.Expected);
  }
}

TEST_F(FileReferenceResolutionTest, AtRunTimeTheNameIsGivenWithThisSystemsSeparators) {
  TKVFileReference ref("img\\icons\\ok.png", "");
  EXPECT_EQ(ref.Filename(), "img/icons/ok.png");
  TKVFileReference copy;
  copy.Assign(&ref);
  EXPECT_EQ(copy.Filename(), "img/icons/ok.png");
}

}  // namespace
}  // namespace korvella::test
