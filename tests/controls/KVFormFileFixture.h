// A form of class TForm read from a form file, on a served page session: the class is registered for the reading
// (the file names it) and unregistered when the fixture goes, after the form is freed.
#pragma once

#include <string_view>

#include "platform/classes/FormReader.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {

template <class TForm>
class TFormFileFixture {
 public:
  explicit TFormFileFixture(std::string_view AFormFile) {
    RegisterClass(&TForm::StaticClass());
    Form.reset(TComponent::Create<TForm>(Page.Session.get()));
    ReadComponentFromText(AFormFile, Form.get());
  }
  ~TFormFileFixture() {
    Form.reset();
    UnRegisterClass(&TForm::StaticClass());
  }
  TFormFileFixture(const TFormFileFixture&) = delete;
  TFormFileFixture& operator=(const TFormFileFixture&) = delete;

  TForm* operator->() const { return Form.get(); }

  TPageFormFixture Page;
  TOwned<TForm> Form;
};

}  // namespace korvella::test
