// The application form: the base of an application's forms. Its class can be the main form of new sessions
// (SetAsMainForm), can have a fixed URL that starts a session on it (registered in the URL map, which sits above
// the forms and lends its registration through SetURLRegistrar), can require authentication, and names the message
// form that shows ShowMessage texts in the same window (TKVShowMessage).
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
// Registers a form class under a path and document in the URL map.
using TKVURLRegistrar = std::function<void(const std::string& APath, const std::string& ADocument, TClass AFormClass)>;

class TKVAppForm : public TKVForm {
 public:
  KV_CLASS(TKVAppForm, TKVForm)
  TOnURLRequest OnURLRequest;
  KV_PUBLISHED_VAR(OnURLRequest)

  // The main form of new sessions (gMainFormClass); SetAsMainForm and SetURL change nothing while registrations are
  // refused (SetRegistrationsRefused).
  static void SetAsMainForm(TClass AClass);
  // Gives the form class a fixed URL, APath joined with ADocument, registered in the URL map. EKVException
  // "<class> already has a default URL." when it has one; the map's errors for a path it refuses (nothing is
  // recorded then). Without a URL map (SetURLRegistrar not called) the URL is only recorded.
  static void SetURL(TClass AClass, const std::string& APath, const std::string& ADocument);
  // The class's fixed URL; "" when it has none.
  static std::string GetURL(TClass AClass);
  // Set by the URL-map unit at its start-up (which registers the URLs given before), cleared at its end.
  static void SetURLRegistrar(TKVURLRegistrar ARegistrar);

  // Whether the form requires authentication for the request: true when the server controller has an
  // authenticator that restricts every form. A form class overrides it to let some requests through (AUser: the
  // user name the request gave).
  virtual bool RequestAuth(TWebRequest& ARequest, std::string& AUser) const;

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
