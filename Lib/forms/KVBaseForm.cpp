// The session's side of the form base: bare creation of a form class and the message-form query.
#include "Lib/forms/KVBaseForm.h"

#include "platform/classes/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {
constexpr const char* kNotAFormClass = "Class %s is not a form class";
}

TKVBaseForm* TKVBaseForm::CreateBare(TClass AClass, TComponent* AOwner) {
  if (AClass == nullptr || !AClass->InheritsFrom(&StaticClass()))
    throw EComponentError(Format(kNotAFormClass, AClass == nullptr ? "nil" : AClass->Name));
  return static_cast<TKVBaseForm*>(TComponent::CreateComponent(AClass, AOwner));
}

IKVMessageForm* MessageFormInterface(TObject* AObject) { return dynamic_cast<IKVMessageForm*>(AObject); }

}  // namespace korvella
