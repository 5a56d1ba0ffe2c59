#pragma once

#include "Lib/forms/KVControl.h"

namespace korvella::walkthrough {

class TGreeting : public TKVCustomControl {
 public:
  KV_CLASS(TGreeting, TKVCustomControl)
  std::string Caption = "Hello";  // the defaults: what a new greeting has
  int Repeat = 1;
  KV_PUBLISHED_VAR(Caption)
  KV_PUBLISHED_VAR(Repeat)
  KV_PUBLISHED_VAR(OnClick)  // inherited from the control base

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    auto span = TKVHTMLTag::Create("SPAN");
    span->AddStringParam("ID", get_HTMLName());
    for (int i = 0; i < Repeat; ++i) span->Contents().AddText(TextToHTML(Caption, true, false));
    return span;
  }
};

}  // namespace korvella::walkthrough
