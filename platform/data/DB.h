// The data-access layer's core: typed values, fields, data sets with their browse/edit/insert states and
// navigation, data sources and the data links through which controls follow a data set.
//
// A data set keeps the rows of its last open in memory; navigation, bookmarks and field access work on that copy,
// while Post and Delete go to the database through the subclass (TSQLQuery). Every change of position, state or
// value is told to the data sources attached to the data set, and through them to their data links, unless the
// data set's controls are disabled (DisableControls/EnableControls nest; the last EnableControls tells the links
// once that everything changed).
//
// Usage:
//   auto q = TComponent::Create<TSQLQuery>(Owner);      // platform/data/SQLQuery.h
//   q->SetConnection(conn); q->SetSQL("SELECT id, title FROM tasks WHERE done = :done");
//   q->ParamByName("done").SetAsBoolean(false); q->Open();
//   for (q->First(); !q->Eof(); q->Next()) use(q->FieldByName("title")->AsString());
//   q->Edit(); q->FieldByName("title")->SetText("New"); q->Post();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

namespace korvella {

// Every failure of the data-access layer (state, unknown names, conversions refused by a field, the database).
KV_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum TFieldType {
  ftUnknown,
  ftString,    // text with a declared size (0 = unlimited)
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftBCD,       // an exact decimal number, held as its decimal text (a number given as a double or integer stays one)
  ftDate,
  ftTime,
  ftDateTime,
  ftMemo,      // long text, a binary large object holding text
  ftBlob,      // bytes
  ftGraphic    // bytes holding a picture
};

// A value as the data set holds it: null, an integer (also Booleans as 0/1), a float (also TDateTime) or bytes
// (text and binary large objects).
class TDBValue {
 public:
  TDBValue() = default;
  TDBValue(std::int64_t V) : FValue(V) {}
  TDBValue(int V) : FValue(static_cast<std::int64_t>(V)) {}
  TDBValue(double V) : FValue(V) {}
  TDBValue(std::string V) : FValue(std::move(V)) {}
  TDBValue(const char* V) : FValue(std::string(V)) {}

  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(FValue); }
  bool IsInteger() const noexcept { return std::holds_alternative<std::int64_t>(FValue); }
  bool IsFloat() const noexcept { return std::holds_alternative<double>(FValue); }
  bool IsText() const noexcept { return std::holds_alternative<std::string>(FValue); }
  std::int64_t Integer() const noexcept;     // 0 unless integer (floats truncated)
  double Float() const noexcept;             // 0 unless a number
  const std::string& Text() const noexcept;  // empty unless text
  bool operator==(const TDBValue& Other) const noexcept = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> FValue;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TDataEvent {
  deFieldChange,       // Info: the TField*
  deRecordChange,      // the current record's values changed (Cancel, Post's reply)
  deDataSetChange,     // rows changed (open, insert, delete, refresh, enable controls)
  deDataSetScroll,     // Info: the distance moved
  deLayoutChange,      // fields added or removed
  deUpdateRecord,      // links write pending edits (before Post)
  deUpdateState,       // open, close, edit, insert, post, cancel
  deCheckBrowseMode,   // before the data set leaves its record
  deFocusControl       // Info: the TField* to focus
};

class TDataSet;
class TDataSource;
class TDataLink;

// One column of a data set. Owned by its data set; valid while the data set is open.
class TField {
 public:
  using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
  using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;
  using TFieldNotifyEvent = std::function<void(TField* Sender)>;

  TField(TDataSet* ADataSet, std::string AFieldName, TFieldType ADataType, int ASize, int AIndex);

  TDataSet* DataSet() const noexcept { return FDataSet; }
  const std::string& FieldName() const noexcept { return FFieldName; }
  TFieldType DataType() const noexcept { return FDataType; }
  int Size() const noexcept { return FSize; }          // characters of a string field, 0 = unlimited
  int Index() const noexcept { return FIndex; }        // position among the data set's fields
  bool IsBlob() const noexcept;                        // memo, blob, graphic
  bool IsDateTimeType() const noexcept;                // date, time, date-time

