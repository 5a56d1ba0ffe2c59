// The modal editor of a control's client script events: a list of the 23 browser events (those with code shown
// bold) and a memo with the code of the selected one. It edits a private copy of the events, which goes back to
// the control only when the user confirms. The window's user is the environment's modal hook.
#pragma once

#include <array>
#include <string>

#include "Lib/forms/KVScriptEvents.h"
#include "design/KVDsnDialogControl.h"
#include "platform/ide/IDEServices.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVCustomControl;

class TfrmEventsEditor : public TObject {
 public:
  KV_CLASS(TfrmEventsEditor, TObject)
  static constexpr std::array<const char*, 23> EventNames = {
      "onAbort",     "onBlur",      "onChange",   "onClick",     "onDblClick",  "onDragDrop",
      "onError",     "onFocus",     "onKeyDown",  "onKeyPress",  "onKeyUp",     "onLoad",
      "onMouseDown", "onMouseMove", "onMouseOut", "onMouseOver", "onMouseUp",   "onMove",
      "onReset",     "onResize",    "onSelect",   "onSubmit",    "onUnload"};

  // Edits AControl's script events; true when the user confirmed (the events were copied back).
  static bool EditScriptEvents(TKVCustomControl* AControl);

  // The window's size and the height of an entry of the owner-drawn event list.
  static constexpr int kWidth = 475;
  static constexpr int kHeight = 342;
  static constexpr int kItemHeight = 15;

  TfrmEventsEditor();
  TKVScriptEvents& Events() noexcept { return *FEvents; }

  // The window, centred on the screen, and its controls (texts from the message table).
  std::string Caption;
  int Width = kWidth;
  int Height = kHeight;
  bool CentredOnScreen = true;
  TKVDialogControl EventLabel, CodeLabel, EventList, CodeMemo, OKButton, CancelButton, StatusBar;
  // The status bar shows one panel holding plain text.
  bool SimplePanel = true;

  // The window opens: the first event with code (or the first entry) is selected and shown.
  void Show();
  // The user clicks entry AIndex of the event list.
  void ClickEvent(int AIndex);
  // The code memo, which the user edits.
  TStringList& Memo() noexcept { return FMemo; }
  int SelectedIndex() const noexcept { return FSelected; }
  // Whether the entry is written bold (its event has an item).
  bool EntryBold(int AIndex) const;
  // OK saves the memo and closes with OK; Cancel closes without copying back.
  TModalResult OK();
  TModalResult Cancel() { return mrCancel; }

 private:
  void SelectionStep();

  TOwned<TKVScriptEvents> FEvents;
  TStringList FMemo;
  int FSelected = 0;
  int FShown = -1;
};

}  // namespace korvella
