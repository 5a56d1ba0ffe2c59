// Named parameters: scanning SQL text for ":name" and binding values in placeholder order (see SQLParams.h).
#include "platform/data/SQLParams.h"

#include <algorithm>

namespace korvella {

namespace {

// Only ASCII letters are folded; bytes of 0x80 and above must match exactly. For example, "Id"
// equals "ID".
bool SameTextAscii(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(a) == lower(b);
         });
}

// Every byte of 0x80 or above counts as a name character, so a UTF-8 letter outside ASCII
// continues a parameter name.
bool IsNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// Calls Text(begin, end) for each stretch of SQL and Param(name) for each parameter, in order.
template <class TextFn, class ParamFn>
void ScanSQL(std::string_view Sql, TextFn Text, ParamFn Param) {
  // start marks where the plain text not yet passed to Text begins; i is the scan position.
  std::size_t start = 0, i = 0;
  const std::size_t n = Sql.size();
  while (i < n) {
    char c = Sql[i];
    if (c == '\'' || c == '"') {  // literal or quoted identifier; doubled quotes stay inside
      for (++i; i < n; ++i)
        if (Sql[i] == c) {
          // A doubled quote character stands for one quote inside, so both are skipped and the
          // scan goes on; any other quote ends the literal.
          if (i + 1 < n && Sql[i + 1] == c)
            ++i;
          else
            break;
        }
      // Steps past the closing quote; for an unterminated literal this leaves i at n + 1, which
      // the final std::min clamps.
      ++i;
    } else if (c == '-' && i + 1 < n && Sql[i + 1] == '-') {
      while (i < n && Sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && Sql[i + 1] == '*') {
      // An unterminated block comment runs to the end of the text.
      std::size_t end = Sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == ':' && i + 1 < n && Sql[i + 1] == ':') {
      // Both colons are skipped together, so in "x::int" the second colon is never taken as the
      // start of a parameter "int".
      i += 2;  // a cast
    } else if (c == ':' && i + 1 < n && IsNameChar(Sql[i + 1])) {
      // The text before the colon is flushed, but the colon and the name never reach Text: the
      // caller writes its own replacement.
      Text(Sql.substr(start, i - start));
      std::size_t j = i + 1;
      while (j < n && IsNameChar(Sql[j])) ++j;
      Param(Sql.substr(i + 1, j - i - 1));
      // Plain text resumes right after the name; in "a = :id)" the next stretch starts at ")".
      i = start = j;
    } else {
      ++i;
    }
  }
  // The remaining text is flushed even when empty.
  Text(Sql.substr(start, std::min(i, n) - start));
}

}  // namespace

// Clearing keeps the data type and still marks the parameter as bound, now to NULL.
void TParam::Clear() { SetValue(TDBValue(), DataType); }
void TParam::SetValue(const TDBValue& V, TFieldType AType) {
  Value = V;
  DataType = AType;
  Bound = true;
}
void TParam::SetAsString(const std::string& V) { SetValue(TDBValue(V), ftString); }
// Every integer is recorded as ftLargeint, whatever its size.
void TParam::SetAsInteger(std::int64_t V) { SetValue(TDBValue(V), ftLargeint); }
void TParam::SetAsFloat(double V) { SetValue(TDBValue(V), ftFloat); }
// A Boolean is held as the integer 1 or 0.
void TParam::SetAsBoolean(bool V) { SetValue(TDBValue(V ? 1 : 0), ftBoolean); }
void TParam::SetAsDate(TDateTime V) { SetValue(TDBValue(V), ftDate); }
void TParam::SetAsDateTime(TDateTime V) { SetValue(TDBValue(V), ftDateTime); }
void TParam::SetAsBlob(const std::string& Bytes) { SetValue(TDBValue(Bytes), ftBlob); }

std::string TParam::AsString() const {
  // NULL reads as empty text, and text is returned as it is before any date conversion.
  if (Value.IsNull()) return "";
  if (Value.IsText()) return Value.Text();
  if (DataType == ftDate || DataType == ftTime || DataType == ftDateTime) return DateTimeToISO(Value.Float(), DataType);
  if (Value.IsInteger()) return std::to_string(Value.Integer());
  // std::to_string writes six decimals: 2.5 becomes "2.500000".
  return std::to_string(Value.Float());
}

// at() raises std::out_of_range for an index outside 0 to Count() - 1, including negative ones,
// which wrap to huge sizes.
TParam& TParams::Items(int Index) { return FItems.at(static_cast<std::size_t>(Index)); }
const TParam& TParams::Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

TParam* TParams::FindParam(std::string_view Name) noexcept {
  // Linear search; the first name matching without regard to ASCII case wins.
  for (auto& p : FItems)
    if (SameTextAscii(p.Name(), Name)) return &p;
  return nullptr;
}