  // Shown properties.
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
  int DisplayWidth() const noexcept;
  void SetDisplayWidth(int Value) noexcept { FDisplayWidth = Value; }
  bool Visible = true;
  bool ReadOnly = false;
  bool Required = false;
  TFieldGetTextEvent OnGetText;  // replaces DisplayText/Text
  TFieldSetTextEvent OnSetText;  // replaces SetText's conversion
  TFieldNotifyEvent OnChange;    // after the value changed

  // Value of the current record (of the data link's active record while a grid reads its buffers).
  bool IsNull() const;
  TDBValue Value() const;
  std::string AsString() const;        // text as stored; numbers and dates in their display form; "" for null
  std::int64_t AsInteger() const;      // raises EDatabaseError when the text is no integer
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // Display text: dates "yyyy-mm-dd", times "hh:nn:ss", date-times "yyyy-mm-dd hh:nn:ss", Booleans "True"/"False",
  // floats in their shortest exact form, decimals and dates read as text (StoredDateTime) as they are, "" for null.
  // The edit text is the same form, which SetText reads back.
  std::string DisplayText() const;
  std::string Text() const;

  // Writing needs the data set in edit or insert state and a field that is not read-only (EDatabaseError).
  void SetValue(const TDBValue& Value);
  void SetAsString(const std::string& Value);   // stores the text as it is for text fields, converts for others
  void SetAsInteger(std::int64_t Value);
  void SetAsFloat(double Value);
  void SetAsDateTime(TDateTime Value);
  void SetAsBoolean(bool Value);
  // The text-to-value conversion (through OnSetText when assigned); "" clears a field that is not text.
  void SetText(const std::string& Value);
  void Clear();
  // The value before the current edit (the stored one).
  TDBValue OldValue() const;
  bool Modified() const;  // changed in the current edit

 private:
  friend class TDataSet;
  std::string FormatValue(const TDBValue& V) const;
  TDBValue ParseText(const std::string& S) const;
  TDataSet* FDataSet;
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  int FIndex;
  std::string FDisplayLabel;
  int FDisplayWidth = 0;
};

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A bookmark names a record for GotoBookmark: the text of a record number kept for the record's life (also across
// Refresh when its key is the same). Empty = none.
using TBookmark = std::string;

// A data set: rows in memory, the current record, states, and the events of the platform's data sets.
class TDataSet : public TComponent {
 public:
  KV_CLASS(TDataSet, TComponent)
  using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

  // ---- opening -------------------------------------------------------------------------------------------------
  bool Active() const noexcept { return FState != dsInactive; }
  // While the data set is read from a form file, true waits for Loaded (its connection is set by then).
  void SetActive(bool Value);
  KV_PUBLISHED_PROP(Active, Active, SetActive)
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const noexcept { return FState; }

  // ---- fields --------------------------------------------------------------------------------------------------
  int FieldCount() const noexcept { return static_cast<int>(FFields.size()); }
  TField* Fields(int Index) const;
  TField* FindField(std::string_view FieldName) const noexcept;  // ignoring ASCII case; null when none
  TField* FieldByName(std::string_view FieldName) const;         // raises EDatabaseError "Field 'X' not found"
  // Appends the names of the data set's fields to List, in order, whatever its state: an open data set's fields, a
  // closed one's as they would be on opening (InternalFieldNames), without opening it.
  void GetFieldNames(TStrings* List) const;
  // Blob content as a stream: reading gets a copy; writing replaces the field's value when the stream is freed
  // (needs edit or insert state, like every write).
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);

