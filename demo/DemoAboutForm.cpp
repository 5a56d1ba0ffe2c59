// The demonstration application's second form (see DemoAboutForm.h).
#include "demo/DemoAboutForm.h"

#include "Lib/server/KVApplication.h"
#include "demo/DemoAttachForm.h"

namespace korvella::demo {

void TDemoAboutForm::CloseButtonClick(TObject* /*Sender*/) { Release(); }

void TDemoAboutForm::AttachButtonClick(TObject* /*Sender*/) {
  TKVBaseForm::CreateForm(&TDemoAttachForm::StaticClass(), GetWebApplication())->Show();
}

}  // namespace korvella::demo
