// The benchmark form, laid out in bench/forms/Form20.dfm: five rows of a label, an edit, a label, a button and a
// label (20 controls). A row's button submits the page (its result label shows the edit's text) or, clicked
// asynchronously, updates its result label alone. The load benchmark runs the demonstration program with it as its
// main form (korvella-demo --form20).
#pragma once

#include <string>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"

namespace korvella::demo {

class TForm20 : public TKVAppForm {
 public:
  KV_CLASS(TForm20, TKVAppForm)
  void SaveClick(TObject* Sender);
  void SaveAsyncClick(TObject* Sender, TStringList* Params);
  KV_PUBLISHED_METHOD(SaveClick)
  KV_PUBLISHED_METHOD(SaveAsyncClick)

 private:
  // The result label of the row whose button is ASender; with the row's edit.
  void Save(TObject* ASender, std::string_view AHow);
  int FSaves = 0;
};

// Registers the form class with its form file.
void RegisterForm20();

}  // namespace korvella::demo
