// Tests of the INI files: parsing edge cases, typed readers, section operations, writing back, the write-through
// form, and refusal of entries that would not read back as written.
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvella {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Copies a string list into a std::vector, so gtest can compare the whole list at once and print
// every line when a check fails.
Lines ToLines(const TStrings& List) { return Lines(List.begin(), List.end()); }

// Each test gets a fresh temporary folder and a file name inside it, so tests that touch the disk
// never see one another's files. The file itself exists only once a test writes it.
class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kv-ini-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer with a unique suffix and creates the
    // folder, so pattern must be writable, which data() on a non-const string gives. If it fails,
    // the ASSERT ends SetUp.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    Name = (Dir / "test.ini").string();
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are restored before removal, so a folder whose rights a test changed
    // cannot stop remove_all. Both calls take an error_code, so cleanup never throws.
    fs::permissions(Dir, fs::perms::owner_all, ignored);
    fs::remove_all(Dir, ignored);
  }
  // Binary mode keeps the bytes as given, with "\r", "\n" and a byte order mark written
  // untranslated; the line break tests depend on that.
  void WriteFile(const std::string& Bytes) const { std::ofstream(Name, std::ios::binary) << Bytes; }
  std::string ReadFile() const {
    std::ifstream in(Name, std::ios::binary);
    // Reads the whole file byte for byte; a missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // An in-memory INI holding Text, without touching the disk.
  static void Load(TMemIniFile& Ini, const std::string& Text) {
    // The text is split into lines and handed to SetStrings, so the INI parses them the way it
    // parses a file's lines, without any disk access.
    TStringList lines;
    lines.SetText(Text);
    Ini.SetStrings(lines);
  }

  fs::path Dir;
  std::string Name;
};

// --- parsing --------------------------------------------------------------------------------------------------

TEST_F(IniFileTest, ParsingEdgeCases) {
  struct Case {
    std::string Text;
    std::string Section;
    std::string Key;
    // In every row, Section/Key is read with "<default>" as the default, so that value marks a key
    // that was not found.
    std::string Expected;  // "<default>" when the key must not be found
  };
  // Rows cover "\r\n" and lone "\r" breaks, blanks and tabs trimmed around names, values and
  // headers, and names matched without regard to case. The first of duplicate keys wins, and ";"
  // starts a comment only at the start of a line. Quotes are stripped only when one matching pair
  // encloses the whole trimmed value. A later header with the same name as an earlier one is
  // searched too: "[a]" supplies j to "A", while its k=3 stays behind the k=1 found first.
  const Case cases[] = {
      {"[S]\r\nk=v", "S", "k", "v"},
      {"[S]\n  k  =  v  ", "S", "k", "v"},
      {"[S]\n\tk\t=\tv\t", "S", "k", "v"},
      {"[s]\nKey=v", "S", "kEY", "v"},
      {"  [ S ]  \nk=v", "S", "k", "v"},
      {"[S]\rk=v", "S", "k", "v"},
      {"[S]\r\n\r\n   \nk=v", "S", "k", "v"},
      {"[S]\nk=", "S", "k", ""},
      {"[S]\nk=v=w", "S", "k", "v=w"},
      {"[S]\nk=first\nK=second", "S", "k", "first"},
      {"[S]\n;k=commented", "S", "k", "<default>"},
      {"[S]\n  ;k=commented", "S", "k", "<default>"},
      {"[S]\n#k=v", "S", "#k", "v"},  // only ";" starts a comment
      {"[S]\nk=v ; kept", "S", "k", "v ; kept"},
      {"k=v\n[S]", "S", "k", "<default>"},  // before the first header: dropped
      {"[S]\nk", "S", "k", "<default>"},    // a line without "=" is no key
      {"[S]\nk=\"quoted value\"", "S", "k", "quoted value"},
      {"[S]\nk='single'", "S", "k", "single"},
      {"[S]\nk=\"\"", "S", "k", ""},
      {"[S]\nk=\"", "S", "k", "\""},
      {"[S]\nk=\"half", "S", "k", "\"half"},
      {"[S]\nk=\"mixed'", "S", "k", "\"mixed'"},
      {"[S]\nk=a \"b\"", "S", "k", "a \"b\""},
      {"[S]\nk=  \" padded \"  ", "S", "k", " padded "},
      {"[]\nk=v", "", "k", "v"},
      {"[S\nk=v", "S", "k", "<default>"},  // not a header, and no section yet
      {"[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4", "A", "k", "1"},
      {"[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4", "A", "j", "4"},
      {"[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4", "B", "k", "2"},
      {"[S]\nk=v", "T", "k", "<default>"},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT, so the trace names the text and the section/key of the row that
    // fails.
    SCOPED_TRACE(testing::PrintToString(c.Text) + " " + c.Section + "/" + c.Key);
    // A new INI for each row, with an empty file name, so no row sees another's entries.
    TMemIniFile ini("");
    Load(ini, c.Text);
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected);
  }
}

