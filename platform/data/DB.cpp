// Fields, data sets, data sources and data links (see DB.h).
#include "platform/data/DB.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Messages of the EDatabaseError that the state checks of TDataSet raise.
constexpr const char* kNotEditing = "Data set is not in edit or insert mode";
constexpr const char* kClosed = "Cannot perform this operation on a closed data set";
constexpr const char* kOpen = "Cannot perform this operation on an open data set";
constexpr const char* kReadOnlyDataSet = "Cannot modify a read-only data set";
constexpr const char* kRecordNotFound = "Record not found";

// ASCII case-insensitive equality for field names and boolean words; bytes outside A–Z must match
// exactly.
bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    // 32 is the ASCII distance between an upper-case letter and its lower-case form.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

// Trims blanks (not tabs) and allows one leading '+', which from_chars rejects on its own. The
// whole remainder must be an integer: " +42 " gives 42, while "4 2" fails, and so do values beyond
// int64, which from_chars reports as out of range.
bool ParseInt(std::string_view S, std::int64_t& V) {
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  auto [end, ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return ec == std::errc() && end == S.data() + S.size() && !S.empty();
}

// Only blanks are trimmed. strtod uses the decimal point of the current C locale, and isfinite
// rejects "inf", "nan" and overflow, which returns HUGE_VAL.
bool ParseFloat(std::string_view S, double& V) {
  std::string t(S);
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return false;
  char* end = nullptr;
  V = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(V);
}

// A decimal number as SQL writes one: a sign, digits with at most one point, an exponent; blanks around it.
bool IsDecimalText(std::string_view S) {
  S = TrimView(S);
  std::size_t p = 0;
  // Advances p over a run of decimal digits and returns how many it consumed.
  const auto digits = [&S, &p] {
    const std::size_t start = p;
    while (p < S.size() && S[p] >= '0' && S[p] <= '9') ++p;
    return p - start;
  };
  if (p < S.size() && (S[p] == '+' || S[p] == '-')) ++p;
  std::size_t mantissa = digits();
  if (p < S.size() && S[p] == '.') {
    ++p;
    mantissa += digits();
  }
  // At least one digit is needed before or after the point: "." and "-" fail, while ".5" and "5."
  // pass.
  if (mantissa == 0) return false;
  if (p < S.size() && (S[p] == 'e' || S[p] == 'E')) {
    ++p;
    if (p < S.size() && (S[p] == '+' || S[p] == '-')) ++p;
    // An exponent needs digits, so "1e" and "1e+" fail while "1e+3" passes.
    if (digits() == 0) return false;
  }
  // Anything left over, as in "1.2.3" or "12abc", fails.
  return p == S.size();
}

// Matches whole words without case and without trimming: "TRUE" and "Y" pass, " yes" fails.
bool ParseBool(std::string_view S, bool& V) {
  static const char* const kTrue[] = {"true", "t", "yes", "y", "1"};
  static const char* const kFalse[] = {"false", "f", "no", "n", "0"};
  for (const char* t : kTrue)
    if (SameTextAscii(S, t)) return V = true, true;
  for (const char* f : kFalse)
    if (SameTextAscii(S, f)) return V = false, true;
  return false;
}

// Reads exactly Count digits and advances Pos past each one. It returns -1 when the text ends or a
// non-digit comes first, and then Pos points at the offending character.
int Digits(std::string_view S, std::size_t& Pos, int Count) {
  int v = 0;
  for (int i = 0; i < Count; ++i, ++Pos) {
    if (Pos >= S.size() || S[Pos] < '0' || S[Pos] > '9') return -1;
    v = v * 10 + (S[Pos] - '0');
  }
  return v;
}

// Accepts "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MM[:SS[.fff]]", or a time alone,
// which is encoded on the default date 1899-12-30.
bool ParseISO(std::string_view S, TDateTime& Value) {
  std::size_t p = 0;
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
  // A date is tried only when the text has at least 10 characters and a '-' at index 4, so "12:30"
  // takes the time-only path.
  bool haveDate = S.size() >= 10 && S[4] == '-';
  if (haveDate) {
    year = Digits(S, p, 4);
    if (year < 0 || S[p++] != '-') return false;
    month = Digits(S, p, 2);
    if (month < 0 || p >= S.size() || S[p++] != '-') return false;
    day = Digits(S, p, 2);
    if (day < 0) return false;
    if (p < S.size() && (S[p] == ' ' || S[p] == 'T')) ++p;
  }
  if (p < S.size() && S[p] >= '0' && S[p] <= '9') {
    hour = Digits(S, p, 2);
    if (hour < 0 || p >= S.size() || S[p++] != ':') return false;
    minute = Digits(S, p, 2);
    if (minute < 0) return false;
    if (p < S.size() && S[p] == ':') {
      ++p;
      second = Digits(S, p, 2);
      if (second < 0) return false;
      if (p < S.size() && S[p] == '.') {
        ++p;
        // Fraction digits are weighted 100, 10 and 1, so ".5" gives 500 ms and ".123" gives 123.
        // After three digits the scale reaches 0, so further digits are consumed but add nothing.
        int scale = 100;
        while (p < S.size() && S[p] >= '0' && S[p] <= '9') {
          msec += (S[p++] - '0') * scale;
          scale /= 10;
        }
      }
    }
  } else if (!haveDate) {
    // Neither a date nor a time was found.
    return false;
  }
  // A zone suffix (+00, Z) of a database's time stamp is left aside: values are local as stored.
  if (p < S.size() && S[p] != '+' && S[p] != '-' && S[p] != 'Z') return false;
  TDateTime date = 0, time = 0;
  // A failure of either encoder makes the whole parse fail.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time)) return false;
  // For a negative date the time is subtracted, so the fraction grows away from zero: date -1 with
  // time 0.25 gives -1.25.
  Value = date + (date < 0 ? -time : time);
  return true;
}

}  // namespace

