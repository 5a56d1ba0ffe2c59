// The script-events editor.
#include "design/KVDsnEventsEditor.h"

#include <memory>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVControl.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The status bar fills the window's bottom strip: it starts at 342 - 19 = 323 and spans the full
// 475-pixel width.
constexpr int kStatusBarHeight = 19;

// Takes the control by value and returns the changed copy, so it can wrap a DialogControl(...)
// result directly in a member initializer.
TKVDialogControl Anchored(TKVDialogControl AControl, TAnchors AAnchors) {
  AControl.Anchors = AAnchors;
  return AControl;
}

// The OK and Cancel buttons are anchored right and bottom so they follow the window's lower right
// corner. Default makes a button answer Enter and Cancel makes it answer Escape.
TKVDialogControl Button(TKVDialogControl AControl, TModalResult AResult, bool ADefault, bool ACancel) {
  AControl.ModalResult = AResult;
  AControl.Default = ADefault;
  AControl.Cancel = ACancel;
  return Anchored(std::move(AControl), {akRight, akBottom});
}

}  // namespace

// Tab order runs OK 0, Cancel 1, memo 2, list 3; the labels and status bar keep -1. FEvents is a
// new collection without an owner, the private copy that the dialog edits.
TfrmEventsEditor::TfrmEventsEditor()
    : Caption(RSScriptEditorCaption),
      EventLabel(DialogControl(RSScriptEditorEvent, 8, 8, 28, 13)),
      CodeLabel(DialogControl(RSScriptEditorCode, 140, 8, 25, 13)),
      EventList(Anchored(DialogControl("", 8, 24, 128, 257, 3), {akLeft, akTop, akBottom})),
      CodeMemo(Anchored(DialogControl("", 140, 24, 321, 230, 2), {akLeft, akTop, akRight, akBottom})),
      OKButton(Button(DialogControl(RSOKButton, 300, 262, 75, 25, 0), mrOk, true, false)),
      CancelButton(Button(DialogControl(RSCancelButton, 386, 262, 75, 25, 1), mrCancel, false, true)),
      StatusBar(DialogControl("", 0, kHeight - kStatusBarHeight, kWidth, kStatusBarHeight)),
      FEvents(TKVScriptEvents::Create(nullptr)) {
  StatusBar.Align = alBottom;
}

// A null control returns false without opening anything. The unique_ptr frees the editor on every
// return path, and only an mrOk result writes the copy back to the control.
bool TfrmEventsEditor::EditScriptEvents(TKVCustomControl* AControl) {
  if (AControl == nullptr) return false;
  auto editor = std::make_unique<TfrmEventsEditor>();
  editor->FEvents->Assign(AControl->get_ScriptEvents());
  // Show runs before the modal loop so the memo already holds the selected event's code when the
  // window appears.
  editor->Show();
  if (IDEShowModal(*editor) != mrOk) return false;
  AControl->get_ScriptEvents()->Assign(editor->FEvents.get());
  return true;
}

void TfrmEventsEditor::Show() {
  FSelected = 0;
  // The entry chosen is the event of the collection's first item, compared case-insensitively, not
  // the first bold entry in list order. If that event is not one of the 23 names, entry 0 stays
  // selected.
  if (FEvents->Count() > 0) {
    const std::string first = FEvents->GetItem(0)->GetEvent();
    for (std::size_t i = 0; i < EventNames.size(); ++i)
      if (SameText(EventNames[i], first)) FSelected = static_cast<int>(i);
  }
  // On the first Show FShown is -1, so nothing is saved and the memo is only loaded.
  SelectionStep();
}

void TfrmEventsEditor::ClickEvent(int AIndex) {
  // A click outside 0..22 is ignored and the current selection stays.
  if (AIndex < 0 || AIndex >= static_cast<int>(EventNames.size())) return;
  FSelected = AIndex;
  SelectionStep();
}

// An event counts as bold once it has an item, so an event visited with an empty memo also shows
// bold.
bool TfrmEventsEditor::EntryBold(int AIndex) const {
  return AIndex >= 0 && AIndex < static_cast<int>(EventNames.size()) &&
         FEvents->FindEvent(EventNames[static_cast<std::size_t>(AIndex)]) != nullptr;
}

// Saves the memo into the shown event's item, creating the item if needed, then switches to the
// selected event and loads its code or clears the memo. For example, with onClick (3) shown and a
// click on onBlur (1), the memo goes into onClick's item and onBlur's code is loaded.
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

// This saves the memo of the event on screen. Because FSelected equals FShown here, that event's
// code is simply reloaded afterwards.
TModalResult TfrmEventsEditor::OK() {
  SelectionStep();
  return mrOk;
}

}  // namespace korvella
