// What every data-bound control shares: the tests of a data source and a field, the text a field shows for editing,
// the data link that marks its control for the next update, and the binding (data source, field name, link, the
// text last rendered) that each bound control holds.
//
// A bound control renders the field's value through CheckData and writes a posted value back only when it differs
// from the text it last rendered: a page that still shows an earlier record (its update lost or not yet arrived)
// posts that record's text unchanged, and an unchanged text writes nothing, so it cannot land in the record the data
// set has moved to since. Every move of the record marks the bound controls, so the next reply carries the new
// record's values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Lib/forms/KVControl.h"
#include "platform/data/DB.h"

namespace korvella {

// True when the data set is editing or inserting.
bool InEditMode(const TDataSet* ADataSet);
// True when the source is assigned, has a data set, and the data set is open.
bool CheckDataSource(const TDataSource* ADataSource);
// The test above and a non-empty field name; AField is then the data set's field of that name (raises
// EDatabaseError for an unknown name). AField is null when the result is false.
bool CheckDataSource(const TDataSource* ADataSource, const std::string& AFieldName, TField*& AField);
// The field's edit text; for a binary large object field without a get-text handler, its value as a string.
std::string GetFieldText(const TField* AField);
// The field AFieldName of ADataSet, which AControl names in its property AProperty. When the data set has no such
// field, raises EDatabaseError naming the form file of AControl's owner (or the owner's class), the control, its
// class and property, and the fields there are: the message a developer needs to mend the form file.
TField* NamedField(const TComponent* AControl, const TDataSet* ADataSet, const std::string& AFieldName,
                   std::string_view AProperty);

// The link of a bound control: the inherited handling, then the control is marked for the next update on the
// changes of activity, editing, layout, field values, rows and position.
class TKVDataLink : public TDataLink {
 public:
  explicit TKVDataLink(TKVCustomControl* AControl) : FControl(AControl) {}
  TKVCustomControl* Control() const noexcept { return FControl; }
  void DataEvent(TDataEvent Event, std::intptr_t Info) override;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void InvalidateControl();

 private:
  TKVCustomControl* FControl;
};

// The binding a bound control holds: its data source (not owned), field name, owned link and the text last
// rendered. The control forwards Notification and its data-source setter here.
class TKVDBBinding {
 public:
  explicit TKVDBBinding(TKVCustomControl* AControl);
  // Uses ALink instead of a plain TKVDataLink (for controls whose link does more).
  TKVDBBinding(TKVCustomControl* AControl, std::unique_ptr<TKVDataLink> ALink);
  TKVDBBinding(const TKVDBBinding&) = delete;
  TKVDBBinding& operator=(const TKVDBBinding&) = delete;

  TDataSource* DataSource() const noexcept { return FDataLink->DataSource(); }
  // Stores the source, hands it to the link and asks to be told when it is freed.
  void SetDataSource(TDataSource* AValue);
  std::string DataField;
  bool AutoEditable = false;
  TKVDataLink* DataLink() const noexcept { return FDataLink.get(); }

  // The bound field (CheckDataSource with DataField), or null when not bound; a DataField the data set does not have
  // raises as NamedField does.
  TField* Field() const;
  // Clears the data source when it is the component being removed.
  void Notification(TComponent* AComponent, TOperation AOperation);
  // Remembers the text the control now shows for its field; Forget: the control shows no field.
  void Rendered(const std::string& AText) { FRendered = AText; }
  void Forget() { FRendered.reset(); }
  const std::optional<std::string>& LastRendered() const noexcept { return FRendered; }
  // Whether a posted text must be written: bound, and different from the text last rendered (when the control has
  // been rendered) and from the field's text as GetFieldText gives it.
  bool MustWrite(const TField* AField, const std::string& AText) const;
  // Puts the data set into edit state through the data source (its AutoEdit decides).
  void Edit() const;

 private:
  TKVCustomControl* FControl;
  std::unique_ptr<TKVDataLink> FDataLink;
  std::optional<std::string> FRendered;
};

}  // namespace korvella