// ---- TDBValue ----------------------------------------------------------------------------------------------------

std::int64_t TDBValue::Integer() const noexcept {
  // Doubles are truncated toward zero (2.9 gives 2, -2.9 gives -2); text and null read as 0.
  if (auto i = std::get_if<std::int64_t>(&FValue)) return *i;
  if (auto d = std::get_if<double>(&FValue)) return static_cast<std::int64_t>(*d);
  return 0;
}

double TDBValue::Float() const noexcept {
  if (auto d = std::get_if<double>(&FValue)) return *d;
  if (auto i = std::get_if<std::int64_t>(&FValue)) return static_cast<double>(*i);
  return 0;
}

// Non-text values return a static empty string, so a reference can always be handed out.
const std::string& TDBValue::Text() const noexcept {
  static const std::string empty;
  auto s = std::get_if<std::string>(&FValue);
  return s ? *s : empty;
}

// Uses the shortest of 15, 16 or 17 significant digits that reads back as exactly V: 0.1 stops at
// 15 and gives "0.1". When none reads back, the 17-digit form is kept.
std::string FloatText(double V) {
  char buf[64];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, V);
    if (std::strtod(buf, nullptr) == V) break;
  }
  return buf;
}

std::string DateTimeToISO(TDateTime Value, TFieldType DataType) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
  char buf[40];
  if (DataType == ftDate) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  } else if (DataType == ftTime) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  }
  std::string r = buf;
  // A whole second gets no fraction; otherwise three digits follow, such as ".250".
  if (ms != 0 && DataType != ftDate) {
    std::snprintf(buf, sizeof buf, ".%03d", ms);
    r += buf;
  }
  return r;
}

TDateTime ISOToDateTime(std::string_view S) {
  TDateTime v = 0;
  if (!ParseISO(S, v)) throw EDatabaseError("'" + std::string(S) + "' is not a valid date");
  return v;
}

// The parsed value is used only when formatting it back for DataType gives exactly Comparable.
// Otherwise the original text is kept, so text carrying more than the formatter writes stays
// unchanged.
TDBValue StoredDateTime(const std::string& Text, std::string_view Comparable, TFieldType DataType) {
  TDateTime v = 0;
  if (!ParseISO(Text, v) || DateTimeToISO(v, DataType) != Comparable) return TDBValue(Text);
  return TDBValue(v);
}

// ---- TField ------------------------------------------------------------------------------------------------------

TField::TField(TDataSet* ADataSet, std::string AFieldName, TFieldType ADataType, int ASize, int AIndex)
    : FDataSet(ADataSet), FFieldName(std::move(AFieldName)), FDataType(ADataType), FSize(ASize), FIndex(AIndex) {}

bool TField::IsBlob() const noexcept { return FDataType == ftMemo || FDataType == ftBlob || FDataType == ftGraphic; }

bool TField::IsDateTimeType() const noexcept {
  return FDataType == ftDate || FDataType == ftTime || FDataType == ftDateTime;
}

// An explicit width above 0 wins. A string field uses its size, or 20 when the size is 0, and 19
// is the length of "YYYY-MM-DD HH:MM:SS".
int TField::DisplayWidth() const noexcept {
  if (FDisplayWidth > 0) return FDisplayWidth;
  switch (FDataType) {
    case ftString: return FSize > 0 ? FSize : 20;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: return 19;
    default: return 10;
  }
}

// Reads through the data set, so the result follows its active row, including a window row a data
// link selected.
TDBValue TField::Value() const { return FDataSet->GetFieldValue(this); }
bool TField::IsNull() const { return Value().IsNull(); }

// Null formats as an empty string. A text value held by a typed field is returned unchanged, and
// booleans read "True" for any non-zero integer.
std::string TField::FormatValue(const TDBValue& V) const {
  if (V.IsNull()) return "";
  switch (FDataType) {
    case ftBoolean: return V.Integer() != 0 ? "True" : "False";
    case ftFloat: return V.IsText() ? V.Text() : FloatText(V.Float());
    case ftDate:
    case ftTime:
    // Date and time values are held as the TDateTime number, read here through Float.
    case ftDateTime: return V.IsText() ? V.Text() : DateTimeToISO(V.Float(), FDataType);
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return V.IsText() ? V.Text() : std::to_string(V.Integer());
    // Other types (strings, BCD, blobs) format numbers and return text as it is.
    default:
      if (V.IsInteger()) return std::to_string(V.Integer());
      if (V.IsFloat()) return FloatText(V.Float());
      return V.Text();
  }
}

std::string TField::AsString() const { return FormatValue(Value()); }

// Null reads 0 and numeric values go through TDBValue::Integer, so floats are truncated. Text is
// parsed, and text that is not an integer throws.
std::int64_t TField::AsInteger() const {
  TDBValue v = Value();
  if (v.IsNull()) return 0;
  if (!v.IsText()) return v.Integer();
  std::int64_t i = 0;
  if (!ParseInt(v.Text(), i)) throw EDatabaseError("'" + v.Text() + "' is not a valid integer value");
  return i;
}

