// A control of its own: five stars, and a click on one rates with its number. Each star names its number in
// "data-value", which the page sends with the click as the parameter "value" of the control's own asynchronous
// event; the control keeps it and sends its stars back as inner HTML, which the page puts in place.
#pragma once

#include <algorithm>
#include <string>

#include "Lib/forms/KVControl.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::contacts {

class TStarRating : public TKVCustomControl {
 public:
  KV_CLASS(TStarRating, TKVCustomControl)
  int Stars = 0;
  KV_PUBLISHED_VAR(Stars)
  KV_PUBLISHED_ASYNC_EVENT(OnAsyncClick, aeClick)  // the application's handler, run after the control's own

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* /*AContext*/) override {
    TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("span");
    span->Contents().AddText(StarsHTML());
    return span;
  }
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override {
    TOwned<TKVXMLTag> tag = NewAsyncElement("STARRATING");
    RenderAsyncPropertyAsString("innerHTML", tag.get(), StarsHTML());
    RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
    return tag;
  }
  // The click is the control's own event: hooked even when the form assigns no handler.
  TKVAsyncEventKinds OwnAsyncEvents() const override { return {aeClick}; }
  void AsyncEventHook(TKVAsyncEventKind AKind, TStringList& AParams) override {
    if (AKind != aeClick) return;
    Stars = std::clamp(StrToIntDef(AParams.Values("value"), Stars), 0, 5);
    set_DoRefreshControl(true);
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    FFocusable = true;  // takes the focus, so it joins the tab order
  }

 private:
  // The five stars, the first Stars of them full.
  std::string StarsHTML() const {
    std::string html;
    for (int star = 1; star <= 5; ++star)
      html += "<span data-value=\"" + std::to_string(star) + "\">" + (star <= Stars ? "&#9733;" : "&#9734;") +
              "</span>";
    return html;
  }
};

}  // namespace korvella::contacts
