// Tests of TStrings/TStringList: text and delimited-text conversion, name=value lines, sorting and duplicates,
// change events, object ownership, copying, streams and files.
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Streams.h"

namespace korvella {
namespace {

using Lines = std::vector<std::string>;

// Copies the lines into a vector through the list's iterators, so gtest can compare the whole list
// and print differences.
Lines ListLines(const TStrings& List) { return Lines(List.begin(), List.end()); }

// Clears first, so a list reused across cases starts empty. Each line then goes through Add and
// the list's own sorting and duplicate rules.
void Fill(TStrings& List, const Lines& Items) {
  List.Clear();
  for (const std::string& s : Items) List.Add(s);
}

// Counts its own destruction, so that ownership faults show up as wrong counts (or as sanitizer reports).
class TCountedObject : public TObject {
 public:
  // The counter is held by reference, so it must outlive every object that reports to it.
  explicit TCountedObject(int& Freed) : FFreed(Freed) {}
  ~TCountedObject() override { ++FFreed; }

 private:
  int& FFreed;
};

// --- Text ------------------------------------------------------------------------------------------------------

TEST(StringListText, SetSplitsOnEveryKindOfLineBreak) {
  struct Case {
    std::string Text;
    Lines Expected;
  };
  // CR, LF and CR LF each end one line, and only CR directly followed by LF counts as a single
  // break. A break at the end of the text adds no empty line, so "\r\n" gives exactly one empty
  // line. In "a\r\n\nb", CR LF ends "a" and the lone LF ends an empty line. Blanks inside a line
  // are kept.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR is two breaks
      {"a\r\n\nb", {"a", "", "b"}},
      {"  spaced  \r\n", {"  spaced  "}},
  };
  // One list serves every case, since SetText replaces whatever the previous case left.
  TStringList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    list.SetText(c.Text);
    EXPECT_EQ(ListLines(list), c.Expected);
  }
}

TEST(StringListText, GetEndsEveryLineWithCrLf) {
  struct Case {
    Lines Items;
    std::string Expected;
  };
  // Every line, the last included, gets CR LF. A list holding one empty string gives "\r\n", while
  // an empty list gives "".
  const Case cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"a", "b"}, "a\r\nb\r\n"},
      {{"", "x", ""}, "\r\nx\r\n\r\n"},
  };
  TStringList list;
  for (const Case& c : cases) {
    Fill(list, c.Items);
    EXPECT_EQ(list.Text(), c.Expected);
  }
}

// --- CommaText and DelimitedText --------------------------------------------------------------------------------

TEST(StringListCommaText, GetQuotesWhatWouldNotReadBack) {
  struct Case {
    Lines Items;
    std::string Expected;
  };
  // An item is quoted when it is empty or holds a blank, comma, quote, tab or line break. An inner
  // quote is doubled: a"b becomes "a""b". "=" and an apostrophe need no quoting.
  const Case cases[] = {
      {{}, ""},
      {{"a", "b"}, "a,b"},
      {{"a b"}, "\"a b\""},
      {{""}, "\"\""},
      {{"a", ""}, "a,\"\""},
      {{"", ""}, "\"\",\"\""},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"tab\there"}, "\"tab\there\""},
      {{"line\r\nbreak"}, "\"line\r\nbreak\""},
      {{"x=1", "y=2"}, "x=1,y=2"},
      {{"it's"}, "it's"},
  };
  TStringList list;
  for (const Case& c : cases) {
    Fill(list, c.Items);
    EXPECT_EQ(list.CommaText(), c.Expected);
  }
}

TEST(StringListCommaText, SetParsesQuotesBlanksAndEmptyItems) {
  struct Case {
    std::string Text;
    Lines Expected;
  };
  // Outside quotes, blanks, tabs, CR and LF separate items just as a comma does, and blanks around
  // items are dropped. Two commas in a row enclose an empty item. An unterminated quote runs to
  // the end of the text. A closing quote ends its item, so in "\"a\"b,c" the b starts a new one.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a,b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"  a ,  b  ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {""}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},  // only a delimiter that ends the text adds an empty item
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {",", {"", ""}},
      {"\"unterminated, still", {"unterminated, still"}},
      {"\"a\"b,c", {"a", "b", "c"}},
      {"x=1 y=2", {"x=1", "y=2"}},
      {"a\tb\r\nc", {"a", "b", "c"}},
  };
  TStringList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    list.SetCommaText(c.Text);
    EXPECT_EQ(ListLines(list), c.Expected);
  }
}

