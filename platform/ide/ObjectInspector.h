// The property grid of the form designer: every published property of the selected components, each with the editor
// that edits it (the one registered for its type, class and name, else the plain editor of its kind). The properties
// of an object that its editor opens follow it, named by their path ("Font.Color").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ide/DesignEditors.h"

namespace korvella {

class TObjectInspector {
 public:
  struct TRow {
    std::string Name;      // the property's path from the inspected component
    std::string TypeName;  // the property's type: the class name for an object
    TOwned<TPropertyEditor> Editor;
  };

  void Show() noexcept { ++FShowCount; }
  int ShowCount() const noexcept { return FShowCount; }

  // Lists the published properties (not the events) common to every object of ASelection.
  void Inspect(IDesigner* ADesigner, const std::vector<TPersistent*>& ASelection);
  const std::vector<TRow>& Rows() const noexcept { return FRows; }
  // The row of that path (ignoring case); null when none.
  const TRow* FindRow(std::string_view AName) const;

 private:
  void AddRows(IDesigner* ADesigner, const std::vector<TPersistent*>& AObjects, const std::string& APrefix,
               int ADepth);

  std::vector<TRow> FRows;
  int FShowCount = 0;
};

// The editor class for AProp of objects of AClass: the registered one, else the environment's own for its kind.
TClass FindEditorClass(TClass AClass, const TPropInfo& AProp);

}  // namespace korvella
