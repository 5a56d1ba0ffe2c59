// Fields over both drivers: each type's display and edit text read back by SetText (the date round trip among them),
// refused texts, nulls, blobs through streams, and what a closed data set refuses.
#include <gtest/gtest.h>

#include "DBTestSupport.h"

namespace korvella {
namespace {

using testing::TTestDatabase;

class FieldTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    testing::SkipWithoutServer(GetParam());
    if (IsSkipped()) return;
    Db = std::make_unique<TTestDatabase>(GetParam());
    bool pg = GetParam() == TSQLConnection::kPostgreSQL;
    // The column types differ by driver only for the float and binary columns: DOUBLE PRECISION or
    // REAL, and BYTEA or BLOB.
    Db->Connection->ExecSQL(std::string("CREATE TABLE v (id INTEGER PRIMARY KEY, s VARCHAR(10), n SMALLINT, i INTEGER, f ") +
                            (pg ? "DOUBLE PRECISION" : "REAL") +
                            ", b BOOLEAN, d DATE, t TIME, dt TIMESTAMP, m TEXT, x " + (pg ? "BYTEA" : "BLOB") + ")");
    // Only id is given, so every other column of the single row starts null; the first loop of the
    // type test relies on this.
    Db->Connection->ExecSQL("INSERT INTO v (id) VALUES (1)");
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Db->Connection.get());
    Query->SetSQL("SELECT * FROM v");
    Query->UpdateTable = "v";
    // Each test starts with the query open in browse on that row.
    Query->Open();
  }
  // SQLite's integers are 64 bits wide, the server's INTEGER 32.
  TFieldType IntegerType() const { return GetParam() == TSQLConnection::kPostgreSQL ? ftInteger : ftLargeint; }
  // Closing and opening again re-reads the row, so values are checked as the database stored them,
  // not as they sat in the edit buffer.
  void Reopen() {
    Query->Close();
    Query->Open();
  }
  std::unique_ptr<TTestDatabase> Db;
  TOwned<TSQLQuery> Query;
};

