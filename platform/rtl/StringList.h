// Lists of strings with attached objects: the abstract TStrings (text, name=value lines, delimited text, streams
// and files) and TStringList, the in-memory list with sorting, duplicates control, change events and optional
// ownership of the attached objects.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/UpdateBracket.h"

namespace korvella {

class TStream;

// Calls ALine with each line of AText as a string list's SetText splits it: at CR, LF or CR LF, without an empty
// line after a final line break.
template <class F>
void ForEachTextLine(std::string_view AText, F&& ALine) {
  std::size_t p = 0;
  while (p < AText.size()) {
    // A plain loop: the library's search for either of two characters costs a search per character.
    std::size_t end = p;
    while (end < AText.size() && AText[end] != '\r' && AText[end] != '\n') ++end;
    if (end == AText.size()) {
      ALine(AText.substr(p));
      return;
    }
    ALine(AText.substr(p, end - p));
    p = end + 1;
    if (AText[end] == '\r' && p < AText.size() && AText[p] == '\n') ++p;
  }
}

class TStrings : public TPersistent {
 public:
  KV_CLASS(TStrings, TPersistent)
  // Forward iteration over the strings, so that `for (const std::string& S : List)` works.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;

    const_iterator() = default;
    const_iterator(const TStrings* List, int Index) : FList(List), FIndex(Index) {}
    std::string operator*() const { return FList->Get(FIndex); }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator Old = *this;
      ++FIndex;
      return Old;
    }
    bool operator==(const const_iterator& Other) const { return FIndex == Other.FIndex; }

   private:
    const TStrings* FList = nullptr;
    int FIndex = 0;
  };

  ~TStrings() override = default;

  // --- the primitives every list provides -------------------------------------------------------------------
  virtual int GetCount() const = 0;
  virtual std::string Get(int Index) const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual void Put(int Index, const std::string& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);

  int Count() const { return GetCount(); }
  std::string operator[](int Index) const { return Get(Index); }
  std::string Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }

  // --- adding and finding ------------------------------------------------------------------------------------
  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  void Append(const std::string& S) { Add(S); }
  virtual void AddStrings(const TStrings& Strings);

  virtual int IndexOf(std::string_view S) const;
  int IndexOfName(std::string_view Name) const;
  int IndexOfObject(const TObject* AObject) const;

  // --- name=value lines --------------------------------------------------------------------------------------
  // The text before the first NameValueSeparator; "" for a line without one.
  std::string Names(int Index) const;
  // The text after the first NameValueSeparator; "" for a line without one.
  std::string ValueFromIndex(int Index) const;
  // The value of the first line named Name; "" when there is none.
  std::string Values(std::string_view Name) const;
  // A non-empty Value replaces the first line named Name in place or appends one; "" deletes that line.
  void SetValue(std::string_view Name, std::string_view Value);

  // --- whole-list text ---------------------------------------------------------------------------------------
  // Every line followed by CR LF.
  std::string Text() const;
  // Splits on CR, LF or CR LF; a final line break adds no empty line.
  virtual void SetText(std::string_view Value);
  // Lines joined by Delimiter; an item holding a blank, a control character, the delimiter or the quote
  // character is quoted (and so is an empty item).
  std::string DelimitedText() const;
  // Parses quoted items (a doubled quote is one quote character) and, unless StrictDelimiter, also splits on
  // blanks and control characters.
  void SetDelimitedText(std::string_view Value);
  // DelimitedText with "," and the double quote, whatever Delimiter and QuoteChar are.
  std::string CommaText() const;
  void SetCommaText(std::string_view Value);

  // --- copying and comparing ---------------------------------------------------------------------------------
  // From another TStrings: its strings and objects replace ours. Other sources go through TPersistent.
  void Assign(const TPersistent* Source) override;
  // Same count and the same strings, compared exactly.
  bool Equals(const TStrings& Strings) const;

  // --- streams and files (UTF-8; a UTF-8 byte-order mark is skipped on load and never written) -------------
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  // --- change batching ---------------------------------------------------------------------------------------
  // Nested; the outermost BeginUpdate announces a change and the outermost EndUpdate reports one.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // Runs Body between BeginUpdate and EndUpdate; the update also ends when Body throws.
  template <class F>
  void WithUpdate(F&& Body) {
    RunInUpdate(*this, std::forward<F>(Body));
  }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, GetCount()); }

  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  bool StrictDelimiter = false;

 protected:
  TStrings() = default;

  // Compares two strings the way this list matches them (the base ignores ASCII case).
  virtual int CompareStrings(std::string_view S1, std::string_view S2) const;
  // The string at Index as the list stores it, so that searches and joins read it without a copy; null when the
  // list keeps no string it could point at (the base). A descendant that overrides Get overrides this as well.
  virtual const std::string* StoredString(int Index) const;
  // Called with true by the outermost BeginUpdate and with false by the outermost EndUpdate.
  virtual void SetUpdateState(bool Updating);
  // Raises EStringListError with the message formatted with Data.
  [[noreturn]] static void Error(std::string_view Msg, int Data);
  [[noreturn]] static void IndexError(int Index);

 private:
  // The string at Index: the stored one when there is one, otherwise Get's copy kept in AScratch.
  std::string_view StringAt(int Index, std::string& AScratch) const;
  std::string DelimitedTextWith(char Delim, char Quote) const;
  void SetDelimitedTextWith(std::string_view Value, char Delim, char Quote);

  int FUpdateCount = 0;
};