TEST_F(IniFileTest, FileWithByteOrderMarkAndMixedLineBreaks) {
  // The UTF-8 byte order mark must not become part of the first header. "\r\n", "\n" and a final
  // lone "\r" must each end a line.
  WriteFile("\xEF\xBB\xBF[PORTS]\r\nPort=8888\nSSLPort=0\r");
  TMemIniFile ini(Name);
  EXPECT_EQ(ini.ReadInteger("PORTS", "Port", 0), 8888);
  // -1 as the default tells the stored 0 apart from a miss. The lower-case names still find the
  // upper-case ones.
  EXPECT_EQ(ini.ReadInteger("ports", "sslport", -1), 0);
  EXPECT_EQ(ini.FileName(), Name);
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  TMemIniFile ini(Name);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("S"));
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  // Reading a missing file leaves the disk untouched; it is not created.
  EXPECT_FALSE(fs::exists(Name));  // reading creates nothing
}

// --- typed readers --------------------------------------------------------------------------------------------

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexElseDefault) {
  struct Case {
    std::string Value;
    int Expected;
  };
  // "$1F" and "0x1F" are both hex for 31. Trailing junk, a fraction, an empty value and a number
  // beyond int range all give the default -99.
  const Case cases[] = {
      {"12", 12}, {"-5", -5}, {"+7", 7}, {"$1F", 31}, {"0x1F", 31}, {"0X1f", 31},
      {"abc", -99}, {"", -99}, {"12abc", -99}, {"1.5", -99}, {"99999999999", -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TMemIniFile ini("");
    Load(ini, "[S]\nk=" + c.Value);
    EXPECT_EQ(ini.ReadInteger("S", "k", -99), c.Expected);
  }
  TMemIniFile empty("");
  EXPECT_EQ(empty.ReadInteger("S", "missing", 42), 42);
}

TEST_F(IniFileTest, ReadBoolIsIntegerBased) {
  struct Case {
    std::string Value;
    bool IfDefaultFalse;
    bool IfDefaultTrue;
  };
  // Each value is read with both defaults. Where the two results differ, the text is no integer
  // and the default came back: "true" and "yes" count only as text. Any nonzero integer, 2
  // included, is true.
  const Case cases[] = {
      {"0", false, false}, {"1", true, true},   {"-1", true, true},     {"2", true, true},
      {"true", false, true}, {"yes", false, true}, {"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TMemIniFile ini("");
    Load(ini, "[S]\nk=" + c.Value);
    EXPECT_EQ(ini.ReadBool("S", "k", false), c.IfDefaultFalse);
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.IfDefaultTrue);
  }
}

TEST_F(IniFileTest, ReadFloatElseDefault) {
  TMemIniFile ini("");
  // The exponent form "-2E3" parses to -2000. The non-number "x" and the empty value fall back to
  // the default, just as a missing key does.
  Load(ini, "[S]\na=1.5\nb=-2E3\nc=x\nd=");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "a", 0), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "b", 0), -2000);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "c", 7.25), 7.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "d", 7.25), 7.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "missing", 7.25), 7.25);
}

