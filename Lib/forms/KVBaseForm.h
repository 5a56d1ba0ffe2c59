// The form base: the class of every form a session shows, keeps on its form stack and owns. It is made from its
// form resource, shown, hidden and released on its session's stack, and carries the settings the session checks
// when a form becomes active, the values a submit posted to it, and the two operations the session drives on every
// request: rendering the page and executing a submit (both empty here; the page form fills them in). The
// message-form interface is how the session shows a message in the same window.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVChangeList.h"
#include "Lib/forms/KVContainer.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVApplication;
class TKVRenderStream;

class TKVBaseForm : public TKVContainer {
 public:
  KV_CLASS(TKVBaseForm, TKVContainer)
  KV_NOTIFIED_OF_REMOVALS
  // A form: its class names its templates, and its controls take their places in its tab list.
  bool IsForm() const override { return true; }

  // The connection the form requires; the session enforces it when the form becomes active.
  TKVConnectionMode ConnectionMode = cmAny;
  // Handed to the browser check when the form becomes active (that check refuses no browser).
  TKVBrowsers SupportedBrowsers;
  KV_PUBLISHED_VAR(ConnectionMode)
  KV_PUBLISHED_VAR(SupportedBrowsers)

  // Stored with the form; the runtime does not consult it.
  bool AllowPageAccess = true;
  // The page's title.
  std::string Title;
  // Lines for the page head; script and style files of this form (of the files folder); extra hidden fields of the
  // page as name=value lines, taken back from every submit.
  TStringList& ExtraHeader() noexcept { return *FExtraHeader; }
  TStringList& ContentFiles() noexcept { return *FContentFiles; }
  TStringList& HiddenFields() noexcept { return *FHiddenFields; }
  KV_PUBLISHED_VAR(AllowPageAccess)
  KV_PUBLISHED_READONLY(ContentFiles, FContentFiles)
  KV_PUBLISHED_READONLY(ExtraHeader, FExtraHeader)
  KV_PUBLISHED_READONLY(HiddenFields, FHiddenFields)
  KV_PUBLISHED_VAR(Title)

  // The form class that shows this form's messages in the same window; null when the class names none.
  virtual TClass MessageForm() const { return nullptr; }

  // A form of AClass owned by AOwner, built bare: without reading any form resource. Raises EComponentError when
  // AClass is not a form class.
  static TKVBaseForm* CreateBare(TClass AClass, TComponent* AOwner);
  // A form of AClass owned by AOwner, made from its form resources: unless the class is its own EndFormClassType
  // (or the form is being designed), the resources of every class from TKVBaseForm down to AClass are read, under
  // the name-space write lock; none at all raises EResNotFound "<class> not found.". Then OnCreate fires.
  static TKVBaseForm* CreateForm(TClass AClass, TComponent* AOwner);

  // Fired after each full render, after creation (not while designing) and when the form goes.
  TNotifyEvent OnAfterRender;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  KV_PUBLISHED_VAR(OnAfterRender)
  KV_PUBLISHED_VAR(OnCreate)
  KV_PUBLISHED_VAR(OnDestroy)

  // A hidden field's value as the page carries it: letters A-Z and a-z, digits, ",", "-", "." and "_" as they are,
  // every other character (a Unicode code point of the UTF-8 text; an invalid byte as itself) as "&#" + its
  // decimal code + ";".
  static std::string TextToHTMLStringLiteral(std::string_view AText);

  // Renumbers the tab orders of AContainer's controls by position (stXY: by Left, then Top; stYX: by Top, then
  // Left): the i-th gets ALevel x 1000 + i; nested containers are renumbered with ALevel + 1. ERangeError for a
  // number above 32767. The designer's renumbering.
  static void ResetTabOrders(TWinControl* AContainer, TKVTabSortType ASortType, int ALevel);

  // The class below which form resources are read: TKVBaseForm here; an application form base answers itself, so
  // that a form of exactly that class needs no resource.
  virtual TClass EndFormClassType() const;

