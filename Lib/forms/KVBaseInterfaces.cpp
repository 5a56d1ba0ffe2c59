// Interface queries: the table that answers for a GUID, and the accessors of the base interfaces.
#include "Lib/forms/KVBaseInterfaces.h"

#include <array>

#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVHTML40Interfaces.h"

namespace korvella {

namespace {

// One interface of the framework: its GUID and the test whether a class declares it.
struct TInterfaceEntry {
  TGUID IID;
  bool (*Declares)(const TObject* AObject);
};

template <class I>
constexpr TInterfaceEntry EntryOf() {
  return {I::IID, [](const TObject* AObject) { return dynamic_cast<const I*>(AObject) != nullptr; }};
}

constexpr std::array kInterfaces = {
    EntryOf<IKVBaseComponent>(),   EntryOf<IKVBaseControl>(),           EntryOf<IKVTabOrder>(),
    EntryOf<IKVInputControl>(),    EntryOf<IKVSubmitControl>(),         EntryOf<IKVBaseContainer>(),
    EntryOf<IKVInvisibleControlRenderer>(), EntryOf<IKVSubmitInvisible>(), EntryOf<IKVUpdateNotified>(),
    EntryOf<IKVMultiInputControl>(), EntryOf<IKVFreeNotification>(),   EntryOf<IKVRequieresFormRender>(),
    EntryOf<IKVBaseHTMLComponent>(), EntryOf<IKVBaseHTMLControl>(),     EntryOf<IKVHTML40Component>(),
    EntryOf<IKVHTML40Control>(),   EntryOf<IKVHTML40Container>(),       EntryOf<IKVHTML40Form>(),
    EntryOf<IKVInputControl40>(),
};

}  // namespace

bool SupportsInterface(const TObject* AObject, const TGUID& AIID) {
  if (AObject == nullptr) return false;
  for (const TInterfaceEntry& entry : kInterfaces)
    if (entry.IID == AIID) return entry.Declares(AObject);
  return false;
}

bool isBaseComponent(const TObject* AObject) { return SupportsInterface(AObject, IKVBaseComponent::IID); }
bool isBaseControl(const TObject* AObject) { return SupportsInterface(AObject, IKVBaseControl::IID); }
bool isBaseContainer(const TObject* AObject) { return SupportsInterface(AObject, IKVBaseContainer::IID); }
bool isInputControl(const TObject* AObject) { return SupportsInterface(AObject, IKVInputControl::IID); }
bool isSubmitControl(const TObject* AObject) { return SupportsInterface(AObject, IKVSubmitControl::IID); }
bool RequiresUpdateNotification(const TObject* AObject) {
  return SupportsInterface(AObject, IKVUpdateNotified::IID);
}

IKVBaseComponent* BaseComponentInterface(TObject* AObject) { return KVInterface<IKVBaseComponent>(AObject); }
IKVBaseControl* BaseControlInterface(TObject* AObject) { return KVInterface<IKVBaseControl>(AObject); }
IKVBaseContainer* BaseContainerInterface(TObject* AObject) { return KVInterface<IKVBaseContainer>(AObject); }
IKVInputControl* InputInterface(TObject* AObject) { return KVInterface<IKVInputControl>(AObject); }
IKVSubmitControl* SubmitInterface(TObject* AObject) { return KVInterface<IKVSubmitControl>(AObject); }
IKVMultiInputControl* MultiInputInterface(TObject* AObject) { return KVInterface<IKVMultiInputControl>(AObject); }
IKVTabOrder* TabOrderInterface(TObject* AObject) { return KVInterface<IKVTabOrder>(AObject); }
IKVFreeNotification* FreeNotificationInterface(TObject* AObject) {
  return KVInterface<IKVFreeNotification>(AObject);
}
IKVUpdateNotified* UpdateNotifiedInterface(TObject* AObject) { return KVInterface<IKVUpdateNotified>(AObject); }

}  // namespace korvella
