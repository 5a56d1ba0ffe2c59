// Tests of the containment check, the file and folder helpers, listing, DeleteTree, temporary files and the
// process paths. Each test works in a fresh scratch folder with real files and symbolic links.
#include "platform/rtl/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Each test gets its own folder, made by mkdtemp under the system temp directory. TearDown removes
// the folder with everything in it, and the helpers take paths relative to it.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a writable
    // buffer ending in exactly those characters.
    std::string pattern = (fs::temp_directory_path() / "kvfstestXXXXXX").string();
    // A fatal failure in SetUp skips the test body, so no test runs with an empty Root.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Root = pattern;
  }
  void TearDown() override {
    // The error_code overload of remove_all keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(Root, ec);
  }

  // This is a plain join; an empty Relative yields Root followed by "/".
  std::string Path(const std::string& Relative) const { return Root + "/" + Relative; }
  // Missing parent folders are created first, so "a/b/c.txt" works in an empty Root. Binary mode
  // writes Content byte for byte.
  void MakeFile(const std::string& Relative, const std::string& Content = "x") const {
    fs::create_directories(fs::path(Path(Relative)).parent_path());
    std::ofstream(Path(Relative), std::ios::binary) << Content;
  }
  void MakeDir(const std::string& Relative) const { fs::create_directories(Path(Relative)); }
  // A symbolic link at Relative pointing at Target (taken as is: absolute, or relative to the link's folder).
  void MakeLink(const std::string& Relative, const std::string& Target) const {
    // symlink does not check that Target exists, which is how the dangling and self-referring
    // links are made.
    ASSERT_EQ(::symlink(Target.c_str(), Path(Relative).c_str()), 0) << Relative;
  }

  std::string Root;
};

// --- Containment --------------------------------------------------------------------------------------------------

class ContainmentTest : public FileSystemTest {
 protected:
  // www is the base. secret and the similarly named www2 sit beside it, and the links inside www
  // cover staying inside, leaving it, dangling and looping.
  void SetUp() override {
    FileSystemTest::SetUp();
    MakeFile("www/index.html");
    MakeFile("www/sub/page.html");
    MakeFile("secret/key.txt");
    MakeFile("www2/x");
    MakeLink("www/inlink", Path("www/sub"));
    MakeLink("www/uplink", "../www/sub");  // relative, leaves and re-enters the base: still inside
    MakeLink("www/outlink", Path("secret"));
    MakeLink("www/outfile", Path("secret/key.txt"));
    MakeLink("www/sibling", Path("www2"));
    // Relative ".." from www resolves to Root, so following it leaves the base.
    MakeLink("www/dotdot", "..");
    MakeLink("www/dangling", Path("nowhere/new.txt"));
    // Points at itself, so resolving it can never finish.
    MakeLink("www/loop", Path("www/loop"));
    // A link outside the base that points at the base, used as a linked base form.
    MakeLink("baselink", Path("www"));
    Base = Path("www");
  }
  std::string Base;
};

