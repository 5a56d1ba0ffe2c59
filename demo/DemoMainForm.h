// The demonstration application's main form: a page that shows the session it belongs to, the window size its browser
// reported and how many times it was submitted, with a button that submits it again. Its form resource is
// forms/DemoMainForm.dfm.
#pragma once

#include <string>

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVWholePageForm.h"

namespace korvella::demo {

class TDemoMainForm : public TKVWholePageForm<TKVBaseForm> {
 public:
  KV_CLASS(TDemoMainForm, TKVBaseForm)
  // Counts the submit.
  void ExecuteForm() override;
  // Writes the page: the session id, the submit count, the reported window size and the form that posts back to the
  // session.
  void GenerateForm(TKVRenderStream* AStream) override;

 private:
  int FSubmits = 0;
};

}  // namespace korvella::demo