class TStringList;

enum TDuplicates { dupIgnore, dupAccept, dupError };
// <0, 0 or >0 for the items at Index1 and Index2 of List.
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

class TStringList : public TStrings {
 public:
  KV_CLASS(TStringList, TStrings)
  TStringList() = default;
  explicit TStringList(bool AOwnsObjects) : OwnsObjects(AOwnsObjects) {}
  // Frees the attached objects when OwnsObjects; fires no events.
  ~TStringList() override;

  int GetCount() const override { return static_cast<int>(FList.size()); }
  std::string Get(int Index) const override;
  // The stored string at Index without a copy, for readers that walk the list often (EStringListError outside
  // the list). It reads this list's own storage: valid until the list changes.
  const std::string& StringRef(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<std::size_t>(Index)].FString;
  }
  TObject* GetObject(int Index) const override;
  // Raises EStringListError "Operation not allowed on sorted list" on a sorted list.
  void Put(int Index, const std::string& S) override;
  // Replaces the attached object; the one it replaces is not freed, even when OwnsObjects.
  void PutObject(int Index, TObject* AObject) override;

  // On a sorted list: inserted in order; an existing string is kept (dupIgnore, returning its index), raises
  // EStringListError "String list does not allow duplicates" (dupError) or is added before its equals.
  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* AObject) override;
  // Appends ALines (left empty) as new last lines, as one change: for a reader that decodes many lines at once. A
  // plain unsorted list takes their storage over; a sorted list or a descendant adds them one by one through Add.
  void AppendLines(std::vector<std::string>& ALines);
  // As the base's: Clear, then Add for every line.
  void SetText(std::string_view Value) override;
  // As the base's: the strings and objects of Source replace ours.
  void Assign(const TPersistent* Source) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  // Checks both indices before it changes anything and keeps an owned object alive while it moves.
  void Move(int CurIndex, int NewIndex) override;
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* AObject) override;
  int IndexOf(std::string_view S) const override;

  // Binary search of a sorted list: true when S is present; Index is then its first position, otherwise the
  // position where S belongs.
  bool Find(std::string_view S, int& Index) const;
  virtual void Sort();
  // Orders an unsorted list with Compare (stable: equal items keep their order).
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  TDuplicates Duplicates = dupIgnore;
  // When set, Delete, Clear and the destructor free (through Free) the attached objects, which must then have
  // been made on the heap.
  bool OwnsObjects = false;
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changed();
  virtual void Changing();
  // Every insertion of a line goes through here, so that descendants can react. The line is taken over.
  virtual void InsertItem(int Index, std::string S, TObject* AObject);
  // Room for ACount lines at once, for a descendant that knows how many lines it usually holds.
  void ReserveItems(std::size_t ACount) { FList.reserve(ACount); }
  void SetUpdateState(bool Updating) override;
  int CompareStrings(std::string_view S1, std::string_view S2) const override;
  const std::string* StoredString(int Index) const override { return &StringRef(Index); }

 private:
  struct TStringItem {
    std::string FString;
    TObject* FObject = nullptr;
  };

  // Against the storage's own size rather than the virtual count: every accessor passes here.
  void CheckIndex(int Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= FList.size()) IndexError(Index);
  }
  void CheckNotSorted() const;
  void SortItems(const TStringListSortCompare& Compare);
  void FreeOwnedObjects() noexcept;

  std::vector<TStringItem> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
};

}  // namespace korvella