TEST_F(IniFileTest, TypedWritersWriteTheirText) {
  TMemIniFile ini("");
  ini.WriteInteger("S", "i", -12);
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  TStringList values;
  ini.ReadSectionValues("S", values);
  // Booleans are written as 1 and 0. Keys appear in write order in the section that the first
  // write created.
  EXPECT_EQ(ToLines(values), (Lines{"i=-12", "t=1", "f=0"}));
}

// --- sections and keys ----------------------------------------------------------------------------------------

TEST_F(IniFileTest, SectionQueriesAndDeletions) {
  TMemIniFile ini("");
  // "loose line" has no "=". ReadSectionValues returns it as section content, but ReadSection and
  // ValueExists do not treat it as a key. "[Empty]" exists although it has no lines.
  Load(ini, "[One]\na=1\nloose line\nb=2\n[Empty]\n[Two]\nc=3");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(ToLines(list), (Lines{"One", "Empty", "Two"}));
  // The list still holds the section names here, so the exact result shows that ReadSection
  // replaces the contents rather than appending.
  ini.ReadSection("one", list);
  EXPECT_EQ(ToLines(list), (Lines{"a", "b"}));
  ini.ReadSectionValues("One", list);
  EXPECT_EQ(ToLines(list), (Lines{"a=1", "loose line", "b=2"}));
  // An absent section also empties the list it is given.
  ini.ReadSection("absent", list);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_TRUE(ini.SectionExists("EMPTY"));
  EXPECT_FALSE(ini.SectionExists("absent"));
  EXPECT_TRUE(ini.ValueExists("One", "B"));
  EXPECT_FALSE(ini.ValueExists("One", "loose line"));
  EXPECT_FALSE(ini.ValueExists("Two", "a"));

  // Section and key names are matched here without regard to case, as in the reads.
  ini.DeleteKey("one", "A");
  EXPECT_EQ(ini.ReadString("One", "a", "gone"), "gone");
  ini.DeleteKey("absent", "a");  // nothing to do, nothing raised
  ini.EraseSection("two");
  ini.ReadSections(list);
  EXPECT_EQ(ToLines(list), (Lines{"One", "Empty"}));
}

TEST_F(IniFileTest, WriteStringReplacesInPlaceOrAppends) {
  TMemIniFile ini("");
  Load(ini, "[S]\na=1\nb=2");
  ini.WriteString("s", "A", "10");
  ini.WriteString("S", "c", "");
  ini.WriteString("New", "k", "v");
  TStringList lines;
  ini.GetStrings(lines);
  // "A=10" replaces "a=1" in place, with the new spelling of the key. New keys go to the end of
  // their section. GetStrings ends each section with one empty line.
  EXPECT_EQ(ToLines(lines), (Lines{"[S]", "A=10", "b=2", "c=", "", "[New]", "k=v", ""}));
  EXPECT_EQ(ini.ReadString("S", "c", "d"), "");
}

// --- writing back ---------------------------------------------------------------------------------------------

TEST_F(IniFileTest, UpdateFileWritesSectionsAndReadsBackTheSame) {
  {
    // The block scope means the file is read back only after this object is gone.
    TMemIniFile ini(Name);
    ini.WriteString("Main", "Name", "value with blanks");
    ini.WriteInteger("Main", "Port", 8080);
    ini.WriteString("Other", "Path", "/srv/app/");
    ini.UpdateFile();
  }
  // The written form uses "\r\n" breaks and "key=value" with no blanks around "=". Values with
  // blanks are left unquoted, and an empty line follows each section.
  EXPECT_EQ(ReadFile(),
            "[Main]\r\nName=value with blanks\r\nPort=8080\r\n\r\n[Other]\r\nPath=/srv/app/\r\n\r\n");
  TMemIniFile back(Name);
  EXPECT_EQ(back.ReadString("MAIN", "name", ""), "value with blanks");
  EXPECT_EQ(back.ReadInteger("Main", "Port", 0), 8080);
  EXPECT_EQ(back.ReadString("Other", "Path", ""), "/srv/app/");
}

