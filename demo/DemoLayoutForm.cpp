// The demonstration's layout form (see DemoLayoutForm.h).
#include "demo/DemoLayoutForm.h"

#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

void TDemoLayoutForm::SaveButtonClick(TObject* /*Sender*/) {
  NoteLabel->SetCaption("Saved: " + NoteEdit->Text() + " (side " + IntToStr(SideRegion->Width()) + " px, page " +
                        IntToStr(Tabs->ActiveIndex()) + ")");
}

void TDemoLayoutForm::TabsAsyncChange(TObject* /*Sender*/, TStringList* /*AParams*/) {
  TabLabel->SetCaption("Page " + IntToStr(Tabs->ActiveIndex()) + " shown");
}

void TDemoLayoutForm::BackButtonClick(TObject* /*Sender*/) { Release(); }

}  // namespace korvella::demo