double TField::AsFloat() const {
  TDBValue v = Value();
  if (v.IsNull()) return 0;
  if (!v.IsText()) return v.Float();
  double d = 0;
  if (!ParseFloat(v.Text(), d)) throw EDatabaseError("'" + v.Text() + "' is not a valid floating point value");
  return d;
}

TDateTime TField::AsDateTime() const {
  TDBValue v = Value();
  if (v.IsNull()) return 0;
  // Text is parsed as ISO and throws when it is not a valid date.
  return v.IsText() ? ISOToDateTime(v.Text()) : v.Float();
}

bool TField::AsBoolean() const {
  TDBValue v = Value();
  if (v.IsNull()) return false;
  if (!v.IsText()) return v.Integer() != 0;
  bool b = false;
  if (!ParseBool(v.Text(), b)) throw EDatabaseError("'" + v.Text() + "' is not a valid boolean value");
  return b;
}

std::string TField::DisplayText() const {
  std::string text = AsString();
  // OnGetText receives the formatted text and may replace it. The flag is true for display and
  // false in Text, which serves editing.
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
  return text;
}

std::string TField::Text() const {
  std::string text = AsString();
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
  return text;
}

// For every typed case an empty string means null. The default case stores the text as it is, even
// when it is empty.
TDBValue TField::ParseText(const std::string& S) const {
  switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
      if (S.empty()) return {};
      std::int64_t i = 0;
      if (!ParseInt(S, i)) throw EDatabaseError("'" + S + "' is not a valid integer value");
      // Smallint allows -32768..32767 and integer the 32-bit range; largeint is bounded only by
      // what ParseInt accepts.
      if (FDataType == ftSmallint && (i < -32768 || i > 32767))
        throw EDatabaseError(S + " is not a valid value for field '" + FFieldName + "'");
      if (FDataType == ftInteger && (i < INT32_MIN || i > INT32_MAX))
        throw EDatabaseError(S + " is not a valid value for field '" + FFieldName + "'");
      return TDBValue(i);
    }
    case ftFloat: {
      if (S.empty()) return {};
      double d = 0;
      if (!ParseFloat(S, d)) throw EDatabaseError("'" + S + "' is not a valid floating point value");
      return TDBValue(d);
    }
    case ftBCD: {
      if (S.empty()) return {};
      if (!IsDecimalText(S)) throw EDatabaseError("'" + S + "' is not a valid decimal value");
      // BCD stays as trimmed text, so no digit is lost to a double.
      return TDBValue(Trim(S));  // every digit kept
    }
    case ftBoolean: {
      if (S.empty()) return {};
      bool b = false;
      if (!ParseBool(S, b)) throw EDatabaseError("'" + S + "' is not a valid boolean value");
      return TDBValue(b ? 1 : 0);
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (S.empty()) return {};
      TDateTime v = ISOToDateTime(S);
      // A date keeps whole days (truncated toward zero). A time keeps the size of the fraction, so
      // -1.25 becomes 0.25.
      if (FDataType == ftDate) v = std::trunc(v);
      if (FDataType == ftTime) v = std::fabs(v - std::trunc(v));
      return TDBValue(v);
    }
    default: return TDBValue(S);
  }
}

void TField::SetValue(const TDBValue& V) { FDataSet->SetFieldValue(this, V); }

void TField::SetAsString(const std::string& V) {
  // String and blob fields take the text verbatim, so "" stores an empty string. Other types parse
  // it, and there "" stores null.
  if (FDataType == ftString || IsBlob()) {
    SetValue(TDBValue(V));
    return;
  }
  SetValue(ParseText(V));
}

void TField::SetAsInteger(std::int64_t V) {
  // Float and date types store a double and text types store decimal text. Booleans are reduced to
  // 0 or 1, and integer types keep V without the range check of ParseText.
  if (FDataType == ftFloat || IsDateTimeType()) return SetValue(TDBValue(static_cast<double>(V)));
  if (FDataType == ftString || IsBlob()) return SetValue(TDBValue(std::to_string(V)));
  SetValue(TDBValue(FDataType == ftBoolean ? static_cast<std::int64_t>(V != 0) : V));
}

void TField::SetAsFloat(double V) {
  if (FDataType == ftString || IsBlob()) return SetValue(TDBValue(FloatText(V)));
  if (FDataType == ftSmallint || FDataType == ftInteger || FDataType == ftLargeint || FDataType == ftBoolean)
    return SetValue(TDBValue(static_cast<std::int64_t>(std::llround(V))));
  SetValue(TDBValue(V));
}

void TField::SetAsDateTime(TDateTime V) {
  // Text fields always receive the full date-and-time form.
  if (FDataType == ftString || IsBlob()) return SetValue(TDBValue(DateTimeToISO(V, ftDateTime)));
  SetValue(TDBValue(V));
}

void TField::SetAsBoolean(bool V) {
  // "True" and "False" are among the words ParseBool accepts, so AsBoolean reads them back.
  if (FDataType == ftString || IsBlob()) return SetValue(TDBValue(V ? "True" : "False"));
  SetValue(TDBValue(V ? 1 : 0));
}

void TField::SetText(const std::string& V) {
  // With OnSetText the handler stores the value itself. CheckEditing runs first, so the handler
  // runs only in edit or insert mode and only on a writable field.
  if (OnSetText) {
    FDataSet->CheckEditing(this);
    OnSetText(this, V);
    return;
  }
  SetValue(ParseText(V));
}

void TField::Clear() { SetValue(TDBValue()); }

