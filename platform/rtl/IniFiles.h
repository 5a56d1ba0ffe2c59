// INI files: "[Section]" headers followed by "Name=Value" lines. TMemIniFile holds the whole file in memory
// and writes it back on UpdateFile; TIniFile reads the file on every call and writes every change through.
// Section and key names are matched ignoring ASCII case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TCustomIniFile : public TObject {
 public:
  KV_CLASS(TCustomIniFile, TObject)
  const std::string& FileName() const { return FFileName; }

  virtual std::string ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const = 0;
  // Raises EIniFileException when a name or the value holds a line break, or the key holds "=": such an entry
  // could not be read back as written (and could plant other entries in the file).
  virtual void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) = 0;

  // Decimal, "$hex" or "0xhex"; anything else (and a missing key) gives Default.
  int ReadInteger(std::string_view Section, std::string_view Ident, int Default) const;
  void WriteInteger(std::string_view Section, std::string_view Ident, int Value);
  // An integer value: "0" is false, any other is true; a missing or non-integer value gives Default.
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  // Writes "1" or "0".
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  // A missing key or a value that is not a number gives Default.
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default) const;

  // Fills Strings with the key names of Section, in file order.
  virtual void ReadSection(std::string_view Section, TStrings& Strings) const = 0;
  // Fills Strings with the section names, in file order.
  virtual void ReadSections(TStrings& Strings) const = 0;
  // Fills Strings with the "name=value" lines of Section, in file order.
  virtual void ReadSectionValues(std::string_view Section, TStrings& Strings) const = 0;
  // True when the file has a header for Section (even with no keys under it).
  virtual bool SectionExists(std::string_view Section) const = 0;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  virtual void EraseSection(std::string_view Section) = 0;
  virtual void DeleteKey(std::string_view Section, std::string_view Ident) = 0;
  virtual void UpdateFile() = 0;

 protected:
  explicit TCustomIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}
  static void CheckEntry(std::string_view Section, std::string_view Ident, std::string_view Value);

  std::string FFileName;
};

// The whole file in memory, read when the object is made (a missing file reads as empty). Blank lines, lines
// starting with ";" and lines before the first header are dropped; names and values are trimmed around "=", and
// a value enclosed in a matching pair of double or single quotes loses them. The first of duplicate keys wins;
// a repeated section header continues the earlier section.
class TMemIniFile : public TCustomIniFile {
 public:
  KV_CLASS(TMemIniFile, TCustomIniFile)
  explicit TMemIniFile(const std::string& AFileName);
  ~TMemIniFile() override;

  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const override;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) override;
  void ReadSection(std::string_view Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const override;
  bool SectionExists(std::string_view Section) const override;
  void EraseSection(std::string_view Section) override;
  void DeleteKey(std::string_view Section, std::string_view Ident) override;
  // Writes the contents to FileName: each section as its header, its lines and one empty line.
  void UpdateFile() override;

  void Clear();
  // Replaces the contents with the INI text held in List / gives the contents as INI lines.
  void SetStrings(const TStrings& List);
  void GetStrings(TStrings& List) const;

 private:
  struct TSection {
    std::string Name;
    TStringList Lines;
  };

  TStringList* FindSection(std::string_view Section) const;
  TStringList& AddSection(std::string_view Section);
  void LoadValues();

  std::vector<std::unique_ptr<TSection>> FSections;
};

// Reads the file on every call and writes every change to it at once; UpdateFile has nothing left to do.
// A failed write raises EIniFileException "Unable to write to <file name>".
class TIniFile : public TCustomIniFile {
 public:
  KV_CLASS(TIniFile, TCustomIniFile)
  explicit TIniFile(const std::string& AFileName) : TCustomIniFile(AFileName) {}

  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const override;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) override;
  void ReadSection(std::string_view Section, TStrings& Strings) const override;
  void ReadSections(TStrings& Strings) const override;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const override;
  bool SectionExists(std::string_view Section) const override;
  void EraseSection(std::string_view Section) override;
  void DeleteKey(std::string_view Section, std::string_view Ident) override;
  void UpdateFile() override {}

 private:
  void Save(TMemIniFile& Ini);
};

}  // namespace korvella