  // ---- the session's form stack --------------------------------------------------------------------------------------
  // The session the form works for: the calling thread's current session, fetched on first use and kept until that
  // session goes; null while designing or when the thread serves no session.
  TKVApplication* GetWebApplication();
  // Pushes the form on its session's stack, where it becomes the active form.
  virtual void Show();
  // Takes every occurrence of the form off its session's stack.
  virtual void Hide();
  // Hides the form and queues it to be freed once the current execution is over.
  virtual void Release();
  bool Released() const noexcept { return FReleased; }

  // ---- rendering and execution --------------------------------------------------------------------------------------
  // The URL the page's form posts to.
  virtual void SetFormAction(const std::string& AURL) { FFormAction = AURL; }
  const std::string& FormAction() const noexcept { return FFormAction; }
  // Renders the whole page into AStream; with no stream (during a callback) the asynchronous update into the
  // session's callback reply. Nothing here.
  virtual void GenerateForm(TKVRenderStream* /*AStream*/) {}
  // Applies the posted values and runs the submitting control or callback. Nothing here.
  virtual void ExecuteForm() {}
  // The request's fields as name=value lines, copied in by the session before ExecuteForm runs.
  TStringList& PostedValues() noexcept { return FPostedValues; }

  // Fire OnCreate (not while designing), OnDestroy and OnAfterRender when assigned. An exception of OnDestroy is
  // swallowed: the form must go.
  void DoCreate();
  void DoDestroy() noexcept;
  void DoAfterRender();

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Destroy() override;

  // The components of the form's tree that set their refresh flag since the flags were last cleared (while the
  // form is the root of its tree).
  TKVChangeList& Changes() noexcept { return FChanges; }

 protected:
  // Leaves the session's stack.
  void Dispose(bool AFreeing) override;

 private:
  TKVApplication* FWebApplication = nullptr;
  std::string FFormAction;
  TStringList FPostedValues;
  std::unique_ptr<TStringList> FExtraHeader = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FContentFiles = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FHiddenFields = std::make_unique<TStringList>();
  TKVChangeList FChanges;
  bool FReleased = false;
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

// A form that can hold an asynchronous notification for the page (the page form with a notifier attached): after
// each callback the session asks whether one is pending and, if so, adds its script to the callback reply.
class IKVAJAXNotificationForm {
 public:
  virtual bool SendAJAXNotification() = 0;
  virtual std::string GetKVAJAXNotificationJSCode() = 0;

 protected:
  ~IKVAJAXNotificationForm() = default;
};

// The notification interface of an object; null when the object is null or lacks it.
IKVAJAXNotificationForm* AJAXNotificationFormInterface(TObject* AObject);

// The test recorder (GTestFramework): submit processing reports to it every value a control takes, every submit,
// every callback and every upload, and recorded tests drive forms through it.
class IKVTestFrameWork {
 public:
  // The parameters of a callback's event (name and value), in the order they were sent.
  using TCallBackParams = std::vector<std::pair<std::string, std::string>>;

  // Runs the submit of ASubmitControl (a control of AForm) with AParameter, as a click of it would.
  virtual void SubmitForm(TKVBaseForm* AForm, TComponent* ASubmitControl, const std::string& AParameter) = 0;
  // Each records only while recording is on. AControlName is the control's Name (not its posted field name).
  virtual void RecordValueSet(const std::string& AFormClass, const std::string& AControlName,
                              const std::string& AValue) = 0;
  virtual void RecordFormSubmit(const std::string& AFormClass, const std::string& AComponentName,
                                const std::string& AParameter) = 0;
  // A callback of the session (ACallBack: the name the page sent, such as "BUTTON1.DoOnAsyncClick") run on a form
  // of class AFormClass, with its event's parameters.
  virtual void RecordCallBack(const std::string& AFormClass, const std::string& ACallBack,
                              const TCallBackParams& AParams) = 0;
  // A file uploaded through a control, by the name the browser gave it.
  virtual void RecordUpload(const std::string& AFormClass, const std::string& AControlName,
                            const std::string& AFileName) = 0;
  virtual void StartRecording() = 0;
  virtual void StopRecording() = 0;
  virtual void ClearRecording() = 0;
  virtual bool IsRecording() const = 0;
  // The source of a test that replays what was recorded.
  virtual std::string GenereateTestUnit(const std::string& AUnitName) const = 0;

 protected:
  ~IKVTestFrameWork() = default;
};

}  // namespace korvella
