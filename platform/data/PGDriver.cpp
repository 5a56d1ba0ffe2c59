// The server driver on libpq: one connection per TSQLConnection, statements sent with PQexecParams so that every
// value travels as a parameter (text form, bytes for blobs) and never inside the SQL.
#include <libpq-fe.h>

#include <cstdlib>

#include "platform/data/DBDriver.h"

namespace korvella {

namespace {

// Type identifiers of the server's built-in types.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700
};

TFieldType TypeOf(Oid Type) {
  struct TRule {
    Oid Type;
    TFieldType Field;
  };
  static const TRule kRules[] = {
      {kBool, ftBoolean},   {kBytea, ftBlob},        {kInt8, ftLargeint},   {kInt2, ftSmallint},
      {kInt4, ftInteger},   {kOid, ftLargeint},      {kText, ftMemo},       {kFloat4, ftFloat},
      {kFloat8, ftFloat},   {kNumeric, ftBCD},     {kBpchar, ftString},   {kVarchar, ftString},
      {kDate, ftDate},      {kTime, ftTime},         {kTimestamp, ftDateTime}, {kTimestampTz, ftDateTime},
  };
  for (const TRule& r : kRules)
    if (r.Type == Type) return r.Field;
  return ftString;
}

// "yyyy-mm-dd": a zone's sign comes after it.
constexpr std::size_t kDateLength = 10;

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return 0;
}

// bytea's text output ("\x" and two hex digits per byte).
std::string DecodeBytea(const char* Text, int Length) {
  std::string bytes;
  if (Length < 2 || Text[0] != '\\' || Text[1] != 'x') return std::string(Text, static_cast<std::size_t>(Length));
  bytes.reserve(static_cast<std::size_t>(Length - 2) / 2);
  for (int i = 2; i + 1 < Length; i += 2) bytes += static_cast<char>(HexDigit(Text[i]) * 16 + HexDigit(Text[i + 1]));
  return bytes;
}

TDBValue ValueOf(const char* Text, int Length, TFieldType Type) {
  std::string t(Text, static_cast<std::size_t>(Length));
  switch (Type) {
    case ftBoolean: return TDBValue(t == "t" ? 1 : 0);
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return TDBValue(static_cast<std::int64_t>(std::strtoll(t.c_str(), nullptr, 10)));
    case ftFloat: return TDBValue(std::strtod(t.c_str(), nullptr));
    case ftDate:
    case ftTime:
    case ftDateTime: {
      // The server compares time stamps by value: the zone it writes in the session's own time zone is left aside.
      const std::size_t zone = t.find_first_of("+-", kDateLength);
      return StoredDateTime(t, std::string_view(t).substr(0, zone), Type);
    }
    case ftBlob: return TDBValue(DecodeBytea(Text, Length));
    default: return TDBValue(std::move(t));
  }
}

class TPGDriver : public TDBDriver {
 public:
  explicit TPGDriver(const std::string& Database) : FConn(PQconnectdb(Database.c_str())) {
    if (!FConn) throw EDatabaseError("Cannot connect to the database: out of memory");
    if (PQstatus(FConn) != CONNECTION_OK) {
      std::string message = PQerrorMessage(FConn);
      PQfinish(FConn);
      throw EDatabaseError("Cannot connect to the database: " + message);
    }
    PQsetClientEncoding(FConn, "UTF8");
    PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);  // notices are not errors: no stderr noise
    Execute("SET datestyle TO ISO, YMD", {});
  }
  ~TPGDriver() override { PQfinish(FConn); }

  std::string Placeholder(int N) const override { return "$" + std::to_string(N); }
  // The server folds unquoted names to lower case (ASCII letters only, in UTF-8 databases).
  std::string UnquotedName(std::string_view Name) const override {
    std::string folded(Name);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return folded;
  }

  TDBResult Execute(const std::string& Sql, const std::vector<TDBParamValue>& Params) override {
    std::vector<std::string> texts(Params.size());
    std::vector<const char*> values(Params.size());
    std::vector<int> lengths(Params.size()), formats(Params.size());
    std::vector<Oid> types(Params.size());
    for (std::size_t i = 0; i < Params.size(); ++i) {
      const TDBParamValue& p = Params[i];
      if (p.Value.IsNull()) continue;  // a null pointer is SQL NULL
      texts[i] = TextOf(p, types[i], formats[i]);
      values[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(
        PQexecParams(FConn, Sql.c_str(), static_cast<int>(Params.size()), types.data(), values.data(), lengths.data(),
                     formats.data(), 0),
        PQclear);
    ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(res.get());
    return ResultOf(res.get());
  }

  std::vector<std::string> ColumnNames(const std::string& Sql) override {
    // Prepared as the unnamed statement (the next one replaces it) and described: the server plans the statement
    // and infers its parameters' types, but runs nothing.
    const std::unique_ptr<PGresult, void (*)(PGresult*)> prepared(PQprepare(FConn, "", Sql.c_str(), 0, nullptr),
                                                                  PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) Fail(prepared.get());
    const std::unique_ptr<PGresult, void (*)(PGresult*)> described(PQdescribePrepared(FConn, ""), PQclear);
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) Fail(described.get());
    std::vector<std::string> names;
    for (int i = 0; i < PQnfields(described.get()); ++i) names.emplace_back(PQfname(described.get(), i));
    return names;
  }

 private:
  // EDatabaseError with the server's message about ARes (the connection's when the result carries none).
  [[noreturn]] void Fail(const PGresult* ARes) const {
    std::string message = PQresultErrorMessage(ARes);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw EDatabaseError(message.empty() ? PQerrorMessage(FConn) : message);
  }

  // The parameter's text (or bytes) with the type the server should read it as (0: the server infers it).
  static std::string TextOf(const TDBParamValue& P, Oid& Type, int& Format) {
    switch (P.DataType) {
      case ftBlob:
      case ftGraphic:
        Type = kBytea;
        Format = 1;
        return P.Value.Text();
      case ftDate:
      case ftTime:
      case ftDateTime:
        return P.Value.IsText() ? P.Value.Text() : DateTimeToISO(P.Value.Float(), P.DataType);
      case ftBoolean:
        if (!P.Value.IsText()) return P.Value.Integer() != 0 ? "true" : "false";
        break;
      default: break;
    }
    if (P.Value.IsInteger()) return std::to_string(P.Value.Integer());
    if (P.Value.IsFloat()) return FloatText(P.Value.Float());
    return P.Value.Text();
  }

  static TDBResult ResultOf(PGresult* Res) {
    TDBResult result;
    int columns = PQnfields(Res);
    for (int i = 0; i < columns; ++i) {
      TDBResult::TColumn col;
      col.Name = PQfname(Res, i);
      col.DataType = TypeOf(PQftype(Res, i));
      int mod = PQfmod(Res, i);
      if (col.DataType == ftString && mod > 4) col.Size = mod - 4;  // varchar(n) carries n + 4
      result.Columns.push_back(col);
    }
    int rows = PQntuples(Res);
    result.Rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::vector<TDBValue> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c)
        row.push_back(PQgetisnull(Res, r, c) ? TDBValue()
                                              : ValueOf(PQgetvalue(Res, r, c), PQgetlength(Res, r, c),
                                                        result.Columns[c].DataType));
      result.Rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(Res);
    result.RowsAffected = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
    return result;
  }

  PGconn* FConn;
};

}  // namespace

std::unique_ptr<TDBDriver> OpenPGDriver(const std::string& Database) { return std::make_unique<TPGDriver>(Database); }

}  // namespace korvella
