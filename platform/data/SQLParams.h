// Named parameters of SQL text: ":name" outside quotes and comments ("::" is a cast, not a parameter). The text is
// rewritten with each database's own placeholders and the values travel beside it, so no value ever becomes SQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DBDriver.h"

namespace korvella {

class TParam {
 public:
  explicit TParam(std::string AName) : FName(std::move(AName)) {}
  const std::string& Name() const noexcept { return FName; }
  TFieldType DataType = ftUnknown;
  TDBValue Value;
  bool Bound = false;  // set by every assignment; a detail query fills unbound parameters from its master

  bool IsNull() const noexcept { return Value.IsNull(); }
  void Clear();
  void SetAsString(const std::string& V);
  void SetAsInteger(std::int64_t V);
  void SetAsFloat(double V);
  void SetAsBoolean(bool V);
  void SetAsDate(TDateTime V);
  void SetAsDateTime(TDateTime V);
  void SetAsBlob(const std::string& Bytes);
  void SetValue(const TDBValue& V, TFieldType AType);
  std::string AsString() const;

 private:
  std::string FName;
};

class TParams {
 public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TParam& Items(int Index);
  const TParam& Items(int Index) const;
  TParam* FindParam(std::string_view Name) noexcept;  // ignoring ASCII case
  const TParam* FindParam(std::string_view Name) const noexcept;
  TParam& ParamByName(std::string_view Name);  // raises EDatabaseError "Parameter 'X' not found"
  TParam& Add(const std::string& Name);        // the existing one when the name is known
  void Clear() { FItems.clear(); }
  // Makes the list hold the parameters of Sql in order, keeping the values of names that stay.
  void ParseSQL(std::string_view Sql);

 private:
  std::vector<TParam> FItems;
};

// Sql with its parameters replaced by Driver's placeholders, and the values in placeholder order. Raises
// EDatabaseError "Parameter 'X' not found" for a name that Params lacks.
struct TBoundSQL {
  std::string Sql;
  std::vector<TDBParamValue> Values;
};
TBoundSQL BindSQL(std::string_view Sql, const TParams& Params, const TDBDriver& Driver);
// The parameter names of Sql in order of first appearance.
std::vector<std::string> SQLParamNames(std::string_view Sql);
// A name quoted as an SQL identifier ("a""b").
std::string QuoteIdentifier(std::string_view Name);
// A table's name as SQL text writes it (its parts, such as a schema and a table, separated by "."; each part unquoted
// or in double quotes, "" standing for a quote inside; blanks around parts ignored), quoted part by part for Driver's
// SQL: a quoted part stands for itself, an unquoted one for what Driver makes of an unquoted name. Raises
// EDatabaseError "Invalid table name 'X'" for an empty part, an unterminated quote or a quote inside an unquoted part.
std::string QuoteTableName(std::string_view Name, const TDBDriver& Driver);

}  // namespace korvella
