// The demonstration application's second form (see DemoAboutForm.h).
#include "demo/DemoAboutForm.h"

namespace korvella::demo {

void TDemoAboutForm::CloseButtonClick(TObject* /*Sender*/) { Release(); }

}  // namespace korvella::demo
