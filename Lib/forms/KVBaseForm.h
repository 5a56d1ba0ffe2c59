// The form base as the session works with it: the class of every form a session shows, keeps on its form stack and
// owns, with the settings the session checks when a form becomes active, and the message-form interface through
// which the session shows a message in the same window.
//
// This is the part of the form base that the session needs. The forms layer places the class on the container chain
// and adds creation from the form resource, showing, hiding, rendering and submit processing.
#pragma once

#include <string>

#include "Lib/server/KVTypes.h"
#include "platform/classes/Classes.h"

namespace korvella {

class TKVBaseForm : public TComponent {
  KV_CLASS(TKVBaseForm, TComponent)
 public:
  // The connection the form requires; the session enforces it when the form becomes active.
  TKVConnectionMode ConnectionMode = cmAny;
  // Handed to the browser check when the form becomes active (that check refuses no browser).
  TKVBrowsers SupportedBrowsers;
  KV_PUBLISHED_VAR(ConnectionMode, cmAny)
  KV_PUBLISHED_VAR(SupportedBrowsers)

  // The form class that shows this form's messages in the same window; null when the class names none.
  virtual TClass MessageForm() const { return nullptr; }

  // A form of AClass owned by AOwner, built bare: without reading any form resource. Raises EComponentError when
  // AClass is not a form class.
  static TKVBaseForm* CreateBare(TClass AClass, TComponent* AOwner);
};

// A form that shows a message: the session makes one from the active form's message-form class and hands it the
// text, the template and the kind.
class IKVMessageForm {
 public:
  virtual void InitializeAndShow(const std::string& AMessage, const std::string& ATemplate,
                                 TKVShowMessageType AType) = 0;

 protected:
  ~IKVMessageForm() = default;
};

// The message-form interface of an object; null when the object is null or lacks it.
IKVMessageForm* MessageFormInterface(TObject* AObject);

}  // namespace korvella