TEST_F(IniFileTest, UpdateFileDropsCommentsButKeepsLooseLines) {
  WriteFile("; header comment\r\n[S]\r\n; about k\r\n k = v \r\nloose\r\n");
  TMemIniFile ini(Name);
  ini.UpdateFile();
  // Comment lines are dropped and blanks around the key and value are trimmed, but the line
  // without "=" is kept.
  EXPECT_EQ(ReadFile(), "[S]\r\nk=v\r\nloose\r\n\r\n");
}

// --- entries that could not be read back ----------------------------------------------------------------------

TEST_F(IniFileTest, EntriesWithLineBreaksOrKeysWithEqualsAreRefused) {
  struct Case {
    std::string Section;
    std::string Key;
    std::string Value;
    std::string Message;
  };
  // Each row puts a line break into the value, the section or the key, or an "=" into the key. Any
  // of these would read back as other entries than the ones written, so each write must throw with
  // the row's message.
  const std::string breaks = "INI file entries cannot hold line breaks";
  const Case cases[] = {
      {"User", "Password", "x\r\n[Admin]\r\nPassword=y", breaks},
      {"User", "Password", "x\nAdmin=1", breaks},
      {"User", "Password", "x\r", breaks},
      {"bob]\r\n[admin", "Password", "x", breaks},
      {"User", "k\nAdmin", "1", breaks},
      {"User", "Admin=1;k", "x", "INI file key \"Admin=1;k\" cannot hold \"=\""},
  };
  // One INI serves every row, so the final content check shows that no refused write changed
  // anything.
  TMemIniFile ini(Name);
  Load(ini, "[User]\nPassword=old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Section + "/" + c.Key + "/" + c.Value);
    try {
      ini.WriteString(c.Section, c.Key, c.Value);
      // ADD_FAILURE rather than FAIL, so the loop still tries the remaining rows.
      ADD_FAILURE() << "expected EIniFileException";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
  }
  TStringList lines;
  ini.GetStrings(lines);
  EXPECT_EQ(ToLines(lines), (Lines{"[User]", "Password=old", ""}));
}

// --- the write-through form -----------------------------------------------------------------------------------

TEST_F(IniFileTest, IniFileWritesThroughAndReadsTheFileEveryTime) {
  // TIniFile writes each change to the file at once and rereads the file on every query.
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  ini.WriteString("S", "k", "v");
  // A separate in-memory load already sees the value, so WriteString itself wrote the file.
  EXPECT_EQ(TMemIniFile(Name).ReadString("S", "k", ""), "v");

  // After the file is rewritten outside the object, the next reads see the new content, so nothing
  // was cached.
  WriteFile("[S]\r\nk=changed outside\r\n[T]\r\nx=1\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "changed outside");
  EXPECT_TRUE(ini.SectionExists("t"));
  EXPECT_TRUE(ini.ValueExists("T", "X"));

  ini.DeleteKey("S", "k");
  ini.EraseSection("T");
  // Deleting the only key leaves the "[S]" header and its empty line. Erasing "T" removes it
  // entirely, and UpdateFile then changes nothing.
  EXPECT_EQ(ReadFile(), "[S]\r\n\r\n");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(), "[S]\r\n\r\n");
}

TEST_F(IniFileTest, IniFileChangesNothingWhenThereIsNothingToDelete) {
  TIniFile ini(Name);
  ini.DeleteKey("S", "k");
  ini.EraseSection("S");
  // Deleting from a missing file writes nothing and creates no file.
  EXPECT_FALSE(fs::exists(Name));
}

TEST_F(IniFileTest, IniFileReportsAFailedWrite) {
  // The parent folders do not exist, so the write must fail, and the message names the file.
  const std::string name = (Dir / "no" / "such" / "folder.ini").string();
  TIniFile ini(name);
  try {
    ini.WriteString("S", "k", "v");
    FAIL() << "expected EIniFileException";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message, "Unable to write to " + name);
  }
}

}  // namespace
}  // namespace korvella
