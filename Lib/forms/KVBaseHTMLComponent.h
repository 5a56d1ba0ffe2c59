// A page component that renders HTML: its HTML name, the extra tag parameters added to its tag, and the hook
// through which the application sees the finished tag.
#pragma once

#include <memory>
#include <string>

#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVBaseComponent.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {

class TKVBaseHTMLComponentImplementation : public TKVBaseComponentImplementation {
 public:
  KV_CLASS(TKVBaseHTMLComponentImplementation, TKVBaseComponentImplementation)
  using TKVBaseComponentImplementation::TKVBaseComponentImplementation;

  const TKVOnHTMLTag& getOnHTMLTag() const noexcept { return FOnHTMLTag ? *FOnHTMLTag : kNoHook; }
  void setOnHTMLTag(const TKVOnHTMLTag& AValue);
  // Raises the hook with the component as sender, when one is assigned.
  void DoHTMLTag(TKVHTMLTag* ATag);
  // Appends the extra tag parameters to ATag's attributes and writes ATag into AStream.
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream);
  // The upper-cased Name of the component; controls work out theirs from their parent.
  virtual std::string getHTMLName() const;

 private:
  // Few components have the hook: it is made when one is set.
  inline static const TKVOnHTMLTag kNoHook;
  std::unique_ptr<TKVOnHTMLTag> FOnHTMLTag;
};

// IKVBaseHTMLComponent's operations that the delegate keeps, once for HTML components and controls.
class TKVBaseHTMLComponentDelegation : public virtual TKVBaseComponentDelegation,
                                       public virtual IKVBaseHTMLComponent {
 public:
  std::string get_HTMLName() const override { return HTMLDelegate()->getHTMLName(); }
  TKVOnHTMLTag get_OnHTMLTag() const override { return HTMLDelegate()->getOnHTMLTag(); }
  void set_OnHTMLTag(const TKVOnHTMLTag& AValue) override { HTMLDelegate()->setOnHTMLTag(AValue); }
  bool NeedsFormTag() const override { return FNeedsFormTag; }
  // Nothing here.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The delegate's: the extra tag parameters are added, then the tag is written.
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) override { HTMLDelegate()->MakeHTMLTag(ATag, AStream); }
  // The same (through the class's MakeHTMLTag) into a new render stream; returns the text.
  std::string MakeHTMLTag(TKVHTMLTag* ATag) override;
  void DoHTMLTag(TKVHTMLTag* ATag) override { HTMLDelegate()->DoHTMLTag(ATag); }

 protected:
  ~TKVBaseHTMLComponentDelegation() = default;
  TKVBaseHTMLComponentImplementation* HTMLDelegate() const {
    return static_cast<TKVBaseHTMLComponentImplementation*>(ComponentImplementation());
  }

  // Set by descendants whose markup needs the page's FORM element.
  bool FNeedsFormTag = false;
};

class TKVBaseHTMLComponent : public TKVBaseComponent, public virtual TKVBaseHTMLComponentDelegation {
 public:
  KV_CLASS(TKVBaseHTMLComponent, TKVBaseComponent)
  // The HTML tag.
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;

  KV_PUBLISHED_PROP(OnHTMLTag, get_OnHTMLTag, set_OnHTMLTag)

  TKVBaseHTMLComponentImplementation* HTMLImplementation() const noexcept { return HTMLDelegate(); }

 protected:
  std::unique_ptr<TKVBaseComponentImplementation> InitializeImplementation() override;
};

}  // namespace korvella
