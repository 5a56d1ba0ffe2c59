// The application form: the base of an application's forms. Its class can be the main form of new sessions
// (SetAsMainForm), can have a fixed URL that starts a session on it, and names the message form that shows
// ShowMessage texts in the same window (TKVShowMessage).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVForm.h"

namespace korvella {

class TWebRequest;

// Fired when a request arrives on the form's fixed URL.
using TOnURLRequest = std::function<void(TObject* Sender, TWebRequest& ARequest)>;

class TKVAppForm : public TKVForm {
 public:
  KV_CLASS(TKVAppForm, TKVForm)
  TOnURLRequest OnURLRequest;
  KV_PUBLISHED_VAR(OnURLRequest)

  // The main form of new sessions (gMainFormClass).
  static void SetAsMainForm(TClass AClass);
  // Gives the form class a fixed URL, APath joined with ADocument. EKVException "<class> already has a default
  // URL." when it has one.
  static void SetURL(TClass AClass, const std::string& APath, const std::string& ADocument);
  // The class's fixed URL; "" when it has none.
  static std::string GetURL(TClass AClass);
  // The form classes with a fixed URL, for the URL map: (URL, class) in the order they were given.
  static std::vector<std::pair<std::string, TClass>> FixedURLs();

  // Fires OnURLRequest.
  void DoURLRequest(TWebRequest& ARequest);
  // TKVAppForm itself needs no form resource.
  TClass EndFormClassType() const override;
  TClass MessageForm() const override;
  // The session's form action, then the page.
  void GenerateForm(TKVRenderStream* AStream) override;

 protected:
  // The page form's defaults, then 300 x 200.
  void InitControl() override;
};

// The form that shows a message in the same window: the text and an "Ok" button that goes back to the form before
// it (or to a new main form when there is none). The text and the button are the control library's "TKVText" and
// "TKVButton"; a program without them cannot show messages this way.
class TKVShowMessage : public TKVAppForm, public IKVMessageForm {
 public:
  KV_CLASS(TKVShowMessage, TKVAppForm)
  void InitializeAndShow(const std::string& AMessage, const std::string& ATemplate, TKVShowMessageType AType) override;
  void ShowMessageOnClick(TObject* Sender);
  KV_PUBLISHED_METHOD(ShowMessageOnClick)
};

// Registers TKVAppForm as a form base the session accepts as a main form, and the two form classes.
void InitializeKVAppForm();
void FinalizeKVAppForm();

}  // namespace korvella
