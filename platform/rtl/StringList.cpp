// TStrings' text, name=value and delimited-text machinery, and TStringList's storage, order and events.
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Format fills %d with the index passed to Error.
constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateString = "String list does not allow duplicates";
// Text ends every line, including the last, with this pair.
constexpr std::string_view kLineBreak = "\r\n";
// LoadFromStream drops this mark when the text begins with it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The first reservation of a list's storage.
constexpr std::size_t kInitialCapacity = 4;

// Every byte up to the space counts, control characters included; the cast keeps bytes of 0x80 and
// up from reading as negative and counting as blanks.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Stops when the position is past the last character.
void SkipBlanks(std::string_view S, std::size_t& P) {
  while (P < S.size() && IsBlankOrControl(S[P])) ++P;
}

// Reads a quoted item starting at S[P] (the opening quote): a doubled quote stands for one; an item without its
// closing quote runs to the end. P ends after the closing quote.
std::string ExtractQuoted(std::string_view S, std::size_t& P, char Quote) {
  // Example with quote ': from P=0 in 'a''b'c the item is a'b and P ends at 6, on the c.
  std::string item;
  ++P;
  while (P < S.size()) {
    if (S[P] != Quote) {
      item += S[P++];
      continue;
    }
    if (P + 1 < S.size() && S[P + 1] == Quote) {
      item += Quote;
      P += 2;
      continue;
    }
    ++P;
    break;
  }
  return item;
}

