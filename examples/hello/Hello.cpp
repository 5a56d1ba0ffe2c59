// The smallest Korvella application: a server controller, one form with a label, and the stand-alone host.
#include "KVFormFiles.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVServerControllerBase.h"
#include "host/KVStart.h"
#include "platform/classes/FormReader.h"

namespace hello {

using namespace korvella;

// THelloController adds nothing to its base but its class declaration; main registers it with its
// form resource and makes it the server controller class.
class THelloController : public TKVServerControllerBase {
 public:
  KV_CLASS(THelloController, TKVServerControllerBase)
};

// THelloForm adds only the published Greeting field to its base; the label comes from the form
// resource main registers with the class.
class THelloForm : public TKVAppForm {
 public:
  KV_CLASS(THelloForm, TKVAppForm)
  TKVLabel* Greeting = nullptr;
  KV_PUBLISHED_FIELD(Greeting)
};

}  // namespace hello

int main(int ArgC, char** ArgV) {
  using namespace korvella;
  // Both classes are registered before Execute, which runs the host with the command-line
  // arguments and whose result becomes the program's exit status.
  RegisterFormClass<hello::THelloController>(formfiles::HelloController);
  RegisterFormClass<hello::THelloForm>(formfiles::HelloForm);
  TKVServerControllerBase::SetServerControllerClass(&hello::THelloController::StaticClass());
  TKVAppForm::SetAsMainForm(&hello::THelloForm::StaticClass());
  return TKVStart::Execute(ArgC, ArgV);
}
