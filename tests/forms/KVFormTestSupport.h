// What the page-form tests share: a session that is the thread's current one, a server controller for the settings
// pages read, and small controls (an edit, a text, a button that counts its clicks, a control that takes values while
// invisible, one that fails to take them, one that fails to render).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVForm.h"
#include "Lib/forms/KVScriptEvents.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"

namespace korvella::test {

inline thread_local TKVApplication* tFormSession = nullptr;

// A one-line edit.
class TFormEdit : public TKVControl {
 public:
  KV_CLASS(TFormEdit, TKVControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "text");
    tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
    return tag;
  }
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override {
    TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
    tag->AddStringParam("id", get_HTMLName());
    tag->AddStringParam("type", "KVEDIT");
    RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
    RenderAsyncPropertyAsString("Text", tag.get(), Text());
    return tag;
  }
  void SetValue(const std::string& AValue) override {
    inherited::SetValue(AValue);
    SetText(AValue);
  }

 protected:
  void InitControl() override {
    inherited::InitControl();
    FFocusable = true;
  }
};

// A text.
class TFormLabel : public TKVCustomControl {
 public:
  KV_CLASS(TFormLabel, TKVCustomControl)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("span");
    tag->Contents().AddText(TextToHTML(Text(), true, false));
    return tag;
  }
};

// A submit button that counts its clicks and their parameters.
class TFormButton : public TKVControl {
 public:
  KV_CLASS(TFormButton, TKVControl)
  int Clicks = 0;
  std::string LastParam;
  std::function<void()> OnClickDo;
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override {
    TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create("input");
    tag->AddStringParam("type", "submit");
    tag->AddStringParam("value", EscapeHTMLQuotedAttribute(Text()));
    return tag;
  }
  void SetValue(const std::string&) override {}
  void Submit(const std::string& AParam) override {
    inherited::Submit(AParam);
    ++Clicks;
    LastParam = AParam;
    if (OnClickDo) OnClickDo();
  }
};

// An input control that takes posted values while invisible.
class TFormInvisibleInput : public TFormEdit, public virtual IKVSubmitInvisible {
 public:
  KV_CLASS(TFormInvisibleInput, TFormEdit)
};

// An input control whose every posted value fails.
class TFormFailingInput : public TFormEdit {
 public:
  KV_CLASS(TFormFailingInput, TFormEdit)
  void SetValue(const std::string& AValue) override { throw Exception("refused " + AValue); }
};

// An input control that fails with an exception that is not the framework's.
class TFormCrashingInput : public TFormEdit {
 public:
  KV_CLASS(TFormCrashingInput, TFormEdit)
  void SetValue(const std::string&) override { throw std::out_of_range("index 7 of /srv/secret"); }
};

// A control whose page element cannot be made.
class TFormFailingRender : public TFormLabel {
 public:
  KV_CLASS(TFormFailingRender, TFormLabel)
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext*) override { throw Exception("cannot render"); }
};

// A page form that needs no form resource.
class TPageForm : public TKVAppForm {
 public:
  KV_CLASS(TPageForm, TKVAppForm)
  TClass EndFormClassType() const override { return ClassType(); }
};

// A session made as the dispatcher makes one, the thread's current session while the fixture lives, with a server
// controller for the settings pages read.
class TFormFixture {
 public:
  explicit TFormFixture(TKVBrowserType ABrowser = {brChrome, brsNone}) {
    FSavedGet = GGetWebApplicationThreadVar;
    FSavedSet = GSetWebApplicationThreadVar;
    GGetWebApplicationThreadVar = [] { return tFormSession; };
    GSetWebApplicationThreadVar = [](TKVApplication* ASession) { tFormSession = ASession; };
    GAppType = atStandAlone;
    FSavedServerType = GServerType;
    GServerType = stApplication;
    Controller = TDataModule::CreateNew<TKVServerControllerBase>(nullptr);
    Session.reset(TKVApplication::Create(ABrowser, "agent", "10.0.0.1", "", "", "", nullptr, "/$"));
    tFormSession = Session.get();
    Session->FormAction = "/$";
  }
  ~TFormFixture() {
    Session.reset();
    tFormSession = nullptr;
    Controller.reset();
    GGetWebApplicationThreadVar = FSavedGet;
    GSetWebApplicationThreadVar = FSavedSet;
    GServerType = FSavedServerType;
  }
  TFormFixture(const TFormFixture&) = delete;
  TFormFixture& operator=(const TFormFixture&) = delete;

  // A form of the page-form class owned by the session, shown.
  template <class T = TPageForm>
  T* NewForm(const std::string& AName = "Page") {
    auto* form = static_cast<T*>(TKVBaseForm::CreateForm(&T::StaticClass(), Session.get()));
    form->SetName(AName);
    form->Show();
    return form;
  }
  template <class T>
  T* NewControl(TKVForm* AForm, const std::string& AName, int ALeft = 10, int ATop = 10) {
    T* control = TComponent::Create<T>(AForm);
    control->SetName(AName);
    control->SetParent(AForm);
    control->SetBounds(ALeft, ATop, 100, 20);
    return control;
  }

  // The whole page of the session's active form.
  std::string Page() {
    TKVRenderStream stream;
    Session->GetActiveForm()->GenerateForm(&stream);
    return stream.Extract();
  }

  TOwned<TKVServerControllerBase> Controller;
  TOwned<TKVApplication> Session;

 private:
  TKVGetWebApplicationThreadVar FSavedGet;
  TKVSetWebApplicationThreadVar FSavedSet;
  TKVServerType FSavedServerType = stPage;
};

}  // namespace korvella::test
