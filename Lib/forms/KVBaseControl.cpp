// The control base: containers, names, painters and the paint-handler registry.
#include "Lib/forms/KVBaseControl.h"

#include <map>
#include <memory>
#include <utility>

#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVContainer.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// ---- paint-handler registry ---------------------------------------------------------------------------------------

TClass GDefaultPaintHandler = nullptr;

namespace {

struct TNameLess {
  bool operator()(const std::string& A, const std::string& B) const { return CompareText(A, B) < 0; }
};
using TPaintHandlerRegistry = std::map<std::string, TClass, TNameLess>;

// Created by the first registration, so that "nothing registered yet" stays apart from "no entry".
std::unique_ptr<TPaintHandlerRegistry> gPaintHandlers;

constexpr const char* kNotAPaintHandlerClass = "%s is not a paint-handler class";

}  // namespace

void KVRegisterPaintHandler(const std::string& AClassName, TClass AHandlerClass) {
  if (!gPaintHandlers) gPaintHandlers = std::make_unique<TPaintHandlerRegistry>();
  (*gPaintHandlers)[AClassName] = AHandlerClass;
}

void KVUnRegisterPaintHandler(const std::string& AClassName) {
  if (gPaintHandlers) gPaintHandlers->erase(AClassName);
}

void FinalizeKVBaseControl() { gPaintHandlers.reset(); }

// ---- TKVPaintHandler ----------------------------------------------------------------------------------------------

TOwned<TKVPaintHandler> TKVPaintHandler::NewPaintHandler(TClass AClass, TComponent* AControl) {
  if (AClass == nullptr || !AClass->InheritsFrom(&StaticClass()) || AClass->Factory == nullptr)
    throw EInvalidCast(Format(kNotAPaintHandlerClass, {AClass != nullptr ? AClass->Name : "nil"}));
  TOwned<TKVPaintHandler> handler(static_cast<TKVPaintHandler*>(AClass->Factory()));
  handler->CreateHandler(AControl);
  return handler;
}

TKVDesignCanvas* TKVPaintHandler::GetControlCanvas() const {
  IKVBaseControl* control = BaseControlInterface(FControl);
  return control != nullptr ? control->get_Canvas() : nullptr;
}

// ---- TKVBaseControl -----------------------------------------------------------------------------------------------

TOwned<TKVPaintHandler> TKVBaseControl::CreatePaintHandler(std::string_view AClassName, TComponent* AControl) {
  if (!gPaintHandlers) return nullptr;
  const auto entry = gPaintHandlers->find(std::string(AClassName));
  if (entry != gPaintHandlers->end()) return TKVPaintHandler::NewPaintHandler(entry->second, AControl);
  if (GDefaultPaintHandler == nullptr) return nullptr;
  return TKVPaintHandler::NewPaintHandler(GDefaultPaintHandler, AControl);
}

void TKVBaseControl::InitControl() {
  inherited::InitControl();
  SetAutoSize(true);
  SetShowHint(true);
}

void TKVBaseControl::InitDesignTime() {
  inherited::InitDesignTime();
  if (DesignMode()) {
    DesignTime().PaintHandler = InitPainthandler();
    return;
  }
  if (Name().empty() && Owner() != nullptr && !NamedByReader()) SetName(AutomaticName());
}

// A component that a form read makes for an owner it is reading gets the name its resource gives it (or none) right
// after construction: an automatic name would be searched for among the owner's components only to be replaced.
bool TKVBaseControl::NamedByReader() const {
  return ComponentState().Contains(csLoading) && Owner()->ComponentState().Contains(csReading);
}

std::string TKVBaseControl::AutomaticName() const {
  const std::string base = ClassName();
  for (int n = 1;; ++n) {
    std::string candidate = base + IntToStr(n);
    if (Owner()->FindComponent(candidate) == nullptr) return candidate;
  }
}

TOwned<TKVPaintHandler> TKVBaseControl::InitPainthandler() { return CreatePaintHandler(ClassName(), this); }

void TKVBaseControl::Dispose(bool Freeing) {
  if (DesignMode() && FDesignTime) FDesignTime->PaintHandler.reset();
  if (Freeing)
    if (IKVBaseContainer* container = ParentContainer()) container->KVRemoveComponent(this);
  inherited::Dispose(Freeing);
}

void TKVBaseControl::SetName(const std::string& NewName) {
  if (NewName.find('_') != std::string::npos) throw Exception(Format(RSInvalidComponentName, {NewName}));
  inherited::SetName(NewName);
  // A control is listed by its parent only: one being read is named before it is placed, and costs nothing here.
  if (Parent() != nullptr) NoteListedComponentRenamed(this);
}

void TKVBaseControl::ParentChanging(TWinControl* AOldParent, TWinControl* ANewParent) {
  inherited::ParentChanging(AOldParent, ANewParent);
  if (IKVBaseContainer* oldContainer = BaseContainerInterface(AOldParent)) oldContainer->KVRemoveComponent(this);
  IKVBaseContainer* newContainer = BaseContainerInterface(ANewParent);
  if (newContainer != nullptr) newContainer->KVAddComponent(this);
  if (ANewParent != nullptr && newContainer == nullptr) return;
  FStoredParent = ANewParent;
  // The stored parent may outlive its place as parent: forget it when it is freed. A parent of the same owner
  // tells of that only through the owner, which tells only those that asked to hear.
  if (ANewParent == nullptr) return;
  // A container that owns the control frees it before it goes, and hears of its end as its owner: they pair only
  // should the control leave that owner (TKVContainer::Notification), which most controls of a form never do.
  if (ANewParent == Owner() && ObjectAs<TKVContainer>(ANewParent) != nullptr) return;
  FreeNotification(ANewParent);
  if (ANewParent != Owner()) HearSiblings();
}

void TKVBaseControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FStoredParent) FStoredParent = nullptr;
}

// The stored parent when it is a container; else the parent when it is one; else, when the parent is a frame lying on
// a container, that container; else null.
IKVBaseContainer* TKVBaseControl::ParentContainer() {
  if (IKVBaseContainer* stored = BaseContainerInterface(FStoredParent)) return stored;
  TWinControl* parent = Parent();
  if (IKVBaseContainer* container = BaseContainerInterface(parent)) return container;
  if (auto* frame = ObjectAs<TFrame>(parent)) return BaseContainerInterface(frame->Parent());
  return nullptr;
}

void TKVBaseControl::Paint() {
  if (!DesignMode()) return;
  if (TKVPaintHandler* painter = PaintHandler()) return painter->Paint();
  inherited::Paint();
}

TKVBaseControl::TDesignTime& TKVBaseControl::DesignTime() {
  if (!FDesignTime) FDesignTime = std::make_unique<TDesignTime>();
  return *FDesignTime;
}

TKVDesignCanvas* TKVBaseControl::get_Canvas() {
  TDesignTime& design = DesignTime();
  if (design.LentCanvas != nullptr) return design.LentCanvas;
  if (!design.Canvas) design.Canvas = std::make_unique<TKVDesignCanvas>();
  return design.Canvas.get();
}

void TKVBaseControl::PaintTo(TKVDesignCanvas* ACanvas) {
  struct TLend {
    TKVDesignCanvas*& Lent;
    TKVDesignCanvas* Previous;
    ~TLend() { Lent = Previous; }
  } lend{DesignTime().LentCanvas, std::exchange(DesignTime().LentCanvas, ACanvas)};
  static_cast<IKVBaseControl*>(this)->Paint();
}

void TKVBaseControl::DoClick() {
  if (OnClick) OnClick(this);
}

}  // namespace korvella
