// The "Website Manager" entry of the environment's View menu and the window it shows: a dockable tool window holding
// one tree view. The two operations install and remove the entry; registration calls neither, so no entry is
// installed unless a host asks for it.
#pragma once

#include <string>

#include "design/KVDsnDialogControl.h"
#include "platform/classes/Classes.h"

namespace korvella {

class TformWebsite : public TObject {
 public:
  KV_CLASS(TformWebsite, TObject)
  static constexpr const char* kCaption = "Korvella Website Manager";

  TformWebsite();

  std::string Caption = kCaption;
  bool Dockable = true;
  TKVDialogControl Tree;
  bool Visible() const noexcept { return FVisible; }
  int ShowCount() const noexcept { return FShowCount; }
  // Hides the window and shows it again, which brings it to the front.
  void Show();

 private:
  bool FVisible = false;
  int FShowCount = 0;
};

// The website-manager window once the menu entry has shown it; null before.
TformWebsite* KVDsnWebsiteWindow();

// Inserts a separator and "Website Manager" at the top of the environment's View menu ("ViewsMenu"); nothing
// without a main menu or without that menu.
void RegisterIDEMenu();
// Deletes the two entries RegisterIDEMenu inserted, where they still are; the menu's other entries stay.
void UnregisterIDEMenu();

// Package unload: the entries leave the menu (their handler is package code) and the window is freed.
void FinalizeKVDsnIDEMenu();

}  // namespace korvella
