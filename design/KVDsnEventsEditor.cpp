// The script-events editor.
#include "design/KVDsnEventsEditor.h"

#include <memory>

#include "Lib/forms/KVControl.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

TfrmEventsEditor::TfrmEventsEditor() : FEvents(TKVScriptEvents::Create(nullptr)) {}

bool TfrmEventsEditor::EditScriptEvents(TKVCustomControl* AControl) {
  if (AControl == nullptr) return false;
  auto editor = std::make_unique<TfrmEventsEditor>();
  editor->FEvents->Assign(AControl->get_ScriptEvents());
  editor->Show();
  if (IDEShowModal(*editor) != mrOk) return false;
  AControl->get_ScriptEvents()->Assign(editor->FEvents.get());
  return true;
}

void TfrmEventsEditor::Show() {
  FSelected = 0;
  if (FEvents->Count() > 0) {
    const std::string first = FEvents->GetItem(0)->GetEvent();
    for (std::size_t i = 0; i < EventNames.size(); ++i)
      if (SameText(EventNames[i], first)) FSelected = static_cast<int>(i);
  }
  SelectionStep();
}

void TfrmEventsEditor::ClickEvent(int AIndex) {
  if (AIndex < 0 || AIndex >= static_cast<int>(EventNames.size())) return;
  FSelected = AIndex;
  SelectionStep();
}

bool TfrmEventsEditor::EntryBold(int AIndex) const {
  return AIndex >= 0 && AIndex < static_cast<int>(EventNames.size()) &&
         FEvents->FindEvent(EventNames[static_cast<std::size_t>(AIndex)]) != nullptr;
}

void TfrmEventsEditor::SelectionStep() {
  if (FShown >= 0) {
    const std::string shown = EventNames[static_cast<std::size_t>(FShown)];
    TKVScriptEventsItem* item = FEvents->FindEvent(shown);
    if (item == nullptr) item = FEvents->Add(shown);
    // Written in place: an event visited with an empty memo keeps its item (the setter would drop a blank one).
    item->GetEventCode()->Assign(&FMemo);
  }
  FShown = FSelected;
  const TKVScriptEventsItem* item = FEvents->FindEvent(EventNames[static_cast<std::size_t>(FShown)]);
  if (item != nullptr)
    FMemo.Assign(item->GetEventCode());
  else
    FMemo.Clear();
}

TModalResult TfrmEventsEditor::OK() {
  SelectionStep();
  return mrOk;
}

}  // namespace korvella