// Refused: empty or absolute paths, any "." or ".." component, a backslash, NUL, or a drive-like
// first component. Repeated and trailing slashes collapse and percent sequences stay encoded.
// After links are followed the target must still lie under the base, including names that do not
// exist yet.
TEST_F(ContainmentTest, AttackPathsAreRefusedAndOrdinaryNamesMapInside) {
  struct TCase {
    std::string Relative;
    bool Allowed;
    std::string Expected;  // relative to the base, when allowed
  };
  const std::vector<TCase> cases = {
      {"index.html", true, "index.html"},
      {"sub/page.html", true, "sub/page.html"},
      {"sub/new/deeper.txt", true, "sub/new/deeper.txt"},  // need not exist yet
      {"a//b", true, "a/b"},
      {"sub/", true, "sub"},
      {"...", true, "..."},
      {"a%00b", true, "a%00b"},        // nothing is decoded here
      {"%2e%2e/x", true, "%2e%2e/x"},
      {"ab:c", true, "ab:c"},
      {"sub/c:x", true, "sub/c:x"},    // only a first component can name a drive
      {"inlink/page.html", true, "inlink/page.html"},
      {"uplink/page.html", true, "uplink/page.html"},
      {"../x", false, ""},
      {"..", false, ""},
      {".", false, ""},
      {"a/../../x", false, ""},
      {"a/..", false, ""},
      {"a/./b", false, ""},
      {"./a", false, ""},
      {"/etc/passwd", false, ""},
      {"//etc/passwd", false, ""},
      {"a\\b", false, ""},
      {"..\\x", false, ""},
      {"a\0b"s, false, ""},
      {"index.html\0.png"s, false, ""},
      {"C:/x", false, ""},
      {"C:x", false, ""},
      {"c:", false, ""},
      {"outlink", false, ""},
      {"outlink/key.txt", false, ""},
      {"outlink/new.txt", false, ""},
      {"outfile", false, ""},
      {"sibling/x", false, ""},        // "/www2" starts like "/www" but is another folder
      {"dotdot/secret/key.txt", false, ""},
      {"dangling", false, ""},         // could be created later, outside
      {"dangling/x", false, ""},
      {"loop", false, ""},
      {"", false, ""},
      {"/", false, ""},
  };
  for (const TCase& c : cases) {
    // A sentinel value: a refused path must leave out unchanged, which the next check confirms.
    std::string out = "untouched";
    EXPECT_EQ(TryResolveContained(Base, c.Relative, out), c.Allowed) << "relative: " << c.Relative;
    // Allowed results are the base as passed plus the normalised relative part, not the link
    // target. So "inlink/page.html" maps to Base + "/inlink/page.html".
    EXPECT_EQ(out, c.Allowed ? Base + "/" + c.Expected : "untouched") << "relative: " << c.Relative;
  }
}

// Trailing slashes on the base are dropped. With AllowBase, an empty or slash-only relative part
// names the base itself. A linked or not-yet-existing base is kept as written, and the
// "www/outlink" row shows links in the base itself are accepted. An empty base or one holding NUL
// is refused.
TEST_F(ContainmentTest, BaseFormsTable) {
  struct TCase {
    std::string Base;
    std::string Relative;
    bool AllowBase;
    bool Allowed;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {Base + "/", "index.html", false, true, Base + "/index.html"},
      {Base + "//", "sub/page.html", false, true, Base + "/sub/page.html"},
      {Base, "", true, true, Base},
      {Base + "/", "", true, true, Base},
      {Base, "sub//", true, true, Base + "/sub"},
      {Base, "..", true, false, ""},
      {Path("baselink"), "index.html", false, true, Path("baselink") + "/index.html"},  // a linked base
      {Path("baselink"), "outlink/key.txt", false, false, ""},
      {Path("notyet"), "x.txt", false, true, Path("notyet") + "/x.txt"},  // a base still to be created
      {Path("www/outlink"), "key.txt", false, true, Path("www/outlink") + "/key.txt"},  // the base's own link
      {"/", "etc/passwd", false, true, "/etc/passwd"},
      {"", "index.html", false, false, ""},
      {"", "", true, false, ""},
      {Base + "\0x"s, "index.html", false, false, ""},
  };
  for (const TCase& c : cases) {
    std::string out;
    EXPECT_EQ(TryResolveContained(c.Base, c.Relative, out, c.AllowBase), c.Allowed)
        << "base: " << c.Base << " relative: " << c.Relative;
    if (c.Allowed) {
      EXPECT_EQ(out, c.Expected) << "base: " << c.Base << " relative: " << c.Relative;
    }
  }
}

// Changes the process's current folder, so the results are captured and the folder restored before
// any EXPECT runs.
TEST_F(ContainmentTest, RelativeBaseIsTakenFromTheCurrentFolder) {
  const std::string saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Root));
  std::string out;
  const bool inside = TryResolveContained("www", "index.html", out);
  const bool escaped = TryResolveContained("www", "outlink/key.txt", out);
  ASSERT_TRUE(SetCurrentDir(saved));
  EXPECT_TRUE(inside);
  // out still holds the first result because the refused second call leaves it unchanged. A
  // relative base also stays relative in the result.
  EXPECT_EQ(out, "www/index.html");
  EXPECT_FALSE(escaped);
}

