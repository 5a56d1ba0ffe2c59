// The HTML page component and its delegate.
#include "Lib/forms/KVBaseHTMLComponent.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

// ---- TKVBaseHTMLComponentImplementation -------------------------------------------------------------------------

void TKVBaseHTMLComponentImplementation::setOnHTMLTag(const TKVOnHTMLTag& AValue) {
  // An existing hook holder is overwritten even by an empty AValue. A new one is made only for a
  // non-empty hook, so clearing a never-set hook allocates nothing and getOnHTMLTag keeps
  // answering kNoHook.
  if (FOnHTMLTag)
    *FOnHTMLTag = AValue;
  else if (AValue)
    FOnHTMLTag = std::make_unique<TKVOnHTMLTag>(AValue);
}

void TKVBaseHTMLComponentImplementation::DoHTMLTag(TKVHTMLTag* ATag) {
  // Both checks are needed: the holder can exist yet hold an empty hook once it has been cleared.
  if (FOnHTMLTag && *FOnHTMLTag) (*FOnHTMLTag)(Component(), ATag);
}

void TKVBaseHTMLComponentImplementation::MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) {
  // The extra parameters must be on the tag before Render writes it; with none, the tag is written
  // as it stands.
  if (const TStringList* params = ExtraTagParamsIfMade()) ATag->AddParmsList(*params);
  ATag->Render(AStream);
}

std::string TKVBaseHTMLComponentImplementation::getHTMLName() const { return UpperCase(Component()->Name()); }

// ---- TKVBaseHTMLComponentDelegation -----------------------------------------------------------------------------

TOwned<TKVHTMLTag> TKVBaseHTMLComponentDelegation::RenderHTML(TKVCompContext* /*AContext*/) { return nullptr; }

std::string TKVBaseHTMLComponentDelegation::MakeHTMLTag(TKVHTMLTag* ATag) {
  TKVRenderStream stream;
  // This goes through the virtual two-argument overload, so a control's override (tab index first)
  // applies to the returned text too.
  MakeHTMLTag(ATag, stream);
  return stream.Extract();
}

// ---- TKVBaseHTMLComponent ---------------------------------------------------------------------------------------

std::unique_ptr<TKVBaseComponentImplementation> TKVBaseHTMLComponent::InitializeImplementation() {
  return std::make_unique<TKVBaseHTMLComponentImplementation>(this);
}

TOwned<TKVMarkupLanguageTag> TKVBaseHTMLComponent::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  // This is null unless a descendant overrides RenderHTML.
  return RenderHTML(AContext);
}

}  // namespace korvella