// In edit mode the result is the snapshot taken by Edit, in insert mode it is null, and otherwise
// it is the current value. The size check covers a snapshot shorter than the field list.
TDBValue TField::OldValue() const {
  if (FDataSet->FState == dsEdit && FIndex < static_cast<int>(FDataSet->FOldValues.size()))
    return FDataSet->FOldValues[FIndex];
  if (FDataSet->FState == dsInsert) return {};
  return Value();
}

// Set by SetFieldValue, reset by Edit and StartInsert, and emptied by Post, Cancel and Delete.
bool TField::Modified() const {
  return FIndex < static_cast<int>(FDataSet->FChanged.size()) && FDataSet->FChanged[FIndex];
}

// ---- TDataSet ----------------------------------------------------------------------------------------------------

namespace {

// Blob content written back to its field when the stream is freed.
class TBlobWriteStream : public TMemoryStream {
 public:
  // Keep (bmReadWrite) preloads the field's current text and rewinds, so writes overwrite from the
  // start; bmWrite starts empty.
  TBlobWriteStream(TField* AField, bool Keep) : FField(AField) {
    if (Keep) {
      std::string bytes = AField->Value().Text();
      Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      Seek(0, soBeginning);
    }
  }
  // Writes the whole buffer to the field. A destructor must not throw, so any error is swallowed.
  ~TBlobWriteStream() override {
    try {
      FField->SetValue(TDBValue(std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size()))));
    } catch (...) {
      // A field that refuses is reported by the write check made when the stream was created.
    }
  }

 private:
  // Not owned; the field must outlive the stream.
  TField* FField;
};

}  // namespace

TField* TDataSet::Fields(int Index) const {
  // The valid range is 0..FieldCount-1.
  if (Index < 0 || Index >= FieldCount()) throw EDatabaseError("Field index out of range");
  return FFields[Index].get();
}

// The ASCII comparison ignores case, and with duplicate names the first field wins.
TField* TDataSet::FindField(std::string_view FieldName) const noexcept {
  for (const auto& f : FFields)
    if (SameTextAscii(f->FieldName(), FieldName)) return f.get();
  return nullptr;
}

// An open data set lists its field objects; a closed one lists InternalFieldNames without opening.
// Names are appended, and List is not cleared.
void TDataSet::GetFieldNames(TStrings* List) const {
  if (Active()) {
    for (const auto& f : FFields) List->Add(f->FieldName());
    return;
  }
  for (const std::string& name : InternalFieldNames()) List->Add(name);
}

TField* TDataSet::FieldByName(std::string_view FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) throw EDatabaseError("Field '" + std::string(FieldName) + "' not found");
  return f;
}

// Read mode returns an independent copy, and non-text values go through AsString, so a number
// reads as its formatted text. The write modes check editing here, so refusals surface now and not
// in the stream's destructor, which swallows them.
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  CheckActive();
  if (Mode == bmRead) {
    auto s = std::make_unique<TMemoryStream>();
    std::string bytes = Field->Value().Text();
    if (!Field->Value().IsText()) bytes = Field->AsString();
    s->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s->Seek(0, soBeginning);
    return s;
  }
  CheckEditing(Field);
  return std::make_unique<TBlobWriteStream>(Field, Mode == bmReadWrite);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(kClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(kOpen);
}

void TDataSet::CheckEditing(const TField* Field) const {
  // The state is checked before the field's ReadOnly flag, so a browsing data set reports the
  // state message.
  if (FState != dsEdit && FState != dsInsert) throw EDatabaseError(kNotEditing);
  if (Field->ReadOnly) throw EDatabaseError("Field '" + Field->FieldName() + "' cannot be modified");
}

const TDataSet::TRow* TDataSet::ActiveRow() const noexcept {
  // FActiveBuffer, set by TDataLink::SetActiveRecord, overrides the current row. The result is
  // null when the index is -1 or beyond the rows.
  int index = FActiveBuffer >= 0 ? FActiveBuffer : FCurrent;
  if (index < 0 || index >= static_cast<int>(FRows.size())) return nullptr;
  return &FRows[index].Values;
}

TDBValue TDataSet::GetFieldValue(const TField* Field) const {
  if (!Active()) return {};
  const TRow* row = ActiveRow();
  // A closed data set, no row, or a field index beyond the row reads null.
  if (!row || Field->FIndex >= static_cast<int>(row->size())) return {};
  return (*row)[Field->FIndex];
}

void TDataSet::SetFieldValue(TField* Field, const TDBValue& Value) {
  CheckEditing(Field);
  // Writes always go to the current row, never to a window buffer.
  TRow& row = FRows[FCurrent].Values;
  // An equal value is a no-op: no changed flag, no OnChange and no event.
  if (row[Field->FIndex] == Value) return;
  row[Field->FIndex] = Value;
  FChanged[Field->FIndex] = true;
  FModified = true;
  if (Field->OnChange) Field->OnChange(Field);
  // The field's OnChange runs before sources hear deFieldChange, which carries the field pointer
  // as Info.
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

void TDataSet::Notify(const TDataSetNotifyEvent& Event) {
  if (Event) Event(this);
}

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  // Every change of state resets FModified.
  FModified = false;
  DataEvent(deUpdateState);
}

void TDataSet::SetActive(bool Value) {
  // While streaming, the value is only remembered; Loaded applies it after all properties are
  // read.
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value)
    DoOpen();
  else
    DoClose();
}

void TDataSet::Loaded() {
  inherited::Loaded();
  if (FStreamedActive) SetActive(true);
}