// Gives the same path as TryResolveContained and raises EInOutError where that returns false.
// AllowBase defaults to false, so an empty relative part raises.
TEST_F(ContainmentTest, RaisingFormRaisesOnlyWhenRefused) {
  EXPECT_EQ(ResolveContained(Base, "sub/page.html"), Base + "/sub/page.html");
  EXPECT_EQ(ResolveContained(Base, "", true), Base);
  EXPECT_THROW(ResolveContained(Base, "../secret/key.txt"), EInOutError);
  EXPECT_THROW(ResolveContained(Base, ""), EInOutError);
}

// --- Files and folders --------------------------------------------------------------------------------------------

TEST_F(FileSystemTest, ExistenceAndSizeTable) {
  MakeFile("file.txt", "12345");
  MakeFile("empty.txt", "");
  MakeDir("folder");
  MakeLink("filelink", Path("file.txt"));
  MakeLink("folderlink", Path("folder"));
  MakeLink("dangling", Path("missing"));
  struct TCase {
    std::string Name;
    bool File;
    bool Folder;
    std::int64_t Size;
  };
  // Links are followed: a link to a file counts as that file with its size, a link to a folder as
  // a folder, and a dangling link as neither. FileSize gives -1 for folders and missing paths and
  // 0 for an empty file.
  const std::vector<TCase> cases = {
      {"file.txt", true, false, 5}, {"empty.txt", true, false, 0},   {"folder", false, true, -1},
      {"filelink", true, false, 5}, {"folderlink", false, true, -1}, {"dangling", false, false, -1},
      {"missing", false, false, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FileExists(Path(c.Name)), c.File) << c.Name;
    EXPECT_EQ(DirectoryExists(Path(c.Name)), c.Folder) << c.Name;
    EXPECT_EQ(FileSize(Path(c.Name)), c.Size) << c.Name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(DirectoryExists(""));
}

// Returns true when the folder already exists. Returns false when a plain file stands where a
// parent folder should be, or when the path is empty.
TEST_F(FileSystemTest, ForceDirectoriesCreatesEveryMissingParent) {
  EXPECT_TRUE(ForceDirectories(Path("a/b/c")));
  EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
  EXPECT_TRUE(ForceDirectories(Path("a/b/c/")));  // exists already
  MakeFile("plain");
  EXPECT_FALSE(ForceDirectories(Path("plain/sub")));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileSystemTest, DeleteRemoveAndRename) {
  MakeFile("a.txt", "a");
  MakeFile("b.txt", "b");
  MakeFile("full/x");
  MakeDir("empty");

  // RenameFile refuses to replace an existing target, and both files stay as they were.
  EXPECT_FALSE(RenameFile(Path("a.txt"), Path("b.txt"))) << "must not replace an existing file";
  EXPECT_EQ(FileSize(Path("b.txt")), 1);
  EXPECT_TRUE(FileExists(Path("a.txt")));
  EXPECT_TRUE(RenameFile(Path("a.txt"), Path("c.txt")));
  EXPECT_FALSE(FileExists(Path("a.txt")));
  EXPECT_TRUE(FileExists(Path("c.txt")));
  EXPECT_FALSE(RenameFile(Path("missing"), Path("d.txt")));

  // DeleteFile refuses a folder and returns false for a file already gone. RemoveDir refuses a
  // folder that still has entries.
  EXPECT_FALSE(DeleteFile(Path("empty")));
  EXPECT_TRUE(DeleteFile(Path("c.txt")));
  EXPECT_FALSE(DeleteFile(Path("c.txt")));
  EXPECT_FALSE(RemoveDir(Path("full")));
  EXPECT_TRUE(RemoveDir(Path("empty")));
  EXPECT_FALSE(DirectoryExists(Path("empty")));
}

TEST_F(FileSystemTest, ModificationTimeIsLocalTime) {
  MakeFile("dated.txt");
  // 2021-03-04 05:06:07.250 UTC
  const struct timespec times[2] = {{1614834367, 250000000}, {1614834367, 250000000}};
  // Flag 0 follows links; both access and modification time get the nanosecond value, and
  // 250000000 ns is the 250 ms in the expected value.
  ASSERT_EQ(::utimensat(AT_FDCWD, Path("dated.txt").c_str(), times, 0), 0);
  // FileAge and FileDateTime report local time, so the UTC value is converted the same way. This
  // keeps the check independent of the machine's time zone.
  const TDateTime expected = UTCToLocalTime(EncodeDateTime(2021, 3, 4, 5, 6, 7, 250));
  TDateTime age = 0;
  ASSERT_TRUE(FileAge(Path("dated.txt"), age));
  EXPECT_NEAR(age, expected, 1.0 / MSecsPerDay);
  EXPECT_NEAR(FileDateTime(Path("dated.txt")), expected, 1.0 / MSecsPerDay);
  // For a missing file FileAge returns false, while FileDateTime raises EOSError.
  EXPECT_FALSE(FileAge(Path("missing"), age));
  EXPECT_THROW(FileDateTime(Path("missing")), EOSError);
}

// --- Listing ------------------------------------------------------------------------------------------------------

TEST(FileMaskTest, WildcardTable) {
  struct TCase {
    std::string Name;
    std::string Mask;
    bool Matches;
  };
  // Matching is case-sensitive and must cover the whole name. "?" takes one whole UTF-8 character,
  // "*" matches any run including an empty one, "*.*" also matches names without a dot, and an
  // empty mask matches nothing.
  const std::vector<TCase> cases = {
      {"index.html", "*.html", true},
      {"index.html", "*.HTML", false},  // case-sensitive
      {"index.htm", "*.html", false},
      {".html", "*.html", true},
      {"a.html.bak", "*.html", false},
      {"README", "*.*", true},
      {"a.b", "*.*", true},
      {"README", "*", true},
      {"", "*", true},
      {"README", "", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {".txt", "?.txt", false},
      {"\xC3\xBC.txt", "?.txt", true},  // one character, two bytes
      {"\xC3\xBC.txt", "??.txt", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbc", "a*bc", true},
      {"abcbd", "a*bc", false},
      {"aaa", "a**a", true},
      {"#Tmplt.main.html", "#Tmplt.*.html", true},
      {"#Tmplt.html", "#Tmplt.*.html", false},
      {"x.cfg", "x.cfg", true},
      {"x.cfg", "x.cf", false},
      {"x.cf", "x.cfg", false},
      {"abc", "*?", true},
      {"", "?", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << "name: " << c.Name << " mask: " << c.Mask;
}

// Results are sorted by name and the listing does not recurse into sub. A link to a file is listed
// as a file, while a link to a folder and a dangling link appear under neither kind. An empty kind
// set, or a missing folder, gives an empty list rather than an error.
TEST_F(FileSystemTest, FindFilesListsMatchingEntriesWithoutEnteringLinkedFolders) {
  MakeFile("list/b.txt", "bb");
  MakeFile("list/a.txt", "a");
  MakeFile("list/c.log", "ccc");
  MakeFile("list/sub/inner.txt");
  MakeDir("list/sub.txt");
  MakeFile("outside/secret.txt");
  MakeLink("list/linked.txt", Path("list/c.log"));
  MakeLink("list/folderlink", Path("outside"));
  MakeLink("list/dangling.txt", Path("missing"));

  struct TCase {
    std::string Mask;
    TFindKinds Kinds;
    std::vector<std::string> Names;
  };
  const std::vector<TCase> cases = {
      {"*.txt", {fkFiles}, {"a.txt", "b.txt", "linked.txt"}},
      {"*.txt", {fkFolders}, {"sub.txt"}},
      {"*.txt", {fkFiles, fkFolders}, {"a.txt", "b.txt", "linked.txt", "sub.txt"}},
      {"*.*", {fkFiles, fkFolders}, {"a.txt", "b.txt", "c.log", "linked.txt", "sub", "sub.txt"}},
      {"*", {fkFolders}, {"sub", "sub.txt"}},
      {"?.log", {fkFiles}, {"c.log"}},
      {"*.TXT", {fkFiles}, {}},
      {"*", {}, {}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> names;
    for (const TFileEntry& e : FindFiles(Path("list"), c.Mask, c.Kinds)) names.push_back(e.Name);
    EXPECT_EQ(names, c.Names) << "mask: " << c.Mask;
  }
  EXPECT_TRUE(FindFiles(Path("missing"), "*", {fkFiles, fkFolders}).empty());
}

TEST_F(FileSystemTest, FindFilesReportsSizeTimeAndKind) {
  MakeFile("list/data.bin", "12345678");
  MakeDir("list/folder");
  MakeLink("list/link.bin", Path("list/data.bin"));
  // With mask "*" and both kinds, the three entries come back sorted by name.
  const std::vector<TFileEntry> entries = FindFiles(Path("list"), "*", {fkFiles, fkFolders});
  ASSERT_EQ(entries.size(), 3u);
  TDateTime age = 0;
  ASSERT_TRUE(FileAge(Path("list/data.bin"), age));
  EXPECT_EQ(entries[0].Name, "data.bin");
  EXPECT_EQ(entries[0].Size, 8);
  EXPECT_FALSE(entries[0].IsFolder);
  // The listed time must equal the FileAge value exactly.
  EXPECT_DOUBLE_EQ(entries[0].Time, age);
  EXPECT_EQ(entries[1].Name, "folder");
  EXPECT_TRUE(entries[1].IsFolder);
  // In a listing a folder's Size is 0, whereas FileSize gives -1 for a folder.
  EXPECT_EQ(entries[1].Size, 0);
  EXPECT_EQ(entries[2].Name, "link.bin");
  EXPECT_EQ(entries[2].Size, 8) << "a link to a file is listed as that file";
}

// --- DeleteTree ---------------------------------------------------------------------------------------------------

TEST_F(FileSystemTest, DeleteTreeRemovesLinksButNeverTheirTargets) {
  MakeFile("keep/precious.txt", "keep me");
  MakeFile("keep/folder/inner.txt", "keep me too");
  MakeFile("tree/a/b/c/deep.txt");
  MakeFile("tree/top.txt");
  MakeLink("tree/to-folder", Path("keep"));
  MakeLink("tree/a/to-file", Path("keep/precious.txt"));
  MakeLink("tree/a/b/dangling", Path("missing"));
  // "../../.." from tree/a/b/c points back at tree, so following links here would cycle.
  MakeLink("tree/a/b/c/up", "../../..");
  // Mode 0 on the file while its folders stay writable; removing an entry depends on the folder's
  // permissions, not the file's.
  ASSERT_EQ(::chmod(Path("tree/a/b/c/deep.txt").c_str(), 0), 0);  // a read-only file goes as well

  // Links are removed as entries and never descended into, so keep/ survives although the tree
  // links to it twice.
  EXPECT_TRUE(DeleteTree(Path("tree")));
  // symlink_status is used so that a leftover dangling link named tree would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
  EXPECT_TRUE(FileExists(Path("keep/precious.txt")));
  EXPECT_TRUE(FileExists(Path("keep/folder/inner.txt")));
}

TEST_F(FileSystemTest, DeleteTreeOfALinkRemovesOnlyTheLink) {
  MakeFile("target/file.txt");
  MakeLink("alias", Path("target"));
  // When the path itself is a link to a folder, only the link is removed.
  EXPECT_TRUE(DeleteTree(Path("alias")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("alias"))));
  EXPECT_TRUE(FileExists(Path("target/file.txt")));
}

TEST_F(FileSystemTest, DeleteTreeEdgeCases) {
  MakeFile("plain.txt");
  // A plain file is refused and left in place. A missing path counts as success and an empty path
  // fails; a trailing slash on a folder is accepted.
  EXPECT_FALSE(DeleteTree(Path("plain.txt")));
  EXPECT_TRUE(FileExists(Path("plain.txt")));
  EXPECT_TRUE(DeleteTree(Path("never-created")));
  EXPECT_FALSE(DeleteTree(""));
  MakeDir("emptyfolder");
  EXPECT_TRUE(DeleteTree(Path("emptyfolder/")));
  EXPECT_FALSE(DirectoryExists(Path("emptyfolder")));
}

// --- Temporary files ----------------------------------------------------------------------------------------------

TEST_F(FileSystemTest, TempFileNamesAreNewPrivateAndUnique) {
  // Each of 50 calls must return a new name under Root that starts with the prefix. The file must
  // already exist, empty, regular and with mode 0600, so the name is reserved when it is returned.
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::string name = MakeTempFileName(Root, "upl");
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(name.rfind(Root + "/upl", 0), 0u) << name;
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // A trailing slash on the folder is not doubled in the result.
  EXPECT_EQ(MakeTempFileName(Root + "/", "x").rfind(Root + "/x", 0), 0u) << "no doubled slash";
}

TEST_F(FileSystemTest, TempFileNameErrors) {
  // A prefix holding a path separator or NUL raises EArgumentException; a missing folder raises
  // EOSError.
  EXPECT_THROW(MakeTempFileName(Root, "../escape"), EArgumentException);
  EXPECT_THROW(MakeTempFileName(Root, "a\0b"s), EArgumentException);
  EXPECT_THROW(MakeTempFileName(Path("missing"), "x"), EOSError);
}

// TTempFile owns its file and deletes it on destruction. A move hands the name over and empties
// the source, and move assignment deletes the file the target held before.
TEST_F(FileSystemTest, TempFileOwnerDeletesItsFile) {
  std::string name;
  {
    TTempFile temp(Root, "raii");
    name = temp.FileName();
    EXPECT_TRUE(FileExists(name));
    TTempFile moved(std::move(temp));
    EXPECT_EQ(moved.FileName(), name);
    // Reads the moved-from object on purpose: its name must be empty so its destructor deletes
    // nothing.
    EXPECT_TRUE(temp.FileName().empty());
  }
  // The file is gone after the scope, deleted by moved's destructor.
  EXPECT_FALSE(FileExists(name));

  TTempFile first(Root, "a");
  TTempFile second(Root, "b");
  const std::string firstName = first.FileName();
  const std::string secondName = second.FileName();
  first = std::move(second);
  EXPECT_FALSE(FileExists(firstName)) << "the replaced file is deleted";
  EXPECT_TRUE(FileExists(secondName));
}

TEST(TempDirTest, FollowsTMPDIRWithATrailingSlash) {
  // The value is copied into savedValue before any change, since the pointer getenv returns may
  // not stay valid across setenv or unsetenv.
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  struct TCase {
    const char* Value;  // null: unset
    std::string Expected;
  };
  // An unset or empty TMPDIR falls back to /tmp/; any other value ends with exactly one slash.
  const std::vector<TCase> cases = {
      {nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/scratch/", "/scratch/"}};
  for (const TCase& c : cases) {
    if (c.Value == nullptr)
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", c.Value, 1);
    EXPECT_EQ(GetTempDir(), c.Expected);
  }
  // Restores the variable, unsetting it again if it was unset at the start.
  if (saved != nullptr)
    ::setenv("TMPDIR", savedValue.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// --- Process paths ------------------------------------------------------------------------------------------------

TEST_F(FileSystemTest, CurrentFolderChangesAndComesBack) {
  const std::string saved = GetCurrentDir();
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(SetCurrentDir(Root));
  const std::string now = GetCurrentDir();
  const bool failed = SetCurrentDir(Path("missing"));
  // The folder is restored before the EXPECTs, so a failed check does not leave the process in
  // Root.
  ASSERT_TRUE(SetCurrentDir(saved));
  // Compared with canonical(Root) because the reported folder has links resolved, which matters
  // when the temp directory lies behind a link.
  EXPECT_EQ(fs::path(now), fs::canonical(Root));
  EXPECT_FALSE(failed);
  EXPECT_EQ(GetCurrentDir(), saved);
}

// Defined in the test program itself, so its address must map back to the executable.
void FunctionInThisProgram() {}

TEST(ModuleFileTest, ExecutableAndLibraryNames) {
  const std::string exe = GetModuleFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  // program_invocation_short_name is the GNU C library's name of the running program without its
  // folders.
  EXPECT_EQ(fs::path(exe).filename(), program_invocation_short_name);
  EXPECT_TRUE(FileExists(exe));

  // Maps a code address to the file it was loaded from. A function here gives the executable,
  // getpid gives the C library's file, and a null address gives an empty string.
  EXPECT_EQ(GetLibraryFileName(reinterpret_cast<const void*>(&FunctionInThisProgram)), exe);
  const std::string libc = GetLibraryFileName(reinterpret_cast<const void*>(&::getpid));
  EXPECT_NE(libc, exe);
  EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
  EXPECT_TRUE(FileExists(libc));
  EXPECT_EQ(GetLibraryFileName(nullptr), "");
}

}  // namespace
}  // namespace korvella