TEST(StringListCommaText, RoundTripKeepsEveryItem) {
  // Every item needs a different quoting rule to survive, including the leading and trailing
  // blanks that unquoted parsing would strip.
  const Lines items = {"plain", "", "with blank", "quote\"inside", "comma,inside", "\"quoted\"", " lead", "tail "};
  TStringList list;
  Fill(list, items);
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(ListLines(back), items);
}

TEST(StringListDelimitedText, StrictDelimiterSplitsOnlyOnTheDelimiter) {
  struct Case {
    bool Strict;
    std::string Text;
    Lines Expected;
  };
  // Without StrictDelimiter, blanks split items too. With it, only ';' splits and blanks around
  // items are kept. The quote character still groups ";" into an item, and a doubled quote inside
  // quotes reads back as one.
  const Case cases[] = {
      {false, "a b;c", {"a", "b", "c"}},
      {true, "a b;c", {"a b", "c"}},
      {true, " a ; b ", {" a ", " b "}},
      {true, "'x;y';z", {"x;y", "z"}},
      {true, "a;", {"a", ""}},
      {true, "", {}},
      {false, "'it''s' ok", {"it's", "ok"}},
  };
  TStringList list;
  list.Delimiter = ';';
  list.QuoteChar = '\'';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Delimiter and QuoteChar are set once above. Only StrictDelimiter changes from case to case.
    list.StrictDelimiter = c.Strict;
    list.SetDelimitedText(c.Text);
    EXPECT_EQ(ListLines(list), c.Expected);
  }
}

TEST(StringListDelimitedText, GetUsesDelimiterAndQuoteCharWhileCommaTextDoesNot) {
  TStringList list;
  list.Delimiter = ';';
  list.QuoteChar = '\'';
  Fill(list, {"a", "b c", "d;e", "f,g"});
  // DelimitedText quotes "b c" for its blank and "d;e" for its ';', but not "f,g". CommaText
  // always uses ',' and '"' whatever the properties say, so it quotes "f,g" and leaves "d;e" bare.
  EXPECT_EQ(list.DelimitedText(), "a;'b c';'d;e';f,g");
  EXPECT_EQ(list.CommaText(), "a,\"b c\",d;e,\"f,g\"");
}

// --- name=value lines -------------------------------------------------------------------------------------------

TEST(StringListNameValue, NamesAndValuesOfLinesWithAndWithoutSeparator) {
  TStringList list;
  // The name is everything before the first '=', so "d==e" has name "d" and value "=e". "b" has no
  // separator and "=c" has an empty name. "A=2" differs from "a=1" only in case, and "e=" has an
  // empty value.
  Fill(list, {"a=1", "b", "=c", "d==e", "A=2", "e="});
  struct Case {
    int Index;
    std::string Name;
    std::string Value;
  };
  const Case cases[] = {{0, "a", "1"}, {1, "", ""}, {2, "", "c"}, {3, "d", "=e"}, {4, "A", "2"}, {5, "e", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(list.Names(c.Index), c.Name);
    EXPECT_EQ(list.ValueFromIndex(c.Index), c.Value);
  }
  EXPECT_EQ(list.Values("a"), "1");  // the first of "a" and "A"
  EXPECT_EQ(list.Values("b"), "");   // a line without "=" names nothing
  EXPECT_EQ(list.IndexOfName("b"), -1);
  // An empty name matches "=c", the one line whose separator comes first.
  EXPECT_EQ(list.Values(""), "c");
  EXPECT_EQ(list.Values("d"), "=e");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("A"), 0);
  // Matching is case-insensitive by default. Once it is case-sensitive, "A" matches only "A=2" at
  // index 4.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName("A"), 4);
}