TEST_P(FieldTest, EachTypeReadsBackItsOwnText) {
  struct TCase {
    const char* Field;
    TFieldType Type;
    std::string Text;  // set, stored, read back, and shown
  };
  // Each text must read back unchanged through storage. 2024-02-29 is a valid leap day, and the
  // memo keeps both of its line endings.
  const TCase cases[] = {
      {"s", ftString, "Grüße 'x'"},
      {"n", ftSmallint, "-42"},
      {"i", IntegerType(), "1234567"},
      {"f", ftFloat, "0.1"},
      {"b", ftBoolean, "True"},
      {"d", ftDate, "2024-02-29"},
      {"t", ftTime, "23:59:58"},
      {"dt", ftDateTime, "1999-12-31 23:59:59"},
      {"m", ftMemo, "line one\r\nline two\n"},
  };
  Query->Edit();
  for (const TCase& c : cases) {
    TField* f = Query->FieldByName(c.Field);
    EXPECT_TRUE(f->IsNull()) << c.Field;
    EXPECT_EQ(f->DisplayText(), "") << c.Field;
    f->SetText(c.Text);
  }
  Query->Post();
  Reopen();
  for (const TCase& c : cases) {
    TField* f = Query->FieldByName(c.Field);
    // The type of "i" depends on the driver, through IntegerType.
    EXPECT_EQ(f->DataType(), c.Type) << c.Field;
    EXPECT_EQ(f->DisplayText(), c.Text) << c.Field;
    EXPECT_EQ(f->Text(), c.Text) << c.Field;
  }
  EXPECT_EQ(Query->FieldByName("i")->AsInteger(), 1234567);
  EXPECT_DOUBLE_EQ(Query->FieldByName("f")->AsFloat(), 0.1);
  EXPECT_TRUE(Query->FieldByName("b")->AsBoolean());
  // A DATE column's AsDateTime equals EncodeDate with no time part.
  EXPECT_EQ(Query->FieldByName("d")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_DOUBLE_EQ(Query->FieldByName("dt")->AsDateTime(), EncodeDateTime(1999, 12, 31, 23, 59, 59, 0));
}

TEST_P(FieldTest, RefusedTextsAndClearedValues) {
  struct TCase {
    const char* Field;
    std::string Text;
    const char* Message;
  };
  // 40000 is above the SMALLINT maximum of 32767, 2023 is not a leap year, and the comma decimal
  // and the dotted day-month-year form are both refused.
  const TCase cases[] = {
      {"i", "12a", "'12a' is not a valid integer value"},
      {"n", "40000", "40000 is not a valid value for field 'n'"},
      {"f", "1,5", "'1,5' is not a valid floating point value"},
      {"b", "maybe", "'maybe' is not a valid boolean value"},
      {"d", "2023-02-29", "'2023-02-29' is not a valid date"},
      {"dt", "31.12.1999", "'31.12.1999' is not a valid date"},
  };
  Query->Edit();
  for (const TCase& c : cases) {
    try {
      Query->FieldByName(c.Field)->SetText(c.Text);
      ADD_FAILURE() << c.Field << " took " << c.Text;
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(E.Message, c.Message);
    }
    // Each field was null before the attempt, so it must still be null after its text was refused.
    EXPECT_TRUE(Query->FieldByName(c.Field)->IsNull()) << "a refused text leaves the value: " << c.Field;
  }
  Query->FieldByName("i")->SetAsInteger(7);
  // 7 first makes the field non-null, so the null afterwards can only come from the empty text.
  Query->FieldByName("i")->SetText("");
  EXPECT_TRUE(Query->FieldByName("i")->IsNull()) << "an empty text clears a field that is not text";
  Query->FieldByName("s")->SetText("");
  EXPECT_FALSE(Query->FieldByName("s")->IsNull()) << "an empty text is a text";
  // Cancel drops the edits before ReadOnly is set; the field then refuses SetText even in edit
  // mode.
  Query->Cancel();
  Query->FieldByName("s")->ReadOnly = true;
  Query->Edit();
  EXPECT_THROW(Query->FieldByName("s")->SetText("x"), EDatabaseError);
}

TEST_P(FieldTest, BlobsGoThroughStreams) {
  // The length 10 is passed explicitly because the literal contains a zero byte, which would
  // otherwise end the string there.
  std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  Query->Edit();
  {
    // The inner block ends the write stream's life before Post is called.
    std::unique_ptr<TStream> out = Query->CreateBlobStream(Query->FieldByName("x"), bmWrite);
    out->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  Query->Post();
  Reopen();
  std::unique_ptr<TStream> in = Query->CreateBlobStream(Query->FieldByName("x"), bmRead);
  // The buffer is sized from the stream so that one Read can fill it.
  std::string back(static_cast<std::size_t>(in->GetSize()), '\0');
  in->Read(back.data(), in->GetSize());
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(Query->FieldByName("x")->IsBlob());
  // After Reopen the query is in browse, so asking for a write stream throws.
  EXPECT_THROW(Query->CreateBlobStream(Query->FieldByName("x"), bmWrite), EDatabaseError) << "writing needs edit";
}

TEST_P(FieldTest, AClosedDataSetRefusesWorkAndShowsNothing) {
  Query->Close();
  // A closed data set has no fields, a RecNo of 0 and an empty bookmark; each action below throws
  // EDatabaseError.
  EXPECT_EQ(Query->FieldCount(), 0);
  EXPECT_EQ(Query->RecNo(), 0);
  EXPECT_EQ(Query->GetBookmark(), "");
  for (auto action : std::initializer_list<std::function<void()>>{
           [&] { Query->Next(); }, [&] { Query->Edit(); }, [&] { Query->Append(); }, [&] { Query->Delete(); },
           [&] { Query->Post(); }})
    EXPECT_THROW(action(), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FieldTest, ::testing::ValuesIn(testing::AllDrivers()));

}  // namespace
}  // namespace korvella