  // ---- navigation ----------------------------------------------------------------------------------------------
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int Distance);  // the distance actually moved
  bool Bof() const noexcept { return FBof; }
  bool Eof() const noexcept { return FEof; }
  bool IsEmpty() const noexcept { return FRows.empty(); }
  int RecordCount() const noexcept { return static_cast<int>(FRows.size()); }
  int RecNo() const noexcept;  // 1-based; 0 when empty or closed
  void SetRecNo(int Value);
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& Bookmark);  // raises EDatabaseError "Record not found" for a stale bookmark
  bool BookmarkValid(const TBookmark& Bookmark) const noexcept;

  // ---- editing -------------------------------------------------------------------------------------------------
  virtual bool CanModify() const;
  void Edit();
  void Insert();  // a new record before the current one
  void Append();  // a new record at the end
  void Delete();
  void Post();
  void Cancel();
  void Refresh();  // reads the rows again, keeping the current record when its key is still there
  void CheckBrowseMode();  // posts a modified edit, cancels an unmodified one
  void UpdateRecord();     // asks the links to write their pending edits
  bool Modified() const noexcept { return FModified; }

  // ---- controls ------------------------------------------------------------------------------------------------
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const noexcept { return FDisableCount > 0; }

  // ---- master-detail -------------------------------------------------------------------------------------------
  // Data sets whose master source shows this data set (kept by the details themselves).
  const std::vector<TDataSet*>& DetailDataSets() const noexcept { return FDetails; }
  void AddDetail(TDataSet* Detail);  // called by a detail when it takes this data set as its master
  void RemoveDetail(TDataSet* Detail);

  // ---- events --------------------------------------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforeInsert, AfterInsert, OnNewRecord;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
  TDataSetNotifyEvent BeforeScroll, AfterScroll;

  // Sends an event to every data source and link (nothing while controls are disabled).
  void DataEvent(TDataEvent Event, std::intptr_t Info = 0);

 protected:
  // ---- what a concrete data set provides -----------------------------------------------------------------------
  struct TColumnDef {
    std::string Name;
    TFieldType DataType = ftString;
    int Size = 0;
  };
  using TRow = std::vector<TDBValue>;
  // Reads the columns and every row.
  virtual void InternalOpen(std::vector<TColumnDef>& Columns, std::vector<TRow>& Rows) = 0;
  virtual void InternalClose() {}
  // The names of the fields the closed data set would have, learned without opening it; none here.
  virtual std::vector<std::string> InternalFieldNames() const { return {}; }
  // Writes a new row; returns the row as stored (defaults and generated keys filled in).
  virtual TRow InternalInsert(const TRow& Row) = 0;
  // Writes the changed values of a row; Old is the row as read. Returns the row as stored.
  virtual TRow InternalUpdate(const TRow& Old, const TRow& Row, const std::vector<bool>& Changed) = 0;
  virtual void InternalDelete(const TRow& Row) = 0;
  // Columns naming a row for Refresh (empty: positions are kept by record number).
  virtual std::vector<int> KeyColumns() const { return {}; }

  void Dispose(bool Freeing) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;

  void CheckActive() const;    // EDatabaseError "Cannot perform this operation on a closed data set"
  void CheckInactive() const;  // EDatabaseError "Cannot perform this operation on an open data set"

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;
  struct TRecord {
    std::int64_t Id;  // bookmark
    TRow Values;
  };
  void DoOpen();
  void DoClose();
  const TRow* ActiveRow() const noexcept;
  TDBValue GetFieldValue(const TField* Field) const;
  void SetFieldValue(TField* Field, const TDBValue& Value);
  void CheckEditing(const TField* Field) const;
  void SetState(TDataSetState Value);
  void MoveTo(int Index);
  void StartInsert(int Index);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void Notify(const TDataSetNotifyEvent& Event);
  std::vector<std::int64_t> IdsByKey(const std::vector<TRecord>& Old, const std::vector<TRow>& Rows) const;

  TDataSetState FState = dsInactive;
  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<TRecord> FRows;
  int FCurrent = -1;       // index into FRows, -1 when empty
  int FActiveBuffer = -1;  // a row a grid's link reads instead of the current one, -1 when none
  std::int64_t FNextId = 1;
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  bool FStreamedActive = false;
  TRow FOldValues;         // the current record before Edit
  std::vector<bool> FChanged;
  int FDisableCount = 0;
  bool FEventsMissed = false;
  TDataSetState FDisabledState = dsInactive;
  std::vector<TDataSource*> FDataSources;
  std::vector<TDataSet*> FDetails;
};