void TDataSet::DoOpen() {
  Notify(BeforeOpen);
  std::vector<TColumnDef> columns;
  std::vector<TRow> rows;
  // Fields and rows are replaced only after InternalOpen returns, so a failing open leaves the
  // previous ones in place.
  InternalOpen(columns, rows);
  FFields.clear();
  for (std::size_t i = 0; i < columns.size(); ++i)
    FFields.push_back(
        std::make_unique<TField>(this, columns[i].Name, columns[i].DataType, columns[i].Size, static_cast<int>(i)));
  FRows.clear();
  // Each row gets a new id from FNextId, which serves as its bookmark.
  for (auto& r : rows) FRows.push_back({FNextId++, std::move(r)});
  FCurrent = FRows.empty() ? -1 : 0;
  FBof = true;
  FEof = FRows.empty();
  FActiveBuffer = -1;
  // The state changes first, so links are already active when deLayoutChange reaches them.
  SetState(dsBrowse);
  DataEvent(deLayoutChange);
  Notify(AfterOpen);
}

void TDataSet::DoClose() {
  Notify(BeforeClose);
  // Pending edits are cancelled, not posted.
  if (FState == dsEdit || FState == dsInsert) Cancel();
  InternalClose();
  FRows.clear();
  FCurrent = -1;
  FActiveBuffer = -1;
  FBof = FEof = true;
  SetState(dsInactive);
  // Fields are freed after the state change, because links that go inactive drop their field
  // pointers in UpdateField.
  FFields.clear();
  Notify(AfterClose);
}

void TDataSet::MoveTo(int Index) {
  // Resolves a pending edit first. The scroll event carries the distance, so moving from index 2
  // to 5 sends 3; BeforeScroll and AfterScroll run even when the index does not change.
  CheckBrowseMode();
  Notify(BeforeScroll);
  int old = FCurrent;
  FCurrent = Index;
  if (old != FCurrent) DataEvent(deDataSetScroll, FCurrent - old);
  Notify(AfterScroll);
}

void TDataSet::First() {
  CheckActive();
  MoveTo(FRows.empty() ? -1 : 0);
  FBof = true;
  FEof = FRows.empty();
}

void TDataSet::Last() {
  CheckActive();
  MoveTo(static_cast<int>(FRows.size()) - 1);
  FEof = true;
  FBof = FRows.empty();
}

void TDataSet::Next() {
  CheckActive();
  // At the last row nothing moves, but a pending edit is still posted or cancelled and Eof becomes
  // true.
  if (FCurrent + 1 >= static_cast<int>(FRows.size())) {
    CheckBrowseMode();
    FEof = true;
    return;
  }
  MoveTo(FCurrent + 1);
  FBof = false;
  FEof = false;
}

void TDataSet::Prior() {
  CheckActive();
  // At the first row (or with none) nothing moves, but a pending edit is still resolved and Bof
  // becomes true.
  if (FCurrent <= 0) {
    CheckBrowseMode();
    FBof = true;
    return;
  }
  MoveTo(FCurrent - 1);
  FBof = false;
  FEof = false;
}

int TDataSet::MoveBy(int Distance) {
  CheckActive();
  if (FRows.empty()) return 0;
  // Clamps to the rows and returns the distance actually moved. With 5 rows at index 3, MoveBy(4)
  // moves 1 and sets Eof, since 1 differs from 4; MoveBy(0) clears both flags. An empty set
  // returns 0 and leaves the flags as they are.
  int target = std::clamp(FCurrent + Distance, 0, static_cast<int>(FRows.size()) - 1);
  int moved = target - FCurrent;
  if (moved != 0) MoveTo(target);
  FBof = Distance < 0 && moved != Distance;
  FEof = Distance > 0 && moved != Distance;
  if (moved != 0 && Distance < 0) FEof = false;
  if (moved != 0 && Distance > 0) FBof = false;
  return moved;
}

// One-based; 0 when the data set is closed or has no row.
int TDataSet::RecNo() const noexcept { return Active() && FCurrent >= 0 ? FCurrent + 1 : 0; }

void TDataSet::SetRecNo(int Value) {
  CheckActive();
  if (Value < 1 || Value > RecordCount()) throw EDatabaseError(kRecordNotFound);
  MoveTo(Value - 1);
  FBof = FEof = false;
}

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || FCurrent < 0) return {};
  // The bookmark is the row id as decimal text, empty when there is no row; Refresh keeps ids of
  // rows whose keys match.
  return std::to_string(FRows[FCurrent].Id);
}

bool TDataSet::BookmarkValid(const TBookmark& Bookmark) const noexcept {
  std::int64_t id = 0;
  // Text that does not parse, or an id no longer present, gives false.
  if (!ParseInt(Bookmark, id)) return false;
  return std::any_of(FRows.begin(), FRows.end(), [id](const TRecord& r) { return r.Id == id; });
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  CheckActive();
  std::int64_t id = 0;
  auto it = ParseInt(Bookmark, id)
                ? std::find_if(FRows.begin(), FRows.end(), [id](const TRecord& r) { return r.Id == id; })
                : FRows.end();
  if (it == FRows.end()) throw EDatabaseError(kRecordNotFound);
  MoveTo(static_cast<int>(it - FRows.begin()));
  FBof = FEof = false;
}

// Here any open data set counts as modifiable.
bool TDataSet::CanModify() const { return Active(); }

