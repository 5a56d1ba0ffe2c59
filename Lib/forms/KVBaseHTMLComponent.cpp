// The HTML page component and its delegate.
#include "Lib/forms/KVBaseHTMLComponent.h"

#include "platform/rtl/SysUtils.h"

namespace korvella {

// ---- TKVBaseHTMLComponentImplementation -------------------------------------------------------------------------

void TKVBaseHTMLComponentImplementation::DoHTMLTag(TKVHTMLTag* ATag) {
  if (FOnHTMLTag) FOnHTMLTag(Component(), ATag);
}

void TKVBaseHTMLComponentImplementation::MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) {
  ATag->AddParmsList(*ExtraTagParams());
  ATag->Render(AStream);
}

std::string TKVBaseHTMLComponentImplementation::getHTMLName() const { return UpperCase(Component()->Name()); }

// ---- TKVBaseHTMLComponent ---------------------------------------------------------------------------------------

std::unique_ptr<TKVBaseComponentImplementation> TKVBaseHTMLComponent::InitializeImplementation() {
  return std::make_unique<TKVBaseHTMLComponentImplementation>(this);
}

std::string TKVBaseHTMLComponent::get_HTMLName() const { return HTMLImplementation()->getHTMLName(); }

TKVOnHTMLTag TKVBaseHTMLComponent::get_OnHTMLTag() const { return HTMLImplementation()->getOnHTMLTag(); }

void TKVBaseHTMLComponent::set_OnHTMLTag(const TKVOnHTMLTag& AValue) { HTMLImplementation()->setOnHTMLTag(AValue); }

TOwned<TKVHTMLTag> TKVBaseHTMLComponent::RenderHTML(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVMarkupLanguageTag> TKVBaseHTMLComponent::RenderMarkupLanguageTag(TKVCompContext* AContext) {
  return RenderHTML(AContext);
}

void TKVBaseHTMLComponent::MakeHTMLTag(TKVHTMLTag* ATag, TKVRenderStream& AStream) {
  HTMLImplementation()->MakeHTMLTag(ATag, AStream);
}

std::string TKVBaseHTMLComponent::MakeHTMLTag(TKVHTMLTag* ATag) {
  TKVRenderStream stream;
  MakeHTMLTag(ATag, stream);
  return stream.Extract();
}

void TKVBaseHTMLComponent::DoHTMLTag(TKVHTMLTag* ATag) { HTMLImplementation()->DoHTMLTag(ATag); }

}  // namespace korvella
