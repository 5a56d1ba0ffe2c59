// The capability interfaces of HTML 4.0 pages: components and controls that take part in asynchronous updates
// (refresh flag, style, class, scripts), containers with a layout manager, page forms, and input controls that
// send their content with asynchronous requests; and the two tree-wide routines that set the active control and
// the refresh flags of a whole container.
//
// Classes declare an interface by deriving from it publicly; the accessors answer by what the class declares.
#pragma once

#include <string>

#include "Lib/core/KVTypes.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVVCLBaseControl.h"
#include "Lib/forms/KVXMLTag.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVContainerLayout;
class TKVScriptEvents;

class IKVHTML40Component : public virtual IKVBaseHTMLComponent {
 public:
  static constexpr TGUID IID = StringToGUID("{9A7ADABA-A576-4CA0-8CA1-612E8D322EC4}");
  // Set when the component must be sent in the next asynchronous update.
  virtual bool get_DoRefreshControl() const = 0;
  virtual void set_DoRefreshControl(bool AValue) = 0;
  virtual std::string RenderCSSClass(TKVCompContext* AContext) = 0;
  virtual std::string RenderStyle(TKVCompContext* AContext) = 0;
  virtual void RenderScripts(TKVCompContext* AContext) = 0;
  // The component's element of an asynchronous reply; null when it sends nothing.
  virtual TOwned<TKVXMLTag> RenderAsyncComponent(TKVCompContext* AContext) = 0;
  virtual void AddAsyncStyle(TKVXMLTag* ATag, const std::string& AStyle) = 0;
  virtual bool WantsSubmitValidation() = 0;

 protected:
  ~IKVHTML40Component() = default;
};

// The settings shared with containers (align, anchors, hints) come from IKVControlSettings (KVVCLBaseControl.h).
class IKVHTML40Control : public virtual IKVBaseHTMLControl, public virtual IKVControlSettings {
 public:
  static constexpr TGUID IID = StringToGUID("{1352DD21-ECBF-4AEE-A43B-956BE743D26C}");
  virtual int get_HTMLLeft() = 0;
  virtual int get_HTMLTop() = 0;
  // Left and top at once, for a writer that needs both.
  virtual TPoint get_HTMLPosition() { return {get_HTMLLeft(), get_HTMLTop()}; }
  virtual void HintEvents(TKVHTMLTag* ATag) = 0;
  virtual void HookEvents(TKVPageContext40* APageContext, TKVScriptEvents* AEvents) = 0;
  virtual bool get_RenderSize() const = 0;
  virtual void set_RenderSize(bool AValue) = 0;
  virtual TKVStyleRenderOptions* get_StyleRenderOptions() const = 0;
  virtual void set_StyleRenderOptions(const TKVStyleRenderOptions* AValue) = 0;
  virtual int get_ZIndex() const = 0;
  virtual void set_ZIndex(int AValue) = 0;
  virtual bool get_Clip() const = 0;
  virtual void set_Clip(bool AValue) = 0;
  virtual std::string get_Css() const = 0;
  virtual void set_Css(const std::string& AValue) = 0;
  virtual std::string get_SkinId() const = 0;
  virtual void set_SkinId(const std::string& AValue) = 0;
  virtual TKVCursor get_WebCursor() const = 0;
  virtual void set_WebCursor(TKVCursor AValue) = 0;
  virtual bool get_UseFrame() const = 0;
  virtual void set_UseFrame(bool AValue) = 0;
  virtual bool get_SupportsPartial() const = 0;
  virtual void set_SupportsPartial(bool AValue) = 0;
  virtual TKVScriptEvents* get_ScriptEvents() const = 0;
  virtual void set_ScriptEvents(const TKVScriptEvents* AValue) = 0;
  virtual bool RequiresRefresh() = 0;

 protected:
  ~IKVHTML40Control() = default;
};

// The hint and size operations come from IKVControlSettings (KVVCLBaseControl.h).
class IKVHTML40Container : public virtual IKVBaseContainer, public virtual IKVControlSettings {
 public:
  static constexpr TGUID IID = StringToGUID("{54D229F9-0F29-47E4-B223-32A700C308C2}");
  // Makes AControl the control that has the focus when the page shows.
  virtual void SetActiveControl(IKVHTML40Control* AControl) = 0;
  virtual void set_LayoutMgr(TKVContainerLayout* AValue) = 0;
  virtual TKVContainerLayout* get_LayoutMgr() const = 0;
  virtual std::string GenerateControlPositions() = 0;
  virtual void RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) = 0;

 protected:
  ~IKVHTML40Container() = default;
};

// A page form: a container whose bounds follow the browser window, whose start-up code takes script, and whose page
// context collects the rest of the page's script (such as the code that opens new windows).
class IKVHTML40Form : public virtual IKVHTML40Container {
 public:
  static constexpr TGUID IID = StringToGUID("{4B079370-D1B7-4D13-9501-AD0D1572BF4D}");
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) = 0;
  // Appends script to the code the page runs when it has loaded (the text as given, no separator).
  virtual void AddToInitProc(const std::string& AScript) = 0;
  // The page context of the form's page; the form keeps it.
  virtual TKVPageContext40* get_PageContext() = 0;

 protected:
  ~IKVHTML40Form() = default;
};

class IKVInputControl40 : public virtual IKVInputControl {
 public:
  static constexpr TGUID IID = StringToGUID("{E025BCAB-CE77-4F61-BE1E-552BAE558045}");
  // Whether the control's changed content goes with asynchronous requests.
  virtual bool get_SubmitOnAsyncEvent() const = 0;
  virtual void set_SubmitOnAsyncEvent(bool AValue) = 0;

 protected:
  ~IKVInputControl40() = default;
};

// ---- accessors: the interface, or null when the object is null or its class does not declare it ----------------

IKVInputControl40* InputControl40Interface(TObject* AObject);
IKVHTML40Control* HTML40ControlInterface(TObject* AObject);
IKVHTML40Container* HTML40ContainerInterface(TObject* AObject);
IKVHTML40Form* HTML40FormInterface(TObject* AObject);
IKVHTML40Component* HTML40ComponentInterface(TObject* AObject);

// ---- tree routines -----------------------------------------------------------------------------------------------

// Hands the focus request for AControl to the container that holds it: AComponent itself when it is an HTML 4.0
// container, else (for a frame) the frame's parent, and so on up. Raises Exception RSCannotReceiveFocus when the
// walk ends without a container.
void SetActiveControl(TComponent* AComponent, IKVHTML40Control* AControl);

// Sets the refresh flag of everything inside AContainer (through nested containers and frames) and of AContainer
// itself.
void SetDoRefreshControl(TComponent* AContainer, bool AValue);

}  // namespace korvella
