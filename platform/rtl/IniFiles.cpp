// INI files: parsing and writing of the "[Section]" / "Name=Value" text, the typed readers and writers, and the
// write-through file form built on the in-memory one.
#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr char kSeparator = '=';
constexpr char kComment = ';';
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr const char* kLineBreakError = "INI file entries cannot hold line breaks";
constexpr const char* kKeyError = "INI file key \"%s\" cannot hold \"=\"";
constexpr const char* kWriteError = "Unable to write to %s";

// Both "\r" and "\n" count, so a lone carriage return is rejected too.
bool HasLineBreak(std::string_view S) { return S.find_first_of("\r\n") != std::string_view::npos; }

// A value enclosed in one matching pair of double or single quotes loses them.
std::string Unquote(std::string Value) {
  // The size check keeps a lone quote character as it is. For example, 'x' gives x and "" gives an
  // empty value, while "a' is kept whole because its ends differ.
  if (Value.size() >= 2 && Value.front() == Value.back() && (Value.front() == '"' || Value.front() == '\''))
    return Value.substr(1, Value.size() - 2);
  return Value;
}

bool FileExists(const std::string& FileName) {
  // With the error_code overload, exists reports false instead of throwing when the path cannot be
  // examined. A file name that cannot be checked therefore loads as an empty file.
  std::error_code error;
  return !FileName.empty() && std::filesystem::exists(FileName, error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TCustomIniFile

void TCustomIniFile::CheckEntry(std::string_view Section, std::string_view Ident, std::string_view Value) {
  // Called before anything is changed, so a rejected entry leaves the contents and the file
  // untouched. A line break in a value would start a new line when the file is written, and that
  // line would be parsed as a separate entry.
  if (HasLineBreak(Section) || HasLineBreak(Ident) || HasLineBreak(Value)) throw EIniFileException(kLineBreakError);
  // The file is split at the first "=", so a key "a=b" with value "c" would read back as key "a"
  // with value "b=c".
  if (Ident.find(kSeparator) != std::string_view::npos) throw EIniFileException(Format(kKeyError, Ident));
}

int TCustomIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int Default) const {
  // A missing key reads as an empty string here, and the header promises Default for that case.
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  // Default passes through ReadInteger as 1 or 0, so a missing or non-integer value gives Default
  // back unchanged.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) const {
  double value = Default;
  return TryStrToFloat(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TCustomIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  TStringList keys;
  ReadSection(Section, keys);
  // Asks for every key name of the section and looks Ident up among them; each call builds a fresh
  // list.
  return keys.IndexOf(Ident) >= 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const std::string& AFileName) : TCustomIniFile(AFileName) { LoadValues(); }

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
  if (!FileExists(FFileName)) {
    Clear();
    return;
  }
  TStringList lines;
  lines.LoadFromFile(FFileName);
  // The text is parsed by SetStrings, so reading a file and setting the same lines give the same
  // contents.
  SetStrings(lines);
}

void TMemIniFile::Clear() { FSections.clear(); }

TStringList* TMemIniFile::FindSection(std::string_view Section) const {
  // This is a linear search over sections, matched without regard to case.
  const auto it = std::find_if(FSections.begin(), FSections.end(),
                               [&](const std::unique_ptr<TSection>& S) { return SameText(S->Name, Section); });
  return it == FSections.end() ? nullptr : &(*it)->Lines;
}

TStringList& TMemIniFile::AddSection(std::string_view Section) {
  // A header that repeats, in any case, returns the earlier section. Its lines then continue that
  // section, and the first spelling of the name is kept.
  if (TStringList* existing = FindSection(Section)) return *existing;
  FSections.push_back(std::make_unique<TSection>());
  FSections.back()->Name = Section;
  return FSections.back()->Lines;
}

void TMemIniFile::SetStrings(const TStrings& List) {
  Clear();
  TStringList* section = nullptr;
  for (const std::string& raw : List) {
    // Every line is trimmed first, so indented headers, keys and comments are recognised.
    const std::string line = Trim(raw);
    // Blank lines and ";" comments are not stored, so UpdateFile does not write them back.
    if (line.empty() || line.front() == kComment) continue;
    // The line must be at least "[]". The name between the brackets is trimmed, so "[ Main ]"
    // opens section "Main".
    if (line.front() == kSectionOpen && line.back() == kSectionClose && line.size() >= 2) {
      section = &AddSection(Trim(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    if (section == nullptr) continue;  // nothing belongs to a section yet
    const std::size_t sep = line.find(kSeparator);
    if (sep == std::string::npos) {
      // A line without "=" is kept verbatim. ReadSection skips it, but it is written back.
      section->Add(line);
      continue;
    }
    const std::string_view view = line;
    // Both sides are trimmed before the quotes are stripped. For example, "  Key = 'a b' " is
    // stored as "Key=a b".
    section->Add(Trim(view.substr(0, sep)) + kSeparator + Unquote(Trim(view.substr(sep + 1))));
  }
}

void TMemIniFile::GetStrings(TStrings& List) const {
  // All Adds happen inside one update of List, and List is cleared first.
  List.WithUpdate([&] {
    List.Clear();
    for (const std::unique_ptr<TSection>& section : FSections) {
      List.Add(kSectionOpen + section->Name + kSectionClose);
      for (const std::string& line : section->Lines) List.Add(line);
      // This blank line after each section is the only blank line written.
      List.Add("");
    }
  });
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) const {
  const TStringList* section = FindSection(Section);
  if (section == nullptr) return std::string(Default);
  const int index = section->IndexOfName(Ident);
  // The first line whose name matches is used, so a later duplicate key is never read.
  return index < 0 ? std::string(Default) : section->ValueFromIndex(index);
}

void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  CheckEntry(Section, Ident, Value);
  // The section is created, at the end, when it does not exist yet.
  TStringList& section = AddSection(Section);
  std::string line(Ident);
  line += kSeparator;
  line += Value;
  // An existing key keeps its position, but its whole line is rebuilt from Ident and Value.
  const int index = section.IndexOfName(Ident);
  if (index < 0)
    section.Add(line);
  else
    section.Put(index, line);
}

void TMemIniFile::ReadSection(std::string_view Section, TStrings& Strings) const {
  const TStringList* section = FindSection(Section);
  // Strings is cleared even when the section is missing, so it never keeps earlier contents.
  Strings.WithUpdate([&] {
    Strings.Clear();
    if (section == nullptr) return;
    // A line without "=" names no key: it is kept in the file but read as nothing.
    for (int i = 0; i < section->Count(); ++i)
      if (section->Get(i).find(kSeparator) != std::string::npos) Strings.Add(section->Names(i));
  });
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
  Strings.WithUpdate([&] {
    Strings.Clear();
    for (const std::unique_ptr<TSection>& section : FSections) Strings.Add(section->Name);
  });
}

void TMemIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  const TStringList* section = FindSection(Section);
  Strings.WithUpdate([&] {
    Strings.Clear();
    // This copies every line of the section, including lines without "=".
    if (section != nullptr) Strings.AddStrings(*section);
  });
}

bool TMemIniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != nullptr; }

void TMemIniFile::EraseSection(std::string_view Section) {
  // Removes every section whose name matches ignoring case.
  std::erase_if(FSections, [&](const std::unique_ptr<TSection>& S) { return SameText(S->Name, Section); });
}

void TMemIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  TStringList* section = FindSection(Section);
  if (section == nullptr) return;
  const int index = section->IndexOfName(Ident);
  // Only the first line with this name is removed.
  if (index >= 0) section->Delete(index);
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  // The section header, stored lines and a blank separator of each section are rebuilt, and the
  // file is overwritten with them.
  GetStrings(lines);
  lines.SaveToFile(FFileName);
}

