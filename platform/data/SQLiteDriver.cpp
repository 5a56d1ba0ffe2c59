// The embedded driver on libsqlite3: one database file (or ":memory:") per connection, statements prepared with
// numbered placeholders and every value bound.
#include <sqlite3.h>

#include <cstring>

#include "platform/data/DBDriver.h"

namespace korvella {

namespace {

// Uppercases ASCII letters only; other bytes stay as they are.
std::string Upper(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return S;
}

// Column type from the declared type of the table's column; Size from "(n)" of text types.
TDBResult::TColumn ColumnOf(sqlite3_stmt* Stmt, int Index) {
  TDBResult::TColumn col;
  col.Name = sqlite3_column_name(Stmt, Index);
  // Expressions have no declared type. The empty string then matches no rule, stays ftUnknown, and
  // Run types it from the first value.
  const char* decl = sqlite3_column_decltype(Stmt, Index);
  std::string d = Upper(decl ? decl : "");
  struct TRule {
    const char* Word;
    TFieldType Type;
  };
  // Order matters: the first word found decides ("DATETIME" before "DATE", "INT" after "POINT"-free words).
  static const TRule kRules[] = {
      {"BOOL", ftBoolean},  {"DATETIME", ftDateTime}, {"TIMESTAMP", ftDateTime}, {"DATE", ftDate},
      {"TIME", ftTime},     {"SMALLINT", ftSmallint}, {"BIGINT", ftLargeint},    {"INT", ftLargeint},
      {"CHAR", ftString},   {"CLOB", ftMemo},         {"TEXT", ftMemo},          {"IMAGE", ftGraphic},
      {"GRAPHIC", ftGraphic}, {"BLOB", ftBlob},        {"REAL", ftFloat},         {"FLOA", ftFloat},
      {"DOUB", ftFloat},    {"NUMERIC", ftFloat},     {"DECIMAL", ftFloat},  // SQLite keeps them as doubles
  };
  col.DataType = ftUnknown;
  for (const TRule& r : kRules)
    if (d.find(r.Word) != std::string::npos) {
      col.DataType = r.Type;
      break;
    }
  // For example, "varchar(20)" becomes "VARCHAR(20)", matches CHAR, and atoi reads 20 from "20)".
  if (col.DataType == ftString) {
    auto open = d.find('(');
    if (open != std::string::npos) col.Size = std::atoi(d.c_str() + open + 1);
  }
  return col;
}

// The type of an expression column, from its first value.
TFieldType TypeOfValue(sqlite3_stmt* Stmt, int Index) {
  // Text and null both fall to ftString. A null first value therefore types the column as a
  // string.
  switch (sqlite3_column_type(Stmt, Index)) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
  }
}

// A null gives an empty value whatever the column type. A storage class that does not fit the
// type, such as text in an INTEGER column, falls through to text or bytes at the end.
TDBValue ValueOf(sqlite3_stmt* Stmt, int Index, TFieldType Type) {
  int kind = sqlite3_column_type(Stmt, Index);
  if (kind == SQLITE_NULL) return {};
  switch (Type) {
    case ftBoolean:
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
      if (kind == SQLITE_INTEGER) return TDBValue(static_cast<std::int64_t>(sqlite3_column_int64(Stmt, Index)));
      break;
    case ftFloat:
      // Integers stored in float columns are widened to double.
      if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) return TDBValue(sqlite3_column_double(Stmt, Index));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      if (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER) return TDBValue(sqlite3_column_double(Stmt, Index));
      if (kind == SQLITE_TEXT) {
        // Compared as text by the database: a value is a date to the layer only when its ISO form is that text.
        const std::string t(reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Index)),
                            static_cast<std::size_t>(sqlite3_column_bytes(Stmt, Index)));
        return StoredDateTime(t, t, Type);
      }
      break;
    default: break;
  }
  // sqlite3_column_text converts numbers to text, and it must be called before
  // sqlite3_column_bytes so the size matches the converted text.
  const void* bytes = kind == SQLITE_BLOB ? sqlite3_column_blob(Stmt, Index) : sqlite3_column_text(Stmt, Index);
  int size = sqlite3_column_bytes(Stmt, Index);
  return TDBValue(std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}

