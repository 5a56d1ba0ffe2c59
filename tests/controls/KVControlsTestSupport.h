// What the control-library tests share: a page with a session of a chosen browser on which controls are made, and
// each control's two renderings as text, rendered as the form's walks render them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompOrderedListbox.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVCompRadioButton.h"
#include "Lib/controls/KVCompRectangle.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVExtCtrlsTimer.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/controls/KVCompTimeEdit.h"
#include "Lib/controls/KVControls.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStreams.h"
#include "Lib/server/KVCallBack.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {

inline bool Has(const std::string& AText, const std::string& APiece) { return AText.find(APiece) != std::string::npos; }

// How often ANeedle occurs in AText.
inline int Occurrences(const std::string& AText, const std::string& ANeedle) {
  int count = 0;
  for (std::size_t at = AText.find(ANeedle); at != std::string::npos; at = AText.find(ANeedle, at + 1)) ++count;
  return count;
}

// The control library's classes and the colour names registered for the program's lifetime, as the host does.
struct TControlLibraryRegistration : ::testing::Environment {
  void SetUp() override {
    InitializeKVGlobal();
    InitializeKVColor();
    InitializeKVControls();
  }
  void TearDown() override {
    FinalizeKVControls();
    FinalizeKVColor();
    FinalizeKVGlobal();
  }
};

// A page form of a session of ABrowser, with the control library's renderings at hand.
struct TControlsPage : TPageFormFixture {
  explicit TControlsPage(TKVBrowserType ABrowser = {brGecko, brsNone}) : TPageFormFixture(ABrowser) {}

  // The tag of AControl as the page walk renders it, with the page context's validations collected in Page.
  std::string Html(TKVCustomControl* AControl) {
    TKVCompContext context(AControl, &Page, &Container);
    TOwned<TKVMarkupLanguageTag> tag = AControl->RenderMarkupLanguageTag(&context);
    return tag ? tag->Render() : std::string();
  }
  // The control's element of an asynchronous reply ("" when it sends none), rendered while the session answers a
  // callback, as replies are.
  std::string Async(TKVCustomControl* AControl) {
    Session->IsCallBack = true;
    TKVCompContext context(AControl, &Page, &Container);
    TOwned<TKVXMLTag> tag = AControl->RenderAsyncComponent(&context);
    Session->IsCallBack = false;
    return tag ? tag->Render() : std::string();
  }
  // The session's callback reply as the browser gets it.
  std::string Reply() {
    TKVRenderStream stream;
    Session->CallBackResponse()->StreamResponse(stream);
    return stream.Extract();
  }
  // The script a control adds to the page: its client object and event functions.
  std::string Scripts(TKVCustomControl* AControl) {
    TKVPageContext40 page(Session.get());
    TKVCompContext context(AControl, &page, &Container);
    AControl->RenderScripts(&context);
    return context.JavaScript() + context.KVCLInitProc();
  }

  TKVPageContext40 Page{Session.get()};
  TKVContainerContext Container{Session.get(), true};
};

}  // namespace korvella::test
