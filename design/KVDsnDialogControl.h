// The controls of the package's dialogs and windows, as models: there is no widget toolkit on this platform, so a
// dialog is its controls with their texts, places, anchors and states, and the handlers that the user's actions run.
// The environment shows a dialog modally and whoever plays the user (a test) works through its handlers.
#pragma once

#include <string>

#include "platform/controls/Controls.h"
#include "platform/ide/ToolsAPI.h"

namespace korvella {

// One control of a dialog.
struct TKVDialogControl {
  std::string Caption;  // the text shown (an edit's text)
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int TabOrder = -1;
  bool Visible = true;
  bool Enabled = true;
  TAlign Align = alNone;
  TAnchors Anchors = AnchorAlign[alNone];
  // A button: pressed by Enter (Default) or Escape (Cancel), closing the dialog with ModalResult (mrNone: it stays).
  bool Default = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
};

// A grid of cells the dialog draws itself (no fixed rows or columns).
struct TKVDialogGrid : TKVDialogControl {
  int ColCount = 0;
  int RowCount = 0;
  int DefaultColWidth = 0;
  int DefaultRowHeight = 0;
};

// A track bar: its range, the distance between its tick marks, and whether it stands upright.
struct TKVDialogTrackBar : TKVDialogControl {
  int Min = 0;
  int Max = 0;
  int Frequency = 1;
  bool Vertical = false;
};

// A control at (ALeft, ATop) of AWidth x AHeight with its caption and place in the tab order.
TKVDialogControl DialogControl(std::string ACaption, int ALeft, int ATop, int AWidth, int AHeight, int ATabOrder = -1);

}  // namespace korvella