// Names that are a prefix or an extension of a line's name, or that hold the separator, name no line.
TEST(StringListNameValue, IndexOfNameMatchesTheWholeNameBeforeTheFirstSeparator) {
  TStringList list;
  Fill(list, {"ab=1", "a=b=2", "abc", "=3", "x:y=4"});
  struct Case {
    std::string Name;
    int Index;
  };
  // A name matches only the whole text before a line's first '='. So "a" finds "a=b=2" at 1 and
  // not "ab=1", and "abc" finds nothing because that line has no separator. "a=b" contains the
  // separator and "" finds "=3" at 3.
  const Case cases[] = {{"a", 1},   {"A", 1},    {"ab", 0},  {"AB", 0}, {"abc", -1}, {"a=b", -1},
                        {"ab=", -1}, {"", 3},     {"x:y", 4}, {"x", -1}, {"abcd", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(list.IndexOfName(c.Name), c.Index);
  }
  // With ':' as the separator, "x:y=4" has the name "x", and "x:y" no longer names any line.
  list.NameValueSeparator = ':';
  EXPECT_EQ(list.IndexOfName("x"), 4);
  EXPECT_EQ(list.IndexOfName("x:y"), -1);
}

TEST(StringListNameValue, SetValueReplacesInPlaceAppendsOrDeletes) {
  TStringList list;
  Fill(list, {"x=1", "y=2", "z=3"});
  // The match ignores case, and the line is rewritten in place using the spelling passed in: "y=2"
  // becomes "Y=20".
  list.SetValue("Y", "20");
  EXPECT_EQ(ListLines(list), (Lines{"x=1", "Y=20", "z=3"}));
  list.SetValue("w", "4");
  EXPECT_EQ(ListLines(list), (Lines{"x=1", "Y=20", "z=3", "w=4"}));
  // An empty value deletes the matching line. For a name that is not present, an empty value
  // changes nothing.
  list.SetValue("x", "");
  EXPECT_EQ(ListLines(list), (Lines{"Y=20", "z=3", "w=4"}));
  list.SetValue("absent", "");
  EXPECT_EQ(list.Count(), 3);
}

TEST(StringListNameValue, OtherSeparator) {
  TStringList list;
  list.NameValueSeparator = ':';
  Fill(list, {"Host: example", "a=b"});
  // The value keeps the blank that follows ':', and "host" still finds "Host" since matching
  // ignores case.
  EXPECT_EQ(list.Values("host"), " example");
  EXPECT_EQ(list.Names(1), "");
  list.SetValue("Port", "80");
  // An appended line is built with the current separator.
  EXPECT_EQ(list.Get(2), "Port:80");
}

// --- sorting and duplicates -------------------------------------------------------------------------------------

TEST(StringListSorted, DuplicatesRules) {
  struct Case {
    TDuplicates Duplicates;
    Lines Expected;
  };
  // Sorting ignores case, so "B" equals "b". With dupIgnore it is dropped. With dupAccept it is
  // kept, and the later "B" lands before the equal "b".
  const Case cases[] = {
      {dupIgnore, {"a", "b", "c"}},
      {dupAccept, {"a", "B", "b", "c"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetSorted(true);
    list.Duplicates = c.Duplicates;
    for (const char* s : {"c", "b", "a", "B"}) list.Add(s);
    EXPECT_EQ(ListLines(list), c.Expected);
  }
  TStringList strict;
  strict.SetSorted(true);
  strict.Duplicates = dupError;
  strict.Add("b");
  // With dupError, "B" counts as a duplicate of "b". The list raises and keeps only its one line.
  try {
    strict.Add("B");
    FAIL() << "expected EStringListError";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message, "String list does not allow duplicates");
  }
  EXPECT_EQ(ListLines(strict), Lines{"b"});
}

TEST(StringListSorted, AddReturnsThePositionAndIgnoredDuplicatesTheExistingOne) {
  TStringList list;
  list.SetSorted(true);
  // Add returns the insert position: "a" goes to 0, pushing "m" and "z" to 1 and 2. "Z" equals "z"
  // ignoring case, so it is ignored and Add returns the existing line's index, 2.
  EXPECT_EQ(list.Add("m"), 0);
  EXPECT_EQ(list.Add("z"), 1);
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("Z"), 2);
  int index = -1;
  // When Find misses, index is where the string would be inserted: "n" falls between "m" at 1 and
  // "z" at 2, giving 2.
  EXPECT_TRUE(list.Find("M", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("n", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.IndexOf("Z"), 2);
  EXPECT_EQ(list.IndexOf("q"), -1);
}

TEST(StringListSorted, PositionalChangesAreRefused) {
  TStringList list;
  Fill(list, {"b", "a"});
  // Turning sorting on sorts the lines already present.
  list.SetSorted(true);
  EXPECT_EQ(ListLines(list), (Lines{"a", "b"}));
  // Checks both the refusal message and that each refused action left the list as it was.
  const auto expectRefused = [&](auto Action) {
    try {
      Action();
      ADD_FAILURE() << "expected EStringListError";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message, "Operation not allowed on sorted list");
    }
    EXPECT_EQ(ListLines(list), (Lines{"a", "b"}));
  };
  expectRefused([&] { list.Insert(0, "c"); });
  expectRefused([&] { list.Put(0, "c"); });
  expectRefused([&] { list.Move(0, 1); });
}

TEST(StringListSorted, SetValueAddsInOrderButCannotReplaceInPlace) {
  TStringList list;
  list.SetSorted(true);
  list.SetValue("m", "1");
  list.SetValue("c", "2");
  EXPECT_EQ(ListLines(list), (Lines{"c=2", "m=1"}));
  // Replacing the value of an existing name in a sorted list would rewrite its line in place,
  // which is refused. Deleting it through an empty value is allowed.
  EXPECT_THROW(list.SetValue("m", "3"), EStringListError);
  EXPECT_EQ(ListLines(list), (Lines{"c=2", "m=1"}));
  list.SetValue("c", "");
  EXPECT_EQ(ListLines(list), Lines{"m=1"});
}

TEST(StringListSorted, CaseSensitivityDecidesOrderAndMatches) {
  TStringList list;
  Fill(list, {"b", "B", "a", "A"});
  list.SetSorted(true);
  list.Duplicates = dupAccept;
  // Ignoring case, "b" and "B" sort next to each other at 2 and 3, and the search reports 2.
  EXPECT_EQ(list.IndexOf("b"), 2);
  // Byte order puts every upper-case letter before every lower-case one, since 'A' is 65 and 'a'
  // is 97.
  list.SetCaseSensitive(true);  // re-sorts: upper case before lower case
  EXPECT_EQ(ListLines(list), (Lines{"A", "B", "a", "b"}));
  EXPECT_EQ(list.IndexOf("b"), 3);
  EXPECT_EQ(list.IndexOf("c"), -1);
  TStringList unsorted;
  Fill(unsorted, {"x", "Y"});
  // IndexOf on an unsorted list follows CaseSensitive too.
  EXPECT_EQ(unsorted.IndexOf("y"), 1);
  unsorted.SetCaseSensitive(true);
  EXPECT_EQ(unsorted.IndexOf("y"), -1);
}

TEST(StringListSorted, CustomSortIsStableAndSafeWithAnInconsistentCompare) {
  TStringList list;
  Fill(list, {"ccc", "a", "bb", "dd", "e", "fff"});
  // The compare orders lines by length only. Equal lengths keep their earlier order: "a" before
  // "e", "bb" before "dd", "ccc" before "fff".
  list.CustomSort([](TStringList* L, int I1, int I2) {
    return static_cast<int>(L->Get(I1).size()) - static_cast<int>(L->Get(I2).size());
  });
  EXPECT_EQ(ListLines(list), (Lines{"a", "e", "bb", "dd", "ccc", "fff"}));

  Lines many;
  // Since 101 is prime, i * 37 % 101 gives 100 distinct values for i below 100; i = 3 gives 111 %
  // 101 = 10.
  for (int i = 0; i < 100; ++i) many.push_back(std::to_string(i * 37 % 101));
  Fill(list, many);
  // This compare looks only at indices and contradicts itself, so no order is checked. The sorted
  // copies only prove the sort kept every string, each exactly once.
  list.CustomSort([](TStringList*, int I1, int I2) { return (I1 * 7 + I2) % 3 - 1; });
  Lines after = ListLines(list);
  std::sort(after.begin(), after.end());
  std::sort(many.begin(), many.end());
  EXPECT_EQ(after, many);
}

// --- index errors -----------------------------------------------------------------------------------------------

TEST(StringListErrors, IndexOutOfBoundsNamesTheIndex) {
  TStringList list;
  Fill(list, {"a", "b"});
  struct Case {
    std::string What;
    std::function<void()> Action;
    std::string Message;
  };
  // Each message names the offending index. For two-index calls that is the bad one, such as 2 in
  // Exchange(0, 2). Insert accepts 2, the count, but not 3.
  const Case cases[] = {
      {"Get(-1)", [&] { list.Get(-1); }, "List index out of bounds (-1)"},
      {"Get(2)", [&] { list.Get(2); }, "List index out of bounds (2)"},
      {"StringRef(-1)", [&] { list.StringRef(-1); }, "List index out of bounds (-1)"},
      {"StringRef(2)", [&] { list.StringRef(2); }, "List index out of bounds (2)"},
      {"Objects(5)", [&] { list.Objects(5); }, "List index out of bounds (5)"},
      {"Put(2)", [&] { list.Put(2, "x"); }, "List index out of bounds (2)"},
      {"PutObject(-3)", [&] { list.PutObject(-3, nullptr); }, "List index out of bounds (-3)"},
      {"Delete(2)", [&] { list.Delete(2); }, "List index out of bounds (2)"},
      {"Insert(3)", [&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
      {"Exchange(0,2)", [&] { list.Exchange(0, 2); }, "List index out of bounds (2)"},
      {"Move(0,2)", [&] { list.Move(0, 2); }, "List index out of bounds (2)"},
      {"Move(7,0)", [&] { list.Move(7, 0); }, "List index out of bounds (7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Action();
      ADD_FAILURE() << "expected EStringListError";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
    EXPECT_EQ(ListLines(list), (Lines{"a", "b"}));  // nothing lost on the way
  }
  list.Insert(2, "c");  // the end itself is a valid insert position
  EXPECT_EQ(list.Get(2), "c");
}

// --- editing ----------------------------------------------------------------------------------------------------

TEST(StringListEdit, ExchangeMoveAndInsertCarryTheirObjects) {
  // Default lists do not own their objects, so stack objects are safe here.
  TObject o1, o2, o3;
  TStringList list;
  list.AddObject("one", &o1);
  list.AddObject("two", &o2);
  list.AddObject("three", &o3);
  // Exchange and Move carry each line's object along with its string. After Move(0, 2), "three"
  // and &o3 are at 2.
  list.Exchange(0, 2);
  EXPECT_EQ(ListLines(list), (Lines{"three", "two", "one"}));
  EXPECT_EQ(list.Objects(0), &o3);
  list.Move(0, 2);
  EXPECT_EQ(ListLines(list), (Lines{"two", "one", "three"}));
  EXPECT_EQ(list.Objects(2), &o3);
  list.InsertObject(1, "new", &o1);
  EXPECT_EQ(list.IndexOfObject(&o1), 1);
  EXPECT_EQ(list.IndexOfObject(nullptr), -1);
  // Put replaces only the string. The object at that index stays.
  list.Put(1, "renamed");
  EXPECT_EQ(list.Objects(1), &o1);
}

// A list that sees every line it takes, as descendants do through InsertItem.
class TCountingList : public TStringList {
 public:
  int Inserted = 0;

 protected:
  // Counts each line, then hands it to the base class, which stores it.
  void InsertItem(int Index, std::string S, TObject* AObject) override {
    ++Inserted;
    TStringList::InsertItem(Index, std::move(S), AObject);
  }
};

TEST(StringListEdit, AppendLinesAddsAfterTheLinesAsEachKindOfListAddsThem) {
  TStringList plain;
  plain.Add("z");
  // AppendLines moves the strings out of the vector and leaves it empty. The long line outgrows a
  // short-string buffer, so its moved contents are checked too.
  Lines taken{"b", "a long line that does not fit inside a short string", "a"};
  plain.AppendLines(taken);
  EXPECT_EQ(ListLines(plain), (Lines{"z", "b", "a long line that does not fit inside a short string", "a"}));
  EXPECT_TRUE(taken.empty());

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("m");
  Lines unordered{"z", "a", "m"};
  sorted.AppendLines(unordered);
  // Each appended line goes to its sorted place, as Add would put it.
  EXPECT_EQ(ListLines(sorted), (Lines{"a", "m", "z"}));  // the repeated "m" is ignored, as Add ignores it

  TCountingList counting;
  Lines seen{"x", "y"};
  counting.AppendLines(seen);
  EXPECT_EQ(ListLines(counting), (Lines{"x", "y"}));
  // Each appended line passes through InsertItem, so a derived list sees all of them.
  EXPECT_EQ(counting.Inserted, 2);
}

TEST(StringListEdit, AddStringsOfItselfDoublesTheList) {
  TStringList list;
  Fill(list, {"a", "b"});
  // Only the two lines present before the call are copied, so the list doubles once.
  list.AddStrings(list);
  EXPECT_EQ(ListLines(list), (Lines{"a", "b", "a", "b"}));
}

// --- change events ----------------------------------------------------------------------------------------------

class StringListEvents : public testing::Test {
 protected:
  void SetUp() override {
    // The handler also checks that the list passes itself as Sender.
    List.OnChanging = [this](TObject* Sender) {
      EXPECT_EQ(Sender, &List);
      ++Changing;
    };
    List.OnChange = [this](TObject*) { ++Change; };
  }
  // Resets both counters, so each check sees only the events since the previous one.
  void ExpectCounts(int ExpectedChanging, int ExpectedChange) {
    EXPECT_EQ(Changing, ExpectedChanging);
    EXPECT_EQ(Change, ExpectedChange);
    Changing = Change = 0;
  }

  TStringList List;
  int Changing = 0;
  int Change = 0;
};

TEST_F(StringListEvents, EveryChangeFiresBothEventsOnce) {
  struct Case {
    std::string What;
    std::function<void()> Action;
    int Events;
  };
  TObject object;
  TStringList other;
  other.SetText("m\r\nn");
  // The cases run in order on the same List and build on each other: Put and PutObject need the
  // lines from Add and Insert, and Exchange needs two lines. Batch changes such as SetText, Assign
  // and AppendLines fire once, not once per line. An empty AppendLines and a Clear of an empty
  // list fire nothing.
  const Case cases[] = {
      {"Add", [&] { List.Add("b"); }, 1},
      {"Insert", [&] { List.Insert(0, "a"); }, 1},
      {"Put", [&] { List.Put(0, "A"); }, 1},
      {"PutObject", [&] { List.PutObject(0, &object); }, 1},
      {"Exchange", [&] { List.Exchange(0, 1); }, 1},
      {"Delete", [&] { List.Delete(0); }, 1},
      {"SetText", [&] { List.SetText("x\r\ny\r\nz"); }, 1},
      {"SetCommaText", [&] { List.SetCommaText("p,q"); }, 1},
      {"Move", [&] { List.Move(0, 1); }, 1},
      {"Sort", [&] { List.Sort(); }, 1},
      {"Assign", [&] { List.Assign(&other); }, 1},
      {"AppendLines",
       [&] {
         Lines more{"r", "s"};
         List.AppendLines(more);
       },
       1},
      {"AppendLines of nothing",
       [&] {
         Lines none;
         List.AppendLines(none);
       },
       0},
      {"Clear", [&] { List.Clear(); }, 1},
      {"Clear of an empty list", [&] { List.Clear(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    c.Action();
    ExpectCounts(c.Events, c.Events);
  }
}

TEST_F(StringListEvents, NestedUpdatesFireOnceAtTheOutermostEnds) {
  // The outermost BeginUpdate fires OnChanging at once. OnChange waits for the matching outermost
  // EndUpdate, and the edits in between fire nothing.
  List.BeginUpdate();
  ExpectCounts(1, 0);
  List.BeginUpdate();
  List.Add("a");
  List.Add("b");
  List.EndUpdate();
  ExpectCounts(0, 0);
  List.Delete(0);
  List.EndUpdate();
  ExpectCounts(0, 1);
  EXPECT_EQ(List.UpdateCount(), 0);
  List.EndUpdate();  // unbalanced: ignored
  ExpectCounts(0, 0);
  List.BeginUpdate();  // an update without changes still reports one, as the platform does
  List.EndUpdate();
  ExpectCounts(1, 1);
}

// A list of a class of its own hears its changes in its own Changing and Changed, with no handler set; a plain list
// with one handler only still calls that one for every change.
class TSelfHearingList : public TStringList {
 public:
  int Changings = 0;
  int Changes = 0;

 protected:
  // Counts the call, then calls the base, so any handlers set on the list still run.
  void Changing() override {
    ++Changings;
    TStringList::Changing();
  }
  void Changed() override {
    ++Changes;
    TStringList::Changed();
  }
};

TEST(StringListEventsWithoutBothHandlers, EveryChangeReachesWhoeverListens) {
  // The edits run in order and depend on each other, such as Put needing the line from Insert. All
  // four lists therefore receive the same sequence and must stay in step.
  const std::vector<std::pair<std::string, std::function<void(TStringList&)>>> edits = {
      {"Add", [](TStringList& L) { L.Add("b"); }},
      {"Insert", [](TStringList& L) { L.Insert(0, "a"); }},
      {"Put", [](TStringList& L) { L.Put(0, "A"); }},
      {"PutObject", [](TStringList& L) { L.PutObject(0, nullptr); }},
      {"Exchange", [](TStringList& L) { L.Exchange(0, 1); }},
      {"Sort", [](TStringList& L) { L.Sort(); }},
      {"Delete", [](TStringList& L) { L.Delete(0); }},
      {"Clear", [](TStringList& L) { L.Clear(); }},
  };
  TSelfHearingList own;
  TStringList onlyChange;
  TStringList onlyChanging;
  TStringList unheard;
  int changes = 0;
  int changings = 0;
  onlyChange.OnChange = [&](TObject*) { ++changes; };
  onlyChanging.OnChanging = [&](TObject*) { ++changings; };
  int expected = 0;
  for (const auto& [what, change] : edits) {
    SCOPED_TRACE(what);
    change(own);
    change(onlyChange);
    change(onlyChanging);
    change(unheard);
    ++expected;
    EXPECT_EQ(own.Changings, expected);
    EXPECT_EQ(own.Changes, expected);
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(changings, expected);
    // A list with no handlers and no overrides must still apply every edit.
    EXPECT_EQ(ListLines(unheard), ListLines(own));
  }
}

TEST_F(StringListEvents, IgnoredDuplicateFiresNothing) {
  List.SetSorted(true);
  List.Add("x");
  ExpectCounts(1, 1);
  // "X" equals "x" ignoring case and is dropped under the default duplicates rule. Nothing
  // changes, so no event fires.
  List.Add("X");
  ExpectCounts(0, 0);
}

TEST_F(StringListEvents, UpdateEndsWhenTheBatchThrows) {
  List.SetSorted(true);
  List.Duplicates = dupError;
  // The third line repeats "a", so SetText raises partway through its batch.
  EXPECT_THROW(List.SetText("a\r\nb\r\na"), EStringListError);
  // The update count returns to 0 and one Changing and Change pair still fires. Later edits
  // therefore report normally again, as the Add below shows.
  EXPECT_EQ(List.UpdateCount(), 0);
  ExpectCounts(1, 1);
  List.Add("c");
  ExpectCounts(1, 1);
}

// --- object ownership -------------------------------------------------------------------------------------------

TEST(StringListOwnership, OwnedObjectsAreFreedByDeleteClearAndDestruction) {
  int freed = 0;
  {
    // true makes the list own its objects and free them.
    TStringList list(true);
    for (const char* s : {"a", "b", "c", "d", "e"}) list.AddObject(s, new TCountedObject(freed));
    list.AddObject("no object", nullptr);
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    list.Exchange(0, 1);
    list.Move(0, 3);  // moving keeps the object alive
    EXPECT_EQ(freed, 1);
    // SetText clears first, freeing the four remaining objects: 1 + 4 = 5. The line with no object
    // frees nothing.
    list.SetText("replaced");  // SetText clears first
    EXPECT_EQ(freed, 5);
    list.AddObject("f", new TCountedObject(freed));
  }
  // Destroying the list frees the object added after SetText: 5 + 1 = 6.
  EXPECT_EQ(freed, 6);
}

TEST(StringListOwnership, ObjectsOfANonOwningListSurvive) {
  int freed = 0;
  // These objects live on the stack, so a list that freed them would corrupt memory. The count
  // must stay 0.
  TCountedObject a(freed), b(freed);
  {
    TStringList list;
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    list.Delete(0);
    list.Clear();
    list.AddObject("b", &b);
  }
  EXPECT_EQ(freed, 0);
}

TEST(StringListOwnership, AnOwnedObjectsDestructorMaySeeTheListWithoutItself) {
  // The object is freed after it left the list, so a destructor that looks at the list finds it consistent.
  class TWatcher : public TObject {
   public:
    TWatcher(const TStringList& List, int& Seen) : FList(List), FSeen(Seen) {}
    // Records the object's index in the list as it dies. -1 means its line was already gone.
    ~TWatcher() override { FSeen = FList.IndexOfObject(this); }

   private:
    const TStringList& FList;
    int& FSeen;
  };
  // 99 can only become -1 if the destructor ran and found no line holding the object.
  int seen = 99;
  TStringList list(true);
  list.Add("plain");
  list.AddObject("watcher", new TWatcher(list, seen));
  list.Delete(1);
  EXPECT_EQ(seen, -1);
}

// --- copying, comparing, iteration ------------------------------------------------------------------------------

TEST(StringListAssign, CopiesStringsAndObjectsFromAnyStrings) {
  TObject object;
  TStringList source;
  source.AddObject("z", &object);
  source.Add("a");
  TStringList dest;
  dest.Add("old");
  // Assign drops "old" and copies the strings and object pointers.
  dest.Assign(&source);
  EXPECT_EQ(ListLines(dest), (Lines{"z", "a"}));
  EXPECT_EQ(dest.Objects(0), &object);
  EXPECT_TRUE(dest.Equals(source));

  TStringList sorted;
  sorted.SetSorted(true);
  // A sorted destination orders the copied lines. Equals then returns false, showing that Equals
  // compares position by position.
  sorted.Assign(&source);
  EXPECT_EQ(ListLines(sorted), (Lines{"a", "z"}));
  EXPECT_FALSE(sorted.Equals(source));

  dest.Assign(&dest);  // assigning a list to itself keeps it
  EXPECT_EQ(ListLines(dest), (Lines{"z", "a"}));
}

class TOther : public TPersistent {
 public:
  KV_CLASS(TOther, TPersistent)
};

TEST(StringListAssign, FromAnotherKindOfObjectRaises) {
  TOther other;
  TStringList list;
  try {
    list.Assign(&other);
    FAIL() << "expected EConvertError";
  } catch (const EConvertError& e) {
    // The message names the source's class and the destination's class.
    EXPECT_EQ(e.Message, "Cannot assign a TOther to a TStringList");
  }
}

TEST(StringListAssign, EqualsComparesExactly) {
  TStringList a, b;
  Fill(a, {"x", "y"});
  Fill(b, {"x", "Y"});
  // Equals compares case-sensitively, so "Y" differs from "y". An extra empty line also makes the
  // lists differ.
  EXPECT_FALSE(a.Equals(b));
  b.Put(1, "y");
  EXPECT_TRUE(a.Equals(b));
  b.Add("");
  EXPECT_FALSE(a.Equals(b));
}

TEST(StringListIteration, RangeForVisitsEveryStringInOrder) {
  TStringList list;
  Fill(list, {"1", "2", "3"});
  std::string seen;
  // Range-for uses the same begin and end that ListLines relies on.
  for (const std::string& s : list) seen += s;
  EXPECT_EQ(seen, "123");
}

// --- streams and files ------------------------------------------------------------------------------------------

TEST(StringListStreams, LoadSkipsAByteOrderMarkAndSaveWritesNone) {
  // The three leading bytes are the UTF-8 byte order mark. Loading skips it and accepts both CR LF
  // and a lone LF. Saving writes CR LF after each line and no mark.
  TStringStream in("\xEF\xBB\xBF" "first\r\nsecond\n");
  TStringList list;
  list.LoadFromStream(in);
  EXPECT_EQ(ListLines(list), (Lines{"first", "second"}));
  TStringStream out;
  list.SaveToStream(out);
  EXPECT_EQ(out.DataString(), "first\r\nsecond\r\n");
}

TEST(StringListStreams, LoadReadsFromTheCurrentPosition) {
  TStringStream in("skip|a\nb");
  // Position 5 is just past "skip|", so only "a\nb" is read.
  in.SetPosition(5);
  TStringList list;
  list.LoadFromStream(in);
  EXPECT_EQ(ListLines(list), (Lines{"a", "b"}));
}

TEST(StringListStreams, FileRoundTripAndMissingFile) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kv-strings-XXXXXX").string();
  // mkdtemp replaces the X characters in place, which is why pattern is a writable string.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string name = (dir / "list.txt").string();

  TStringList list;
  // The non-ASCII bytes and the empty line must come back exactly as written.
  Fill(list, {"\xC3\xA9t\xC3\xA9", "", "last"});
  list.SaveToFile(name);
  std::ifstream raw(name, std::ios::binary);
  // The file holds the bytes unchanged, with CR LF after every line, the empty one included.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(raw), {}), "\xC3\xA9t\xC3\xA9\r\n\r\nlast\r\n");
  TStringList back;
  back.LoadFromFile(name);
  EXPECT_TRUE(back.Equals(list));
  EXPECT_THROW(back.LoadFromFile((dir / "absent.txt").string()), EFOpenError);
  EXPECT_EQ(back.Count(), 3);  // a failed load leaves the list alone
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvella
