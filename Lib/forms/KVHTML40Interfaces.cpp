// Accessors of the HTML 4.0 interfaces, and the walks that set the active control and the refresh flags.
#include "Lib/forms/KVHTML40Interfaces.h"

#include <array>
#include <cstddef>
#include <utility>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVChangeList.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Exceptions.h"

namespace korvella {

IKVInputControl40* InputControl40Interface(TObject* AObject) { return KVInterface<IKVInputControl40>(AObject); }
IKVHTML40Control* HTML40ControlInterface(TObject* AObject) { return KVInterface<IKVHTML40Control>(AObject); }
IKVHTML40Container* HTML40ContainerInterface(TObject* AObject) { return KVInterface<IKVHTML40Container>(AObject); }
IKVHTML40Form* HTML40FormInterface(TObject* AObject) { return KVInterface<IKVHTML40Form>(AObject); }
IKVHTML40Component* HTML40ComponentInterface(TObject* AObject) { return KVInterface<IKVHTML40Component>(AObject); }

void SetActiveControl(TComponent* AComponent, IKVHTML40Control* AControl) {
  for (TComponent* holder = AComponent; holder != nullptr;) {
    if (IKVHTML40Container* container = HTML40ContainerInterface(holder)) return container->SetActiveControl(AControl);
    auto* frame = ObjectAs<TFrame>(holder);
    if (frame == nullptr) break;
    holder = frame->Parent();
  }
  throw Exception(RSCannotReceiveFocus);
}

namespace {

void ClearOrMarkTree(TComponent* AContainer, bool AValue);

// The flag of one component that is not a frame: everything inside it when it is a container, then its own.
void SetComponentRefresh(TComponent* AComponent, bool AValue) {
  if (BaseContainerInterface(AComponent) != nullptr) ClearOrMarkTree(AComponent, AValue);
  if (IKVHTML40Component* component = HTML40ComponentInterface(AComponent)) component->set_DoRefreshControl(AValue);
}

// Whether components are frames, by their classes: a form holds many controls of a few classes, and every post
// walks them all, so each class's ancestry is walked once per walk instead of once per control.
class TFrameClasses {
 public:
  TFrame* FrameOf(TComponent* AComponent) {
    if (AComponent == nullptr) return nullptr;
    const TClass type = AComponent->ClassType();
    for (std::size_t i = 0; i < FCount; ++i)
      if (FKnown[i].first == type) return FKnown[i].second ? static_cast<TFrame*>(AComponent) : nullptr;
    TFrame* frame = ObjectAs<TFrame>(AComponent);
    if (FCount < FKnown.size()) FKnown[FCount++] = {type, frame != nullptr};
    return frame;
  }

 private:
  std::array<std::pair<TClass, bool>, 8> FKnown{};
  std::size_t FCount = 0;
};

// Sets the flag of everything inside AContainer (through nested containers and frames) and of AContainer itself.
void ClearOrMarkTree(TComponent* AContainer, bool AValue) {
  if (IKVBaseContainer* container = BaseContainerInterface(AContainer)) {
    TFrameClasses frames;
    for (int i = 0; i < container->get_KVComponentsCount(); ++i) {
      TComponent* component = container->get_Component(i);
      SetComponentRefresh(component, AValue);
      if (auto* frame = frames.FrameOf(component))
        for (int j = 0; j < frame->ComponentCount(); ++j) SetComponentRefresh(frame->Components(j), AValue);
    }
  }
  if (IKVHTML40Component* self = HTML40ComponentInterface(AContainer)) self->set_DoRefreshControl(AValue);
}

}  // namespace

void SetDoRefreshControl(TComponent* AContainer, bool AValue) {
  // The root of a tree clears through the list of what changed when it keeps an exact one, and starts the list
  // again after clearing the whole tree.
  TKVChangeList* list = !AValue && HolderOf(AContainer) == nullptr ? ChangeListOf(AContainer) : nullptr;
  if (list != nullptr && list->Exact()) {
    list->ClearNoted(AContainer);
    if (IKVHTML40Component* self = HTML40ComponentInterface(AContainer)) self->set_DoRefreshControl(false);
    return;
  }
  ClearOrMarkTree(AContainer, AValue);
  if (list != nullptr) list->Restart(AContainer);
}

}  // namespace korvella