// ---------------------------------------------------------------------------------------------------------------
// TIniFile: every call works on a fresh in-memory copy of the file.

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  // A new TMemIniFile reads and parses the whole file on each call, so changes made by others are
  // seen.
  return TMemIniFile(FFileName).ReadString(Section, Ident, Default);
}

void TIniFile::Save(TMemIniFile& Ini) {
  try {
    Ini.UpdateFile();
  } catch (const EStreamError&) {
    // Only stream errors are translated, and the message names the file.
    throw EIniFileException(Format(kWriteError, FFileName));
  }
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  // The file is read, changed in memory and written whole. Comments and blank lines in it are not
  // written back.
  TMemIniFile ini(FFileName);
  ini.WriteString(Section, Ident, Value);
  Save(ini);
}

void TIniFile::ReadSection(std::string_view Section, TStrings& Strings) const {
  TMemIniFile(FFileName).ReadSection(Section, Strings);
}

void TIniFile::ReadSections(TStrings& Strings) const { TMemIniFile(FFileName).ReadSections(Strings); }

void TIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  TMemIniFile(FFileName).ReadSectionValues(Section, Strings);
}

bool TIniFile::SectionExists(std::string_view Section) const { return TMemIniFile(FFileName).SectionExists(Section); }

void TIniFile::EraseSection(std::string_view Section) {
  TMemIniFile ini(FFileName);
  // When there is nothing to erase, the method returns before Save, so the file is not rewritten.
  if (!ini.SectionExists(Section)) return;
  ini.EraseSection(Section);
  Save(ini);
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  TMemIniFile ini(FFileName);
  // When the key is missing, the file is left as it is and is not created.
  if (!ini.ValueExists(Section, Ident)) return;
  ini.DeleteKey(Section, Ident);
  Save(ini);
}

}  // namespace korvella
