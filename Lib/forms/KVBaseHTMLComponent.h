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
  KV_CLASS(TKVBaseHTMLComponentImplementation, TKVBaseComponentImplementation)
 public:
  using TKVBaseComponentImplementation::TKVBaseComponentImplementation;

  const TKVOnHTMLTag& getOnHTMLTag() const noexcept { return FOnHTMLTag; }
  void setOnHTMLTag(const TKVOnHTMLTag& AValue) { FOnHTMLTag = AValue; }
  // Raises the hook with the component as sender, when one is assigned.
  void DoHTMLTag(TKVHTMLTag* ATag);
  // Appends the extra tag parameters to ATag's attributes and writes ATag into AStream.
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream);
  // The upper-cased Name of the component; controls work out theirs from their parent.
  virtual std::string getHTMLName() const;

 private:
  TKVOnHTMLTag FOnHTMLTag;
};

class TKVBaseHTMLComponent : public TKVBaseComponent, public virtual IKVBaseHTMLComponent {
  KV_CLASS(TKVBaseHTMLComponent, TKVBaseComponent)
 public:
  std::string get_HTMLName() const override;
  TKVOnHTMLTag get_OnHTMLTag() const override;
  void set_OnHTMLTag(const TKVOnHTMLTag& AValue) override;
  bool NeedsFormTag() const override { return FNeedsFormTag; }
  // Nothing here.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The HTML tag.
  TOwned<TKVMarkupLanguageTag> RenderMarkupLanguageTag(TKVCompContext* AContext) override;
  void MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) override;
  std::string MakeHTMLTag(TKVHTMLTag* ATag) override;
  void DoHTMLTag(TKVHTMLTag* ATag) override;

  KV_PUBLISHED_PROP(OnHTMLTag, &TKVBaseHTMLComponent::get_OnHTMLTag, &TKVBaseHTMLComponent::set_OnHTMLTag)

  TKVBaseHTMLComponentImplementation* HTMLImplementation() const noexcept {
    return static_cast<TKVBaseHTMLComponentImplementation*>(Implementation());
  }

 protected:
  std::unique_ptr<TKVBaseComponentImplementation> InitializeImplementation() override;

  // Set by descendants whose markup needs the page's FORM element.
  bool FNeedsFormTag = false;
};

}  // namespace korvella
