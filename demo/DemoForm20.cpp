// The benchmark form (see DemoForm20.h).
#include "demo/DemoForm20.h"

#include "KVFormFiles.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

constexpr std::string_view kButtonSuffix = "Button";

}  // namespace

void TForm20::Save(TObject* ASender, std::string_view AHow) {
  auto* button = ObjectAs<TKVButton>(ASender);
  if (button == nullptr || !EndsStr(kButtonSuffix, button->Name())) return;
  // The row is the button's name without its suffix: a button named "Row3Button" gives "Row3", so
  // the row's edit is "Row3Edit" and its result label is "Row3Result".
  const std::string row = button->Name().substr(0, button->Name().size() - kButtonSuffix.size());
  auto* edit = ObjectAs<TKVEdit>(FindComponent(row + "Edit"));
  auto* result = ObjectAs<TKVLabel>(FindComponent(row + "Result"));
  if (edit == nullptr || result == nullptr) return;
  // One count serves every row and both kinds of click. It only rises once the row's edit and
  // result label are both found.
  ++FSaves;
  // For example, the third save, clicked asynchronously with "abc" typed, shows "async 3: abc".
  result->SetCaption(std::string(AHow) + " " + IntToStr(FSaves) + ": " + edit->getText());
}

void TForm20::SaveClick(TObject* Sender) { Save(Sender, "saved"); }

void TForm20::SaveAsyncClick(TObject* Sender, TStringList* /*Params*/) { Save(Sender, "async"); }

void RegisterForm20() { RegisterFormClass<TForm20>(formfiles::Form20); }

}  // namespace korvella::demo
