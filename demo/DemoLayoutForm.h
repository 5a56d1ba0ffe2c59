// The demonstration's layout form, laid out by the HTML template templates/DemoLayoutForm.html inside the master
// template templates/Master.html: a note to save, a region with a splitter grip, and a tab control whose page changes
// reach the server asynchronously. "Back" brings the to-do list back. The region with the grip is aligned to the left
// of a borderless region of its own (SideHolder) that the template places: aligned to the form itself, it would take
// the height of the browser's window, which a flowing template has no room for.
#pragma once

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVRegion.h"

namespace korvella::demo {

class TDemoLayoutForm : public TKVAppForm {
 public:
  KV_CLASS(TDemoLayoutForm, TKVAppForm)
  TKVEdit* NoteEdit = nullptr;
  TKVLabel* NoteLabel = nullptr;
  TKVRegion* SideRegion = nullptr;
  TKVTabControl* Tabs = nullptr;
  TKVLabel* TabLabel = nullptr;
  KV_PUBLISHED_FIELD(NoteEdit)
  KV_PUBLISHED_FIELD(NoteLabel)
  KV_PUBLISHED_FIELD(SideRegion)
  KV_PUBLISHED_FIELD(Tabs)
  KV_PUBLISHED_FIELD(TabLabel)

  // Shows the note and the region's width the browser posted with it.
  void SaveButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(SaveButtonClick)
  // Names the page the browser switched to.
  void TabsAsyncChange(TObject* Sender, TStringList* AParams);
  KV_PUBLISHED_METHOD(TabsAsyncChange)
  void BackButtonClick(TObject* Sender);
  KV_PUBLISHED_METHOD(BackButtonClick)
};

}  // namespace korvella::demo