const TParam* TParams::FindParam(std::string_view Name) const noexcept {
  // The non-const overload changes nothing, so casting away const here only shares the search.
  return const_cast<TParams*>(this)->FindParam(Name);
}

TParam& TParams::ParamByName(std::string_view Name) {
  TParam* p = FindParam(Name);
  if (!p) throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
  return *p;
}

TParam& TParams::Add(const std::string& Name) {
  // A name matching an existing one without regard to case returns it unchanged, so adding "ID"
  // after "id" keeps the spelling "id".
  if (TParam* p = FindParam(Name)) return *p;
  FItems.emplace_back(Name);
  return FItems.back();
}

void TParams::ParseSQL(std::string_view Sql) {
  // The new list follows Sql's order; a surviving name copies its old parameter whole (value,
  // type, Bound flag and old spelling), and names no longer in Sql are dropped.
  std::vector<TParam> fresh;
  for (const std::string& name : SQLParamNames(Sql)) {
    const TParam* old = FindParam(name);
    fresh.push_back(old ? *old : TParam(name));
  }
  FItems = std::move(fresh);
}

std::vector<std::string> SQLParamNames(std::string_view Sql) {
  std::vector<std::string> names;
  ScanSQL(Sql, [](std::string_view) {}, [&names](std::string_view Name) {
    // Names differing only in ASCII case count once, at their first appearance.
    if (std::none_of(names.begin(), names.end(), [Name](const std::string& n) { return SameTextAscii(n, Name); }))
      names.emplace_back(Name);
  });
  return names;
}

TBoundSQL BindSQL(std::string_view Sql, const TParams& Params, const TDBDriver& Driver) {
  TBoundSQL bound;
  // Each occurrence gets its own placeholder and value, even for a repeated name: "a = :x or b =
  // :x" on PostgreSQL becomes "a = $1 or b = $2" with the value of x bound twice.
  ScanSQL(Sql, [&bound](std::string_view Text) { bound.Sql += Text; },
          [&](std::string_view Name) {
            const TParam* p = Params.FindParam(Name);
            if (!p) throw EDatabaseError("Parameter '" + std::string(Name) + "' not found");
            bound.Values.push_back({p->Value, p->DataType});
            // The placeholder number is the value count after the push, so numbering starts at 1.
            bound.Sql += Driver.Placeholder(static_cast<int>(bound.Values.size()));
          });
  return bound;
}

std::string QuoteIdentifier(std::string_view Name) {
  std::string r = "\"";
  for (char c : Name) {
    // A double quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"') r += '"';
    r += c;
  }
  return r + '"';
}

namespace {

// The part of a table name that starts at At (blanks before it skipped): what it stands for, and At moved past it.
std::string NamePart(std::string_view Name, std::size_t& At, const TDBDriver& Driver) {
  while (At < Name.size() && Name[At] == ' ') ++At;
  // An empty result tells QuoteTableName the part is invalid; a quoted part "" is therefore
  // rejected too.
  std::string part;
  if (At < Name.size() && Name[At] == '"') {
    for (++At;; ++At) {
      if (At >= Name.size()) return {};  // unterminated: no name
      if (Name[At] != '"') {
        part += Name[At];
      } else if (At + 1 < Name.size() && Name[At + 1] == '"') {
        part += '"';
        ++At;
      } else {
        ++At;
        break;
      }
    }
  } else {
    // An unquoted part runs up to the next dot or the end; leading blanks were skipped above, and
    // trailing ones are trimmed below.
    const std::size_t end = std::min(Name.find('.', At), Name.size());
    std::string_view written = Name.substr(At, end - At);
    while (!written.empty() && written.back() == ' ') written.remove_suffix(1);
    At = end;
    if (written.find('"') != std::string_view::npos) return {};
    // The driver decides the folding: on PostgreSQL Orders stands for orders, while the default
    // keeps the name as written.
    part = Driver.UnquotedName(written);
  }
  while (At < Name.size() && Name[At] == ' ') ++At;
  return part;
}

}  // namespace

std::string QuoteTableName(std::string_view Name, const TDBDriver& Driver) {
  std::string quoted;
  std::size_t at = 0;
  for (;;) {
    const std::string part = NamePart(Name, at, Driver);
    // Rejects an empty part, and a part followed by anything but a dot; in "a"b the quoted part
    // ends at b.
    if (part.empty() || (at < Name.size() && Name[at] != '.'))
      throw EDatabaseError("Invalid table name '" + std::string(Name) + "'");
    quoted += QuoteIdentifier(part);
    // For example, public.Orders on PostgreSQL yields "public"."orders".
    if (at == Name.size()) return quoted;
    quoted += '.';
    // After the dot another part must follow, so "a." fails on the empty part after it.
    ++at;
  }
}

}  // namespace korvella
