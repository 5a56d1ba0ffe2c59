// The capability interfaces of components and controls that render HTML: the HTML name, the tag hook, and the
// font, colour and size of controls.
#pragma once

#include <functional>
#include <string>

#include "Lib/forms/KVBaseInterfaces.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

class TKVFont;

// Raised with a component's finished tag just before the page is written; the handler may change the tag.
using TKVOnHTMLTag = std::function<void(TObject* Sender, TKVHTMLTag* ATag)>;

class IKVBaseHTMLComponent : public virtual IKVBaseComponent {
 public:
  static constexpr TGUID IID = StringToGUID("{2BFCF866-AC0C-4A71-9B58-A816D42FFE44}");
  // The name of the component in the page: element id, posted field, callback prefix.
  virtual std::string get_HTMLName() const = 0;
  virtual TKVOnHTMLTag get_OnHTMLTag() const = 0;
  virtual void set_OnHTMLTag(const TKVOnHTMLTag& AValue) = 0;
  // Whether the page needs its FORM element for this component.
  virtual bool NeedsFormTag() const = 0;
  virtual TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) = 0;
  // Adds the extra tag parameters to ATag and writes it into AStream.
  virtual void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) = 0;
  // The same into a new render stream; returns the text.
  virtual std::string MakeHTMLTag(TKVHTMLTag* ATag) = 0;
  virtual void DoHTMLTag(TKVHTMLTag* ATag) = 0;

 protected:
  ~IKVBaseHTMLComponent() = default;
};

class IKVBaseHTMLControl : public virtual IKVBaseHTMLComponent {
 public:
  static constexpr TGUID IID = StringToGUID("{EE586FAD-A475-44A3-8AE4-3F55E583A661}");
  // Copies AValue into the control's own font.
  virtual void set_WebFont(const TKVFont* AValue) = 0;
  virtual TKVFont* get_WebFont() const = 0;
  virtual void set_WebColor(TKVColor AValue) = 0;
  virtual TKVColor get_WebColor() const = 0;
  virtual int get_HTMLWidth() const = 0;
  virtual int get_HTMLHeight() const = 0;

 protected:
  ~IKVBaseHTMLControl() = default;
};

IKVBaseHTMLControl* BaseHTMLControlInterface(TObject* AObject);
IKVBaseHTMLComponent* BaseHTMLComponentInterface(TObject* AObject);

}  // namespace korvella