// Connects data-aware controls to a data set.
class TDataSource : public TComponent {
 public:
  KV_CLASS(TDataSource, TComponent)
  using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

  TDataSet* DataSet() const noexcept { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit = true;
  // The data set's state; dsInactive without an enabled data set.
  TDataSetState State() const noexcept;
  // Puts the data set into edit state when AutoEdit is true and it is browsing.
  void Edit();
  bool IsLinkedTo(const TDataSet* ADataSet) const noexcept;

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;
  KV_PUBLISHED_VAR(AutoEdit)
  KV_PUBLISHED_PROP(DataSet, DataSet, SetDataSet)
  KV_PUBLISHED_PROP(Enabled, Enabled, SetEnabled)
  KV_PUBLISHED_VAR(OnDataChange)
  KV_PUBLISHED_VAR(OnStateChange)
  KV_PUBLISHED_VAR(OnUpdateData)

  const std::vector<TDataLink*>& DataLinks() const noexcept { return FDataLinks; }

 protected:
  void Dispose(bool Freeing) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void NotifyLinks(TDataEvent Event, std::intptr_t Info);
  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

// The link a control keeps to a data source. Subclasses override the notifications they care about.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const noexcept { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const noexcept;
  bool Active() const noexcept { return FActive; }
  bool Editing() const noexcept { return FEditing; }
  bool ReadOnly = false;
  // Puts the data set into edit state through the data source (AutoEdit); true when it is editing afterwards.
  bool Edit();
  // Asks the link to write its pending edit (UpdateData) before the data set posts or moves.
  void UpdateRecord();

  // A window of BufferCount records around the current one, for grids: ActiveRecord (0-based within the window)
  // chooses the record whose values the fields show; RecordCount is the number of records in the window.
  int BufferCount() const noexcept { return FBufferCount; }
  void SetBufferCount(int Value);
  int ActiveRecord() const noexcept;
  void SetActiveRecord(int Value);
  int RecordCount() const noexcept;

  // Called by the data source for every event; dispatches to the notifications below.
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*Distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* /*Field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*Field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void AdjustWindow();
  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
  int FBufferCount = 1;
  int FFirstRecord = 0;  // index of the window's first record in the data set
};

// A link to one field, with callbacks instead of overrides, for simple bound controls.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const noexcept { return FFieldName; }
  void SetFieldName(const std::string& Value);
  TField* Field() const noexcept { return FField; }
  TObject* Control = nullptr;
  bool CanModify() const noexcept;
  bool Modified() const noexcept { return FModified; }
  void SetModified() noexcept { FModified = true; }  // the control holds a value not yet written
  void Reset();                                     // the control shows the field again

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};

// The shortest text that reads back to the same double (the display form of floats), shared with the drivers: a
// value sent in it compares equal with the decimal the database holds when the double was read from one.
std::string FloatText(double V);

// The display and edit form of dates and times, shared with the drivers (ISO forms, read back with or without
// fractions and zone suffixes). Raise EDatabaseError "'S' is not a valid date" when S has no such form.
std::string DateTimeToISO(TDateTime Value, TFieldType DataType);
TDateTime ISOToDateTime(std::string_view S);
// A date or time a driver reads as text: its TDateTime when DateTimeToISO gives Comparable back (Text without what the
// database adds to it on output, such as a zone), and otherwise Text itself (a date holding a time, another
// separator, fractions finer than milliseconds, a value no date can hold), so that the value shows and compares as
// the database holds it.
TDBValue StoredDateTime(const std::string& Text, std::string_view Comparable, TFieldType DataType);

}  // namespace korvella