void TDataSet::Edit() {
  // Already editing or inserting is a no-op; an empty data set switches to Insert.
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  if (!CanModify()) throw EDatabaseError(kReadOnlyDataSet);
  if (FRows.empty()) {
    Insert();
    return;
  }
  Notify(BeforeEdit);
  // The snapshot serves Cancel, OldValue and InternalUpdate.
  FOldValues = FRows[FCurrent].Values;
  FChanged.assign(FFields.size(), false);
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Notify(AfterEdit);
}

void TDataSet::StartInsert(int Index) {
  CheckActive();
  if (!CanModify()) throw EDatabaseError(kReadOnlyDataSet);
  // Resolves a pending edit before the blank row of nulls, with a new id, is inserted at Index.
  CheckBrowseMode();
  Notify(BeforeInsert);
  FRows.insert(FRows.begin() + Index, TRecord{FNextId++, TRow(FFields.size())});
  FCurrent = Index;
  FChanged.assign(FFields.size(), false);
  FOldValues.clear();
  FBof = FEof = false;
  SetState(dsInsert);
  DataEvent(deDataSetChange);
  Notify(OnNewRecord);
  // Defaults set by OnNewRecord do not count as modifications, so CheckBrowseMode cancels an
  // insert that holds only defaults.
  FModified = false;
  Notify(AfterInsert);
}

// Inserts before the current row, or at 0 when there is none.
void TDataSet::Insert() { StartInsert(FCurrent < 0 ? 0 : FCurrent); }

void TDataSet::Append() {
  CheckActive();
  StartInsert(static_cast<int>(FRows.size()));
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert) throw EDatabaseError(kNotEditing);
  // deUpdateRecord lets links write their controls' pending edits into the fields before posting.
  DataEvent(deUpdateRecord);
}

void TDataSet::Post() {
  UpdateRecord();
  Notify(BeforePost);
  // The Required check runs after BeforePost. A failure throws and leaves the data set editing, as
  // does a throwing InternalInsert or InternalUpdate.
  for (const auto& f : FFields)
    if (f->Required && f->IsNull()) throw EDatabaseError("Field '" + f->DisplayLabel() + "' must have a value");
  TRecord& rec = FRows[FCurrent];
  if (FState == dsInsert) {
    TRow stored = InternalInsert(rec.Values);
    // A returned row replaces the local one only when it has the same length, so an empty result
    // keeps what was entered.
    if (stored.size() == rec.Values.size()) rec.Values = std::move(stored);
  } else if (std::find(FChanged.begin(), FChanged.end(), true) != FChanged.end()) {
    TRow stored = InternalUpdate(FOldValues, rec.Values, FChanged);
    if (stored.size() == rec.Values.size()) rec.Values = std::move(stored);
  }
  FOldValues.clear();
  FChanged.clear();
  SetState(dsBrowse);
  DataEvent(deRecordChange);
  Notify(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  Notify(BeforeCancel);
  // A cancelled insert removes its row and clamps the cursor. An insert at the end of 3 rows
  // leaves index 3, which becomes 2.
  if (FState == dsInsert) {
    FRows.erase(FRows.begin() + FCurrent);
    if (FCurrent >= static_cast<int>(FRows.size())) FCurrent = static_cast<int>(FRows.size()) - 1;
    FBof = FCurrent <= 0;
    FEof = FRows.empty();
  } else {
    // An edit is undone by restoring the snapshot taken by Edit.
    FRows[FCurrent].Values = FOldValues;
  }
  FOldValues.clear();
  FChanged.clear();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Notify(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    // Deleting during an insert only cancels it.
    Cancel();
    return;
  }
  if (FRows.empty()) throw EDatabaseError("Cannot perform this operation on an empty data set");
  if (!CanModify()) throw EDatabaseError(kReadOnlyDataSet);
  Notify(BeforeDelete);
  // In edit mode the snapshot is sent, so the stored row is found by its saved values and not by
  // the edited ones.
  const TRow& row = FState == dsEdit ? FOldValues : FRows[FCurrent].Values;
  InternalDelete(row);
  FRows.erase(FRows.begin() + FCurrent);
  if (FCurrent >= static_cast<int>(FRows.size())) FCurrent = static_cast<int>(FRows.size()) - 1;
  FOldValues.clear();
  FChanged.clear();
  FBof = FCurrent <= 0;
  FEof = FRows.empty();
  if (FState != dsBrowse) SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Notify(AfterDelete);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Links hear deCheckBrowseMode before the pending record is posted, or cancelled when nothing
  // changed.
  DataEvent(deCheckBrowseMode);
  if (FState != dsEdit && FState != dsInsert) return;
  UpdateRecord();
  if (FModified)
    Post();
  else
    Cancel();
}

// Matches fresh rows to old records by their key columns, so ids and bookmarks survive a Refresh;
// 0 marks a row as new. Without key columns every row is new. With duplicate keys, emplace keeps
// the first old id, and each fresh row with that key receives it.
std::vector<std::int64_t> TDataSet::IdsByKey(const std::vector<TRecord>& Old, const std::vector<TRow>& Rows) const {
  std::vector<int> keys = KeyColumns();
  std::vector<std::int64_t> ids(Rows.size(), 0);
  if (keys.empty()) return ids;
  auto keyOf = [&keys](const TRow& r) {
    std::string k;
    // Each key column adds its text and its integer reading, followed by the \x1f separator; a
    // column missing from a row adds only the separator.
    for (int c : keys) k += (c < static_cast<int>(r.size()) ? r[c].Text() + std::to_string(r[c].Integer()) : "") + '\x1f';
    return k;
  };
  std::map<std::string, std::int64_t> known;
  for (const auto& rec : Old) known.emplace(keyOf(rec.Values), rec.Id);
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    auto it = known.find(keyOf(Rows[i]));
    if (it != known.end()) ids[i] = it->second;
  }
  return ids;
}

