// The form designer's property grid: which properties it lists, and the editor each one gets.
#include "platform/ide/ObjectInspector.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/ide/DesignIntf.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Nested objects are opened this many levels deep at most.
constexpr int kMaxDepth = 3;

// The type name registrations use: the class name of an object, the declared type name otherwise.
std::string PropertyType(const TPropInfo& AProp) {
  const TClass objectClass = AProp.ObjectClass();
  return objectClass != nullptr ? std::string(objectClass->Name) : std::string(AProp.TypeName);
}

bool PublishedByAll(const std::vector<TPersistent*>& AObjects, const TPropInfo& AProp) {
  return std::all_of(AObjects.begin(), AObjects.end(),
                     [&](const TPersistent* AObject) { return FindPropInfo(AObject->ClassType(), AProp.Name) == &AProp; });
}

TClass KindEditor(const TPropInfo& AProp) {
  switch (AProp.Kind) {
    case pkString: return &TStringProperty::StaticClass();
    case pkInteger: return &TIntegerProperty::StaticClass();
    case pkBoolean:
    case pkEnumeration: return &TEnumProperty::StaticClass();
    case pkPersistent:
    case pkComponent:
    case pkStrings:
    case pkCollection: return &TClassProperty::StaticClass();
    default: return &TPropertyEditor::StaticClass();
  }
}

}  // namespace

TClass FindEditorClass(TClass AClass, const TPropInfo& AProp) {
  if (TClass registered = IDERegistry().FindPropertyEditor(AClass, PropertyType(AProp), AProp.Name))
    return registered;
  return KindEditor(AProp);
}

void TObjectInspector::Inspect(IDesigner* ADesigner, const std::vector<TPersistent*>& ASelection) {
  FRows.clear();
  if (!ASelection.empty() && ASelection.front() != nullptr) AddRows(ADesigner, ASelection, "", 0);
}

void TObjectInspector::AddRows(IDesigner* ADesigner, const std::vector<TPersistent*>& AObjects,
                               const std::string& APrefix, int ADepth) {
  const TClass cls = AObjects.front()->ClassType();
  for (const TPropInfo* prop : cls->AllProps) {
    // A property a descendant publishes again is listed once, in the descendant's form; with several objects, only
    // the properties they share, so that one editor can set it on each of them.
    if (prop->Kind == pkEvent || !PublishedByAll(AObjects, *prop)) continue;
    TRow row{APrefix + std::string(prop->Name), PropertyType(*prop),
             TPropertyEditor::NewEditor(FindEditorClass(cls, *prop), ADesigner, AObjects, prop)};
    const bool opens = row.Editor->GetAttributes().Contains(paSubProperties);
    const std::string path = row.Name + ".";
    FRows.push_back(std::move(row));
    // A reference to another component is shown by its name only.
    if (!opens || prop->Kind == pkComponent || ADepth + 1 >= kMaxDepth || prop->GetObj == nullptr) continue;
    std::vector<TPersistent*> nested;
    for (TPersistent* object : AObjects)
      if (auto* value = ObjectAs<TPersistent>(prop->GetObj(object))) nested.push_back(value);
    if (nested.size() == AObjects.size()) AddRows(ADesigner, nested, path, ADepth + 1);
  }
}

const TObjectInspector::TRow* TObjectInspector::FindRow(std::string_view AName) const {
  for (const TRow& row : FRows)
    if (SameText(row.Name, AName)) return &row;
  return nullptr;
}

}  // namespace korvella