class TSQLiteDriver : public TDBDriver {
 public:
  explicit TSQLiteDriver(const std::string& Database) {
    // NOMUTEX leaves the connection unserialized, so one driver object must be used by one thread
    // at a time.
    int rc = sqlite3_open_v2(Database.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      // The message is read before sqlite3_close, which also accepts the handle a failed open may
      // leave behind.
      std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
      sqlite3_close(FDb);
      throw EDatabaseError("Cannot open database '" + Database + "': " + message);
    }
    // Several processes or threads may share the file: wait for a writer instead of failing at once.
    sqlite3_busy_timeout(FDb, 10000);
    // SQLite leaves foreign keys off per connection, so they are switched on at every open.
    sqlite3_exec(FDb, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  }
  // sqlite3_close_v2 defers the close while statements are still unfinalized.
  ~TSQLiteDriver() override { sqlite3_close_v2(FDb); }

  // Numbered "?N" placeholders let Bind read N back from the parameter name.
  std::string Placeholder(int N) const override { return "?" + std::to_string(N); }

  // sqlite3_prepare_v2 advances tail past each statement. Only the last statement's result is
  // returned.
  TDBResult Execute(const std::string& Sql, const std::vector<TDBParamValue>& Params) override {
    TDBResult result;
    const char* tail = Sql.c_str();
    const char* end = Sql.c_str() + Sql.size();
    // Statements run one after the other (a schema script); parameters count across the whole text.
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &raw, &tail) != SQLITE_OK) Fail();
      if (!raw) break;  // only white space or comments remained
      // Finalizes the statement at the end of each pass, and also when Bind or Run throws.
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
      Bind(raw, Params);
      result = Run(raw);
    }
    return result;
  }

  // Statements are prepared but never stepped, so nothing runs.
  std::vector<std::string> ColumnNames(const std::string& Sql) override {
    std::vector<std::string> names;
    const char* tail = Sql.c_str();
    const char* end = Sql.c_str() + Sql.size();
    // As Execute answers with the last statement's result, the last statement's columns count.
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &raw, &tail) != SQLITE_OK) Fail();
      if (!raw) break;
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
      names.clear();
      for (int i = 0; i < sqlite3_column_count(raw); ++i) names.emplace_back(sqlite3_column_name(raw, i));
    }
    return names;
  }

 private:
  [[noreturn]] void Fail() { throw EDatabaseError(sqlite3_errmsg(FDb)); }

  // For "?N", name + 1 skips the "?" to give N, so "?3" binds Params[2] in every statement of a
  // script. An unnamed "?" uses its position. A number out of range throws before stepping. Branch
  // order matters: null first, then date types, integer, float, blob, and text.
  void Bind(sqlite3_stmt* Stmt, const std::vector<TDBParamValue>& Params) {
    int count = sqlite3_bind_parameter_count(Stmt);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(Stmt, i);
      int n = name ? std::atoi(name + 1) : i;
      if (n < 1 || n > static_cast<int>(Params.size())) throw EDatabaseError("Parameter without a value");
      const TDBParamValue& p = Params[n - 1];
      int rc = SQLITE_OK;
      if (p.Value.IsNull()) {
        rc = sqlite3_bind_null(Stmt, i);
      } else if (p.DataType == ftDate || p.DataType == ftTime || p.DataType == ftDateTime) {
        // Date types are bound as ISO text, with text values passed through. Stored dates then
        // compare as text, as ValueOf expects.
        std::string t = p.Value.IsText() ? p.Value.Text() : DateTimeToISO(p.Value.Float(), p.DataType);
        // SQLITE_TRANSIENT makes SQLite copy the local string before it goes out of scope.
        rc = sqlite3_bind_text(Stmt, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      } else if (p.Value.IsInteger()) {
        rc = sqlite3_bind_int64(Stmt, i, p.Value.Integer());
      } else if (p.Value.IsFloat()) {
        rc = sqlite3_bind_double(Stmt, i, p.Value.Float());
      } else if (p.DataType == ftBlob || p.DataType == ftGraphic) {
        rc = sqlite3_bind_blob64(Stmt, i, p.Value.Text().data(), p.Value.Text().size(), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_text64(Stmt, i, p.Value.Text().data(), p.Value.Text().size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) Fail();
    }
  }

  // Declared types are read before stepping. Unknown columns take the first row's storage class,
  // and every later row is converted with that type. Columns with no rows end as ftString.
  TDBResult Run(sqlite3_stmt* Stmt) {
    TDBResult result;
    int columns = sqlite3_column_count(Stmt);
    for (int i = 0; i < columns; ++i) result.Columns.push_back(ColumnOf(Stmt, i));
    bool typed = false;
    for (;;) {
      int rc = sqlite3_step(Stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail();
      if (!typed) {
        for (int i = 0; i < columns; ++i)
          if (result.Columns[i].DataType == ftUnknown) result.Columns[i].DataType = TypeOfValue(Stmt, i);
        typed = true;
      }
      std::vector<TDBValue> row;
      row.reserve(columns);
      for (int i = 0; i < columns; ++i) row.push_back(ValueOf(Stmt, i, result.Columns[i].DataType));
      result.Rows.push_back(std::move(row));
    }
    for (auto& c : result.Columns)
      if (c.DataType == ftUnknown) c.DataType = ftString;
    // A statement that returns columns and writes nothing reports 0. INSERT ... RETURNING has
    // columns but is not read-only, so it reports its changes.
    result.RowsAffected = columns > 0 && sqlite3_stmt_readonly(Stmt) ? 0 : sqlite3_changes(FDb);
    return result;
  }

  sqlite3* FDb = nullptr;
};

}  // namespace

// Throws EDatabaseError when the file cannot be opened.
std::unique_ptr<TDBDriver> OpenSQLiteDriver(const std::string& Database) {
  return std::make_unique<TSQLiteDriver>(Database);
}

}  // namespace korvella