void TDataSet::Refresh() {
  // Resolves a pending edit, then rereads through InternalOpen. The returned columns are ignored,
  // so the fields stay as they are.
  CheckBrowseMode();
  std::int64_t currentId = FCurrent >= 0 ? FRows[FCurrent].Id : 0;
  int currentIndex = FCurrent;
  std::vector<TColumnDef> columns;
  std::vector<TRow> rows;
  InternalOpen(columns, rows);
  std::vector<std::int64_t> ids = IdsByKey(FRows, rows);
  std::vector<TRecord> fresh;
  for (std::size_t i = 0; i < rows.size(); ++i) fresh.push_back({ids[i] != 0 ? ids[i] : FNextId++, std::move(rows[i])});
  FRows = std::move(fresh);
  auto it = std::find_if(FRows.begin(), FRows.end(), [currentId](const TRecord& r) { return r.Id == currentId; });
  // The cursor follows the current record's id. When that record is gone it keeps its index,
  // clamped, so index 4 with 3 rows left becomes 2.
  if (it != FRows.end())
    FCurrent = static_cast<int>(it - FRows.begin());
  else
    FCurrent = FRows.empty() ? -1 : std::min(currentIndex, static_cast<int>(FRows.size()) - 1);
  FBof = FCurrent <= 0;
  FEof = FRows.empty();
  // Links get one deDataSetChange and no scroll event.
  DataEvent(deDataSetChange);
}

void TDataSet::DisableControls() {
  // Calls nest; only the first one records the state and clears the missed-event flag.
  if (FDisableCount++ == 0) {
    FDisabledState = FState;
    FEventsMissed = false;
  }
}

void TDataSet::EnableControls() {
  // An unbalanced call is ignored. Only the outermost call, and only after an event was dropped,
  // sends deUpdateState when the state differs, then deDataSetChange.
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  if (!FEventsMissed) return;
  if (FState != FDisabledState) DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Events are dropped, not queued, so controls later receive one catch-all change without the
  // original Info.
  if (FDisableCount > 0) {
    FEventsMissed = true;
    return;
  }
  // A copied list plus a membership check skips sources that were detached during dispatch.
  std::vector<TDataSource*> sources = FDataSources;  // a handler may detach a source
  for (TDataSource* s : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end()) s->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* Source) {
  if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end())
    FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) { std::erase(FDataSources, Source); }

void TDataSet::AddDetail(TDataSet* Detail) {
  if (std::find(FDetails.begin(), FDetails.end(), Detail) == FDetails.end()) {
    FDetails.push_back(Detail);
    // Registers a free notification, so a freed detail is erased in Notification.
    Detail->FreeNotification(this);
  }
}

void TDataSet::RemoveDetail(TDataSet* Detail) { std::erase(FDetails, Detail); }

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove) std::erase_if(FDetails, [AComponent](TDataSet* d) { return d == AComponent; });
}

void TDataSet::Dispose(bool Freeing) {
  try {
    // Errors raised while closing are swallowed so the data set can still be freed.
    if (Active()) DoClose();
  } catch (...) {
    // Closing never reaches the database; a handler that raises must not stop the data set from being freed.
  }
  std::vector<TDataSource*> sources = FDataSources;
  // Iterates a copy, because SetDataSet removes each source from FDataSources.
  for (TDataSource* s : sources) s->SetDataSet(nullptr);
  inherited::Dispose(Freeing);
}

// ---- TDataSource -------------------------------------------------------------------------------------------------