bool NeedsQuotes(std::string_view S, char Delim, char Quote) {
  // An empty line is quoted so that it stays an item when the text is split again.
  if (S.empty()) return true;
  return std::any_of(S.begin(), S.end(), [&](char C) { return IsBlankOrControl(C) || C == Delim || C == Quote; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TStrings: primitives with defaults

void TStrings::Error(std::string_view Msg, int Data) { throw EStringListError(Format(Msg, Data)); }

// Error always throws, so IndexError never returns.
void TStrings::IndexError(int Index) { Error(kListIndexError, Index); }

TObject* TStrings::GetObject(int) const { return nullptr; }

// The object is fetched before the delete and reinserted with the new string; WithUpdate groups
// the delete and the insert into one update.
void TStrings::Put(int Index, const std::string& S) {
  TObject* object = GetObject(Index);
  WithUpdate([&] {
    Delete(Index);
    InsertObject(Index, S, object);
  });
}

void TStrings::PutObject(int, TObject*) {}

// Default built on Insert and PutObject, which descendants supply.
void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::Exchange(int Index1, int Index2) {
  // Both lines and objects are copied before any Put, since the default Put deletes and inserts.
  const std::string s1 = Get(Index1);
  const std::string s2 = Get(Index2);
  TObject* o1 = GetObject(Index1);
  TObject* o2 = GetObject(Index2);
  WithUpdate([&] {
    Put(Index1, s2);
    Put(Index2, s1);
    PutObject(Index1, o2);
    PutObject(Index2, o1);
  });
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both checked first: a move that failed half-way would lose the line.
  if (NewIndex < 0 || NewIndex >= GetCount()) IndexError(NewIndex);
  const std::string s = Get(CurIndex);
  TObject* object = GetObject(CurIndex);
  WithUpdate([&] {
    Delete(CurIndex);
    InsertObject(NewIndex, s, object);
  });
}

int TStrings::Add(const std::string& S) {
  // Appends at the end and returns the index it went to.
  const int index = GetCount();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  const int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TStrings::AddStrings(const TStrings& Strings) {
  const int count = Strings.GetCount();  // fixed first: Strings may be this very list
  WithUpdate([&] {
    for (int i = 0; i < count; ++i) {
      // Another list's stored strings are added as they are; this list's own are copied first, as adding may
      // move them.
      const std::string* stored = &Strings != this ? Strings.StoredString(i) : nullptr;
      // Lines from this list itself are fetched by Get as copies.
      AddObject(stored != nullptr ? *stored : Strings.Get(i), Strings.GetObject(i));
    }
  });
}

// The default comparison ignores case.
int TStrings::CompareStrings(std::string_view S1, std::string_view S2) const { return CompareText(S1, S2); }

// Without stored strings, StringAt falls back to a copy from Get.
const std::string* TStrings::StoredString(int) const { return nullptr; }

// The view points into the list's storage or into AScratch; it holds only until AScratch is reused
// or the list changes.
std::string_view TStrings::StringAt(int Index, std::string& AScratch) const {
  if (const std::string* stored = StoredString(Index)) return *stored;
  AScratch = Get(Index);
  return AScratch;
}

int TStrings::IndexOf(std::string_view S) const {
  std::string scratch;
  const int count = GetCount();
  // First match under the list's own comparison, so a case-insensitive list finds "ABC" for "abc".
  for (int i = 0; i < count; ++i)
    if (CompareStrings(StringAt(i, scratch), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view Name) const {
  // A line's name is what comes before its first separator, so a name holding the separator names no line.
  if (Name.find(NameValueSeparator) != std::string_view::npos) return -1;
  // Both comparisons lists use find equal strings only among strings of one length: a line matches only when the
  // separator stands right after as many characters as Name has, which is read without searching the line.
  const std::size_t length = Name.size();
  std::string scratch;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    const std::string_view s = StringAt(i, scratch);
    // Example for Name "key" (length 3): "key=1" has the separator at 3 and is compared; "keys=1"
    // and "key" are skipped untouched.
    if (s.size() <= length || s[length] != NameValueSeparator) continue;
    const std::string_view name = s.substr(0, length);
    // The check confirms that the separator at position length is the line's first one, so the
    // prefix is truly its name.
    if (CompareStrings(name, Name) == 0 && name.find(NameValueSeparator) == std::string_view::npos) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// TStrings: name=value lines

std::string TStrings::Names(int Index) const {
  std::string scratch;
  const std::string_view s = StringAt(Index, scratch);
  // A line without a separator has an empty name; the value is all after the first separator:
  // "a=b=c" gives name a and value b=c.
  const std::size_t sep = s.find(NameValueSeparator);
  return sep == std::string_view::npos ? std::string() : std::string(s.substr(0, sep));
}

std::string TStrings::ValueFromIndex(int Index) const {
  std::string scratch;
  const std::string_view s = StringAt(Index, scratch);
  const std::size_t sep = s.find(NameValueSeparator);
  return sep == std::string_view::npos ? std::string() : std::string(s.substr(sep + 1));
}

std::string TStrings::Values(std::string_view Name) const {
  const int index = IndexOfName(Name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValue(std::string_view Name, std::string_view Value) {
  int index = IndexOfName(Name);
  // An empty value deletes the line instead of storing "Name=".
  if (Value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line(Name);
  line += NameValueSeparator;
  line += Value;
  // A new name is appended; an existing one keeps its index.
  if (index < 0)
    Add(line);
  else
    Put(index, line);
}

// ---------------------------------------------------------------------------------------------------------------
// TStrings: text

std::string TStrings::Text() const {
  std::string scratch;
  std::size_t size = 0;
  // A first pass sums the sizes so the result is allocated once: "a" and "bc" give 7 bytes,
  // "a\r\nbc\r\n".
  for (int i = 0; i < GetCount(); ++i) size += StringAt(i, scratch).size() + kLineBreak.size();
  std::string result;
  result.reserve(size);
  for (int i = 0; i < GetCount(); ++i) {
    result += StringAt(i, scratch);
    result += kLineBreak;
  }
  return result;
}

void TStrings::SetText(std::string_view Value) {
  WithUpdate([&] {
    Clear();
    ForEachTextLine(Value, [this](std::string_view ALine) { Add(std::string(ALine)); });
  });
}

std::string TStrings::DelimitedTextWith(char Delim, char Quote) const {
  std::string result;
  std::string scratch;
  for (int i = 0; i < GetCount(); ++i) {
    const std::string_view s = StringAt(i, scratch);
    if (i > 0) result += Delim;
    // Empty lines and lines with a blank, control byte, delimiter or quote go through
    // AnsiQuotedStr; others go as they are.
    if (NeedsQuotes(s, Delim, Quote))
      result += AnsiQuotedStr(s, Quote);
    else
      result += s;
  }
  return result;
}

void TStrings::SetDelimitedTextWith(std::string_view Value, char Delim, char Quote) {
  // Without StrictDelimiter, blanks split items too and are skipped around delimiters.
  const bool splitOnBlanks = !StrictDelimiter;
  WithUpdate([&] {
    Clear();
    std::size_t p = 0;
    if (splitOnBlanks) SkipBlanks(Value, p);
    while (p < Value.size()) {
      // Example with blanks splitting: a b,"c,d" gives a, b and c,d.
      if (Value[p] == Quote) {
        Add(ExtractQuoted(Value, p, Quote));
      } else {
        const std::size_t start = p;
        while (p < Value.size() && Value[p] != Delim && !(splitOnBlanks && IsBlankOrControl(Value[p]))) ++p;
        Add(std::string(Value.substr(start, p - start)));
      }
      if (splitOnBlanks) SkipBlanks(Value, p);
      if (p < Value.size() && Value[p] == Delim) {
        ++p;
        // "a," gives a and an empty item; with blanks splitting, "a, " gives only a, as p is not
        // yet at the end.
        if (p == Value.size()) Add(std::string());  // a trailing delimiter ends with an empty item
        if (splitOnBlanks) SkipBlanks(Value, p);
      }
    }
  });
}

std::string TStrings::DelimitedText() const { return DelimitedTextWith(Delimiter, QuoteChar); }

void TStrings::SetDelimitedText(std::string_view Value) { SetDelimitedTextWith(Value, Delimiter, QuoteChar); }

std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"'); }

void TStrings::SetCommaText(std::string_view Value) { SetDelimitedTextWith(Value, ',', '"'); }

// ---------------------------------------------------------------------------------------------------------------
// TStrings: copying, comparing, streams, update state

void TStrings::Assign(const TPersistent* Source) {
  // A source that is not a TStrings goes to TPersistent::Assign.
  const auto* strings = Source != nullptr && Source->Is<TStrings>() ? static_cast<const TStrings*>(Source) : nullptr;
  if (strings == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning a list to itself does nothing; going on, Clear would empty the source before it was
  // copied.
  if (strings == this) return;
  WithUpdate([&] {
    Clear();
    AddStrings(*strings);
  });
}

bool TStrings::Equals(const TStrings& Strings) const {
  if (GetCount() != Strings.GetCount()) return false;
  std::string mine;
  std::string theirs;
  for (int i = 0; i < GetCount(); ++i)
    if (StringAt(i, mine) != Strings.StringAt(i, theirs)) return false;
  return true;
}

void TStrings::LoadFromStream(TStream& Stream) {
  // Reads from the stream's current position to its end, not from its start.
  std::string text = Stream.ReadBytesAsString(Stream.Size() - Stream.Position());
  const std::string_view view = text;
  // The mark is only removed at the very start of the text.
  SetText(view.starts_with(kUtf8Bom) ? view.substr(kUtf8Bom.size()) : view);
}

void TStrings::SaveToStream(TStream& Stream) const { Stream.WriteText(Text()); }

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

void TStrings::BeginUpdate() {
  // Only the outermost BeginUpdate and EndUpdate reach SetUpdateState; an EndUpdate without a
  // matching BeginUpdate is ignored.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// ---------------------------------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() { FreeOwnedObjects(); }

void TStringList::FreeOwnedObjects() noexcept {
  if (!OwnsObjects) return;
  for (TStringItem& item : FList) {
    // The pointer is cleared after freeing, so nothing left in the list points to a freed object.
    Free(item.FObject);
    item.FObject = nullptr;
  }
}

void TStringList::CheckNotSorted() const {
  if (FSorted) Error(kSortedListError, 0);
}

// Returns a copy of the stored string.
std::string TStringList::Get(int Index) const { return StringRef(Index); }

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FObject;
}

void TStringList::Put(int Index, const std::string& S) {
  CheckNotSorted();
  CheckIndex(Index);
  Changing();
  // The string is replaced in place; its object and index stay.
  FList[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

void TStringList::Assign(const TPersistent* Source) {
  // Between plain unsorted lists the lines go over as they are stored, in one step; anything else goes the
  // general way (Clear, then AddObject for every line).
  const auto* source = Source != nullptr && typeid(*Source) == typeid(TStringList)
                           ? static_cast<const TStringList*>(Source)
                           : nullptr;
  // A sorted target must place each line and apply Duplicates, which only AddObject does.
  if (source == nullptr || source == this || typeid(*this) != typeid(TStringList) || FSorted) {
    TStrings::Assign(Source);
    return;
  }
  WithUpdate([&] {
    Clear();
    FList.reserve(std::max(source->FList.size(), kInitialCapacity));
    // The items are copied as they stand, object pointers included.
    FList.insert(FList.end(), source->FList.begin(), source->FList.end());
  });
}

void TStringList::SetText(std::string_view Value) {
  // A plain unsorted list takes each line straight into its storage; a descendant may add lines its own way.
  if (typeid(*this) != typeid(TStringList) || FSorted) {
    TStrings::SetText(Value);
    return;
  }
  WithUpdate([&] {
    Clear();
    // InsertItem skips the sorted and index checks; the index is always the current end.
    ForEachTextLine(Value, [this](std::string_view ALine) { InsertItem(GetCount(), std::string(ALine), nullptr); });
  });
}

void TStringList::AppendLines(std::vector<std::string>& ALines) {
  if (ALines.empty()) return;
  // Sorted lists and descendants take each line through Add, so placement and Duplicates apply.
  if (FSorted || typeid(*this) != typeid(TStringList)) {
    WithUpdate([&] {
      for (const std::string& line : ALines) Add(line);
    });
  } else {
    WithUpdate([&] {
      FList.reserve(std::max(FList.size() + ALines.size(), kInitialCapacity));
      // The lines are moved out, not copied, which is why ALines is cleared afterwards.
      for (std::string& line : ALines) FList.push_back({std::move(line), nullptr});
    });
  }
  ALines.clear();
}

int TStringList::AddObject(const std::string& S, TObject* AObject) {
  int index = GetCount();
  // Find leaves index at the first equal or greater line; dupIgnore returns the existing line's
  // index, dupError raises, and any other setting inserts before the equal lines.
  if (FSorted && Find(S, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) Error(kDuplicateString, 0);
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
  // Inserting at a chosen position would break a sorted list's order; Index may equal the count,
  // which appends.
  CheckNotSorted();
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, std::string S, TObject* AObject) {
  Changing();
  // Most lists stay short: room for a few lines at once saves the first steps of doubling.
  if (FList.capacity() == 0) FList.reserve(kInitialCapacity);
  FList.insert(FList.begin() + Index, TStringItem{std::move(S), AObject});
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  // The list is emptied before its objects are freed, so a destructor never sees them in it;
  // Changed comes only after all are freed.
  std::vector<TStringItem> old;
  old.swap(FList);
  if (OwnsObjects)
    for (TStringItem& item : old) Free(item.FObject);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  TObject* object = FList[static_cast<std::size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  // Freed after it left the list, so that its destructor never meets itself in the list.
  if (OwnsObjects) Free(object);
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckNotSorted();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  // The line is deleted and inserted again (so descendants see both); its object must survive the delete.
  const bool owns = std::exchange(OwnsObjects, false);
  try {
    TStrings::Move(CurIndex, NewIndex);
  } catch (...) {
    OwnsObjects = owns;
    throw;
  }
  OwnsObjects = owns;
}

int TStringList::IndexOf(std::string_view S) const {
  // A sorted list uses the binary search of Find instead of scanning.
  if (!FSorted) return TStrings::IndexOf(S);
  int index = 0;
  return Find(S, index) ? index : -1;
}

bool TStringList::Find(std::string_view S, int& Index) const {
  // Lower bound: the first item not less than S.
  int lo = 0;
  int hi = GetCount();
  while (lo < hi) {
    // Written this way, the midpoint cannot overflow int.
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FList[static_cast<std::size_t>(mid)].FString, S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  // Example: in a, c, e looking for d, lo ends at 2, Index becomes 2 and the result is false, as e
  // is not d.
  return lo < GetCount() && CompareStrings(FList[static_cast<std::size_t>(lo)].FString, S) == 0;
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  return FCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

void TStringList::SortItems(const TStringListSortCompare& Compare) {
  // A merge sort of positions: Compare sees the list unchanged while it runs, and a Compare that is not a strict
  // ordering can only give a strange order, never a fault.
  const std::size_t n = FList.size();
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  std::vector<int> merged(n);
  // Runs double in width: for 5 items, pairs, then fours, then four merged with one.
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      // The right item goes first only when strictly less, so equal items keep their order.
      std::size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) merged[out++] = Compare(this, order[b], order[a]) < 0 ? order[b++] : order[a++];
      while (a < mid) merged[out++] = order[a++];
      while (b < hi) merged[out++] = order[b++];
    }
    order.swap(merged);
  }
  std::vector<TStringItem> sorted;
  sorted.reserve(n);
  // order holds each index exactly once, so each item is moved once.
  for (int i : order) sorted.push_back(std::move(FList[static_cast<std::size_t>(i)]));
  FList.swap(sorted);
}

void TStringList::Sort() {
  // Compares the stored strings under the list's current case rule.
  CustomSort([](TStringList* List, int Index1, int Index2) {
    return List->CompareStrings(List->FList[static_cast<std::size_t>(Index1)].FString,
                                List->FList[static_cast<std::size_t>(Index2)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list is skipped as already ordered, and fewer than two items need no work.
  if (FSorted || GetCount() < 2) return;
  Changing();
  SortItems(Compare);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sort runs while FSorted is still false; afterwards CustomSort would skip it.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (!FSorted) return;
  // The order depends on the comparison: sort again under the new one.
  FSorted = false;
  Sort();
  FSorted = true;
}

void TStringList::Changing() {
  // Outside updates each change fires its own events; inside one, SetUpdateState fires OnChanging
  // at the outermost BeginUpdate and OnChange at its EndUpdate.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

}  // namespace korvella
