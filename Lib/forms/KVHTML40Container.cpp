// The HTML 4.0 container and the delegate that renders asynchronous updates.
#include "Lib/forms/KVHTML40Container.h"

#include "Lib/forms/KVRenderContext.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

bool IsShownControl(TComponent* AComponent) {
  IKVBaseControl* control = BaseControlInterface(AComponent);
  return control != nullptr && control->get_Visible();
}

bool Changed(TComponent* AComponent, IKVHTML40Component* AHTML40) {
  if (AHTML40->get_DoRefreshControl()) return true;
  IKVHTML40Control* control = HTML40ControlInterface(AComponent);
  return control != nullptr && control->RequiresRefresh();
}

std::string PositionLine(IKVHTML40Control* AControl) {
  return "\r\nKVTop()." + AControl->get_HTMLName() + "KVCL.SetRect(new parent.Rect(" + IntToStr(AControl->get_HTMLLeft()) +
         ", " + IntToStr(AControl->get_HTMLTop()) + ", " + IntToStr(AControl->get_HTMLWidth()) + ", " +
         IntToStr(AControl->get_HTMLHeight()) + "));\r\n";
}

}  // namespace

// ---- TKVHTML40ContainerImplementation ---------------------------------------------------------------------------------

void TKVHTML40ContainerImplementation::CollectCandidates(TComponent* AComponent, std::vector<TComponent*>& ACandidates) {
  if (auto* frame = ObjectAs<TFrame>(AComponent)) {
    // A hidden frame is not on the page, so nothing of it is on the page to update either.
    if (!frame->Visible() && !FContainer->CheckComponentForRender(frame)) return;
    std::vector<TComponent*> frameItems;
    AppendFrameComponents(frame, frameItems);
    for (TComponent* item : frameItems) CollectCandidates(item, ACandidates);
    return;
  }
  // A component known to be no frame: it is a candidate, and so are the components inside it. Every framework
  // container is a base container, so one look-up settles a plain control; a child's frame look-up is done once.
  const auto collect = [this, &ACandidates](const auto& ASelf, TComponent* AItem) -> void {
    ACandidates.push_back(AItem);
    IKVBaseContainer* base = BaseContainerInterface(AItem);
    if (base == nullptr) return;
    auto* container = ObjectAs<TKVContainer>(AItem);
    if (container == nullptr) {
      for (int i = 0; i < base->get_KVComponentsCount(); ++i) CollectCandidates(base->get_Component(i), ACandidates);
      return;
    }
    for (int i = 0; i < container->get_KVComponentsCount(); ++i) {
      TComponent* child = container->get_Component(i);
      if (ObjectAs<TFrame>(child) != nullptr) {
        CollectCandidates(child, ACandidates);
        continue;
      }
      const bool control = isBaseControl(child);
      if ((control && (IsShownControl(child) || FContainer->CheckComponentForRender(child))) ||
          (!control && isBaseComponent(child)))
        ASelf(ASelf, child);
    }
  };
  collect(collect, AComponent);
}

void TKVHTML40ContainerImplementation::RenderAsyncComponents(TKVContainerContext* AContainerContext,
                                                             TKVPageContext40* APageContext) {
  if (AContainerContext == nullptr) return;
  std::vector<TComponent*> candidates;
  candidates.reserve(static_cast<std::size_t>(FContainer->get_KVComponentsCount()));
  // Frames contribute what stands for them; every other component goes through the candidate rule.
  for (int i = 0; i < FContainer->get_KVComponentsCount(); ++i) CollectCandidates(FContainer->get_Component(i), candidates);
  // Only containers (whose changed controls are looked for inside) and changed components take part: the rest are
  // left out before the sort, which then orders a few instead of the whole page. The sort is stable, so those kept
  // stay in the order the whole sorted list had them.
  std::vector<TComponent*> kept;
  for (TComponent* candidate : candidates) {
    IKVHTML40Component* html40 = HTML40ComponentInterface(candidate);
    if (HTML40ContainerInterface(candidate) != nullptr || (html40 != nullptr && Changed(candidate, html40)))
      kept.push_back(candidate);
  }
  SortByTabOrder(kept);
  for (TComponent* candidate : kept) {
    if (IKVHTML40Container* container = HTML40ContainerInterface(candidate))
      container->RenderAsyncComponents(AContainerContext, APageContext);
    IKVHTML40Component* html40 = HTML40ComponentInterface(candidate);
    if (html40 == nullptr || !Changed(candidate, html40)) continue;
    // A component met before has its element already: it is not rendered a second time.
    if (AContainerContext->GetControlInstance(html40->get_ComponentName()) == candidate) continue;
    auto context = std::make_unique<TKVCompContext>(candidate, APageContext, AContainerContext);
    TOwned<TKVXMLTag> element = html40->RenderAsyncComponent(context.get());
    if (!element) continue;
    TKVMarkupLanguageTag* tag = element.get();
    context->SetMLTag(std::move(element));
    AContainerContext->AddComponent(context.release(), tag, true);
  }
}

// ---- TKVHTML40Container ---------------------------------------------------------------------------------------------------

void TKVHTML40Container::InitControl() {
  inherited::InitControl();
  FHTML40Implementation = std::make_unique<TKVHTML40ContainerImplementation>(this);
}

void TKVHTML40Container::SetActiveControl(IKVHTML40Control* AControl) { korvella::SetActiveControl(Parent(), AControl); }

std::string TKVHTML40Container::GenerateControlPositions() {
  std::string text;
  for (int i = 0; i < get_KVComponentsCount(); ++i) {
    TComponent* component = get_Component(i);
    if (!IsShownControl(component)) continue;
    if (IKVHTML40Control* control = HTML40ControlInterface(component); control != nullptr && FDoRefreshControl)
      text += PositionLine(control);
    if (IKVHTML40Container* container = HTML40ContainerInterface(component))
      text += "\r\n" + container->GenerateControlPositions();
  }
  return text;
}

void TKVHTML40Container::RenderAsyncComponents(TKVContainerContext* AContainerContext, TKVPageContext40* APageContext) {
  if (FHTML40Implementation) FHTML40Implementation->RenderAsyncComponents(AContainerContext, APageContext);
}

TOwned<TKVXMLTag> TKVHTML40Container::RenderAsync(TKVCompContext* /*AContext*/) { return nullptr; }

TOwned<TKVXMLTag> TKVHTML40Container::RenderAsyncComponent(TKVCompContext* AContext) { return RenderAsync(AContext); }

void TKVHTML40Container::AddAsyncStyle(TKVXMLTag* /*ATag*/, const std::string& /*AStyle*/) {}

}  // namespace korvella