void TDataSource::SetDataSet(TDataSet* Value) {
  // Unregisters from the old data set and registers with the new one, including a free
  // notification so Notification can clear the pointer. deUpdateState then lets the links recheck
  // their state.
  if (Value == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = Value;
  if (FDataSet) {
    FDataSet->AddDataSource(this);
    FDataSet->FreeNotification(this);
  }
  DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  DataEvent(deUpdateState, 0);
}

// A disabled or unlinked source reports dsInactive.
TDataSetState TDataSource::State() const noexcept { return FDataSet && FEnabled ? FDataSet->State() : dsInactive; }

void TDataSource::Edit() {
  // Starts an edit only with AutoEdit on and while browsing.
  if (AutoEdit && State() == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* ADataSet) const noexcept { return ADataSet && FDataSet == ADataSet; }

void TDataSource::NotifyLinks(TDataEvent Event, std::intptr_t Info) {
  std::vector<TDataLink*> links = FDataLinks;  // a link may leave while it is told
  for (TDataLink* l : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // deUpdateState passes even when disabled, so links can go inactive. OnStateChange runs only
  // when the reported state differs from FState.
  if (Event == deUpdateState) {
    TDataSetState state = State();
    NotifyLinks(Event, Info);
    if (state != FState) {
      FState = state;
      if (OnStateChange) OnStateChange(this);
    }
    return;
  }
  if (!FEnabled) return;
  // Other events are dropped while disabled. Links hear them before the source's own handlers run.
  NotifyLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // The field pointer is passed only for deFieldChange; other events pass null.
      if (OnDataChange) OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Only the loss of this source's own data set matters; the source unregisters and tells its
  // links.
  if (Operation == opRemove && FDataSet && AComponent == FDataSet) {
    FDataSet->RemoveDataSource(this);
    FDataSet = nullptr;
    DataEvent(deUpdateState, 0);
  }
}

void TDataSource::Dispose(bool Freeing) {
  // Detaches the data set, then every link, from a copy, because SetDataSource edits FDataLinks.
  SetDataSet(nullptr);
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* l : links) l->SetDataSource(nullptr);
  inherited::Dispose(Freeing);
}

// ---- TDataLink ---------------------------------------------------------------------------------------------------

TDataLink::~TDataLink() {
  // Removes itself straight from the source's list, so the source never calls a freed link.
  if (FDataSource) std::erase(FDataSource->FDataLinks, this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) std::erase(FDataSource->FDataLinks, this);
  FDataSource = Value;
  if (FDataSource) FDataSource->FDataLinks.push_back(this);
  // Recomputes the active and editing flags for the new source.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const noexcept { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Edit() {
  // A read-only link never starts an edit. FEditing is updated by the deUpdateState that the edit
  // sends during this call.
  if (FDataSource && !ReadOnly) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // FUpdating stays true while UpdateData runs, so field changes it makes do not come back as
  // RecordChanged. It is reset on an exception, which is rethrown.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (Value) {
    // Activation resets the window to the top, then moves it to the current record before
    // ActiveChanged runs.
    FFirstRecord = 0;
    AdjustWindow();
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (Value == FEditing) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  // Active requires a source, that the source is enabled, and an open data set. Editing requires
  // edit or insert mode, seen through an enabled source, on a writable link.
  SetActive(FDataSource && FDataSource->Enabled() && ds && ds->Active());
  TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
  SetEditing((state == dsEdit || state == dsInsert) && !ReadOnly);
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive link ignores every event except deUpdateState.
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deDataSetChange:
      AdjustWindow();
      DataSetChanged();
      break;
    case deDataSetScroll:
      AdjustWindow();
      DataSetScrolled(static_cast<int>(Info));
      break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(Info)); break;
    default: break;
  }
}

void TDataLink::SetBufferCount(int Value) {
  // The window holds at least one row.
  FBufferCount = std::max(1, Value);
  AdjustWindow();
}

// Keeps the current row inside [FFirstRecord, FFirstRecord + FBufferCount). With 10 rows, buffer 5
// and current 7, a window at 0 moves to 3. If the rows shrink to 6 with current 5, the limit
// max(0, 6 - 5) = 1 pulls the first row from 3 to 1.
void TDataLink::AdjustWindow() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->FCurrent < 0) {
    FFirstRecord = 0;
    return;
  }
  if (ds->FCurrent < FFirstRecord) FFirstRecord = ds->FCurrent;
  if (ds->FCurrent >= FFirstRecord + FBufferCount) FFirstRecord = ds->FCurrent - FBufferCount + 1;
  int maxFirst = std::max(0, ds->RecordCount() - FBufferCount);
  FFirstRecord = std::clamp(FFirstRecord, 0, std::max(0, std::min(maxFirst, ds->FCurrent)));
}

int TDataLink::ActiveRecord() const noexcept {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return 0;
  int index = ds->FActiveBuffer >= 0 ? ds->FActiveBuffer : ds->FCurrent;
  // The position within the window. During a SetActiveRecord loop it reports the row being read,
  // and it never goes below 0.
  return std::max(0, index - FFirstRecord);
}

void TDataLink::SetActiveRecord(int Value) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  int index = FFirstRecord + Value;
  // The current record reads as itself (so edits show); any other row of the window is read in place.
  ds->FActiveBuffer = index == ds->FCurrent || index < 0 || index >= ds->RecordCount() ? -1 : index;
}

int TDataLink::RecordCount() const noexcept {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return 0;
  // Fewer rows near the end: with 10 rows, first row 8 and buffer 5, the result is 2.
  return std::min(FBufferCount, ds->RecordCount() - FFirstRecord);
}

// ---- TFieldDataLink ----------------------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  // Changing the name rebinds the field at once.
  FFieldName = Value;
  UpdateField();
}

bool TFieldDataLink::CanModify() const noexcept {
  TDataSet* ds = DataSet();
  // Needs a writable link, a field that was found and is writable, and a data set that can be
  // modified.
  return !ReadOnly && FField && !FField->ReadOnly && ds && ds->CanModify();
}

void TFieldDataLink::Reset() {
  FModified = false;
  // Clears the pending-edit flag and lets the control reload from the field.
  if (OnDataChange) OnDataChange(Control);
}

void TFieldDataLink::UpdateField() {
  TDataSet* ds = DataSet();
  // Looks the field up only while active, so fields freed by a closed data set are not held. An
  // unknown name gives null.
  FField = Active() && ds && !FFieldName.empty() ? ds->FindField(FFieldName) : nullptr;
}

void TFieldDataLink::ActiveChanged() {
  // Rebinds before OnActiveChange, so the handler sees the new field.
  UpdateField();
  if (OnActiveChange) OnActiveChange(Control);
  Reset();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(Control);
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  Reset();
}

void TFieldDataLink::RecordChanged(TField* Field) {
  // Null stands for the whole record; changes to other fields are ignored.
  if (Field == nullptr || Field == FField) Reset();
}

void TFieldDataLink::UpdateData() {
  // Runs only when the control marked an edit. The flag is cleared after the handler, so a handler
  // that throws leaves it set.
  if (!FModified) return;
  if (OnUpdateData) OnUpdateData(Control);
  FModified = false;
}

}  // namespace korvella
