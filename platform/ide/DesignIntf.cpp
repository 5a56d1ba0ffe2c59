// The stand-in environment's registration record and its in-memory form designer.
#include "platform/ide/DesignIntf.h"

#include <algorithm>

#include "platform/controls/Controls.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/DesignEditors.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// ---- registration ---------------------------------------------------------------------------------------------------

TIDERegistry& IDERegistry() {
  // Created on the first call and kept for the program's life, so every registration routine and
  // every lookup works on this one record.
  static TIDERegistry registry;
  return registry;
}

// Page names compare ignoring case, and the first matching page is returned.
const TPalettePage* TIDERegistry::FindPage(std::string_view APage) const {
  for (const TPalettePage& page : Palette)
    if (SameText(page.Page, APage)) return &page;
  return nullptr;
}

TClass TIDERegistry::FindPropertyEditor(TClass AComponentClass, std::string_view APropertyType,
                                        std::string_view APropertyName) const {
  // Walks newest first, so of two matching registrations the later one wins, even when the earlier
  // one names a nearer class: order decides, not closeness of ancestry.
  for (auto it = PropertyEditors.rbegin(); it != PropertyEditors.rend(); ++it) {
    if (!SameText(it->PropertyType, APropertyType) || !AComponentClass->InheritsFrom(it->ComponentClass)) continue;
    // An empty name matches every property of the type and a given name matches only that property
    // (ignoring case); registration order alone decides between the two kinds.
    if (it->PropertyName.empty() || SameText(it->PropertyName, APropertyName)) return it->EditorClass;
  }
  return nullptr;
}

namespace {

// The entry whose class is the nearest ancestor of AClass.
template <class TEntry, class TKey>
TClass Nearest(const std::vector<TEntry>& AEntries, TClass AClass, TKey AKey, TClass TEntry::*AValue) {
  // The outer loop climbs from AClass itself through Parent, and the inner one scans newest first,
  // so the nearest ancestor wins and, for one class, its latest entry. Example: entries for A,
  // then for B derived from A; asking for C derived from B returns B's value.
  for (TClass c = AClass; c != nullptr; c = c->Parent)
    for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it)
      if ((*it).*AKey == c) return (*it).*AValue;
  return nullptr;
}

}  // namespace

TClass TIDERegistry::FindComponentEditor(TClass AComponentClass) const {
  return Nearest(ComponentEditors, AComponentClass, &TComponentEditorRegistration::ComponentClass,
                 &TComponentEditorRegistration::EditorClass);
}

TClass TIDERegistry::FindCustomModule(TClass AModuleClass) const {
  return Nearest(CustomModules, AModuleClass, &TCustomModuleRegistration::ModuleClass,
                 &TCustomModuleRegistration::CustomModuleClass);
}

const TBitmap* TIDERegistry::FindPalettePicture(TClass AClass) const {
  // A null class has no picture; this also guards the Name read below.
  if (AClass == nullptr) return nullptr;
  // Pictures go by the upper-cased class name, so the class name's case does not matter.
  const std::string name = UpperCase(AClass->Name);
  for (const TPackagePictures& pictures : Pictures)
    if (const TBitmap* picture = pictures ? pictures(name) : nullptr) return picture;
  return nullptr;
}

// Notifications are emptied too, so notification objects registered before are told of nothing
// until they register again.
void TIDERegistry::Clear() {
  Palette.clear();
  Pictures.clear();
  NonActiveX.clear();
  PropertyEditors.clear();
  ComponentEditors.clear();
  CustomModules.clear();
  Notifications.clear();
}

void RegisterComponents(const std::string& APage, const std::vector<TClass>& AClasses) {
  TIDERegistry& registry = IDERegistry();
  auto page = std::find_if(registry.Palette.begin(), registry.Palette.end(),
                           [&](const TPalettePage& P) { return SameText(P.Page, APage); });
  // A new page goes at the end, so pages keep the order of their first registration.
  if (page == registry.Palette.end()) page = registry.Palette.insert(registry.Palette.end(), {APage, {}});
  for (TClass c : AClasses) {
    // The duplicate check is by class identity, but RegisterClass still runs for every listed
    // class, repeats included.
    if (std::find(page->Classes.begin(), page->Classes.end(), c) == page->Classes.end()) page->Classes.push_back(c);
    RegisterClass(c);
  }
}

void RegisterNonActiveX(const std::vector<TClass>& AClasses) {
  std::vector<TClass>& list = IDERegistry().NonActiveX;
  // No duplicate check here: a class listed twice is stored twice.
  list.insert(list.end(), AClasses.begin(), AClasses.end());
}

void RegisterPropertyEditor(std::string_view APropertyType, TClass AComponentClass, std::string_view APropertyName,
                            TClass AEditorClass) {
  // Appended at the end, so FindPropertyEditor's reverse walk ranks it above every earlier
  // registration.
  IDERegistry().PropertyEditors.push_back(
      {std::string(APropertyType), AComponentClass, std::string(APropertyName), AEditorClass});
}

void RegisterComponentEditor(TClass AComponentClass, TClass AEditorClass) {
  IDERegistry().ComponentEditors.push_back({AComponentClass, AEditorClass});
}

void RegisterCustomModule(TClass AModuleClass, TClass ACustomModuleClass) {
  IDERegistry().CustomModules.push_back({AModuleClass, ACustomModuleClass});
}

void RegisterDesignNotification(IDesignNotification* ANotification) {
  std::vector<IDesignNotification*>& list = IDERegistry().Notifications;
  // A pointer already present is not added again, so each notification hears of an event once.
  if (std::find(list.begin(), list.end(), ANotification) == list.end()) list.push_back(ANotification);
}

void UnregisterDesignNotification(IDesignNotification* ANotification) {
  std::vector<IDesignNotification*>& list = IDERegistry().Notifications;
  // Removes every occurrence; a pointer that is absent leaves the list unchanged.
  list.erase(std::remove(list.begin(), list.end(), ANotification), list.end());
}

// ---- TFormDesigner --------------------------------------------------------------------------------------------------

namespace {

// Format arguments: the component class's name, then the root's class name.
constexpr const char* kNotOnSurface = "A %s cannot be placed on a %s.";
// A component that is no control shows as its palette picture in the middle of a tile of this size.
constexpr int kComponentTile = 28;
// Side of a palette picture; on the 28-pixel tile it sits 2 pixels in from each edge.
constexpr int kPalettePicture = 24;
constexpr TColor kTileColor = 0xC0C0C0;

// A copy, so that a notification that unregisters itself does not disturb the walk.
template <class TCall>
void Notify(TCall ACall) {
  // A notification registered during the walk is not called until the next event.
  const std::vector<IDesignNotification*> list = IDERegistry().Notifications;
  for (IDesignNotification* n : list) ACall(*n);
}

}  // namespace

TFormDesigner::TFormDesigner(TComponent& ARoot) : FRoot(ARoot) {
  // The root is marked as designed before the opened notification, so listeners already see it in
  // design state.
  FRoot.SetDesigning(true);
  Notify([this](IDesignNotification& N) { N.DesignerOpened(this, false); });
}

TFormDesigner::~TFormDesigner() {
  // Only the notification runs here: the root's designing flag is left as it is.
  Notify([this](IDesignNotification& N) { N.DesignerClosed(this, false); });
}

void TFormDesigner::Modified() {
  // The count rises before listeners run, so ModifiedCount already includes this call when they
  // read it.
  ++FModifiedCount;
  Notify([this](IDesignNotification& N) { N.ItemsModified(this); });
}

bool TFormDesigner::CanCreate(TClass AClass) {
  // Looked up by the root's actual class, so a module registered for an ancestor of that class
  // applies.
  const TClass module = IDERegistry().FindCustomModule(FRoot.ClassType());
  // With no module, every class is accepted; otherwise a new module is made for this one question
  // and lives until the end of the expression.
  return module == nullptr || TCustomModule::NewModule(module, &FRoot, this)->ValidateComponentClass(AClass);
}

TComponent* TFormDesigner::CreateComponent(TClass AClass, TComponent* AParent, int ALeft, int ATop, int AWidth,
                                           int AHeight, const std::string& AName) {
  // Checked before anything is created, so a rejected class leaves no component and sends no
  // notification.
  if (!CanCreate(AClass)) throw EDesignError(Format(kNotOnSurface, {AClass->Name, FRoot.ClassName()}));
  TComponent* component = TComponent::CreateComponent(AClass, &FRoot, {csDesigning});
  std::string name = AName;
  // A non-empty AName is used as given, even if another component has it. An empty one gets the
  // class name minus its first character plus the first free number: with "TButton" and Button1
  // taken, n=1 gives Button1 (taken), then Button2.
  for (int n = 1; name.empty() || (name != AName && FRoot.FindComponent(name) != nullptr); ++n)
    name = std::string(AClass->Name).substr(1) + IntToStr(n);
  component->SetName(name);
  // Only controls get a parent and bounds; any other component is only owned and named.
  if (auto* control = ObjectAs<TControl>(component)) {
    if (auto* parent = ObjectAs<TWinControl>(AParent)) control->SetParent(parent);
    // The default size applies only when both are 0; Width 0 with Height 40 sets a width of 0.
    const bool defaultSize = AWidth == 0 && AHeight == 0;
    control->SetBounds(ALeft, ATop, defaultSize ? control->Width() : AWidth, defaultSize ? control->Height() : AHeight);
  }
  // Sent after naming and placing, so listeners see the finished component.
  Notify([&](IDesignNotification& N) { N.ItemInserted(this, component); });
  return component;
}

TComponent* TFormDesigner::GetComponent(std::string_view AName) {
  // The root matches its own name ignoring case; the empty-name check keeps an unnamed root from
  // matching an empty AName.
  if (SameText(FRoot.Name(), AName) && !AName.empty()) return &FRoot;
  return FRoot.FindComponent(AName);
}

void TFormDesigner::GetComponentNames(TClass AClass, const std::function<void(const std::string&)>& AProc) {
  // Only components the root owns directly, in its index order.
  for (int i = 0; i < FRoot.ComponentCount(); ++i)
    if (FRoot.Components(i)->InheritsFrom(AClass)) AProc(FRoot.Components(i)->Name());
}

void TFormDesigner::SelectComponent(TPersistent* AItem) {
  // Notifies even when nothing was selected before.
  FSelection.clear();
  if (AItem != nullptr) FSelection.push_back(AItem);
  NotifySelection();
}

void TFormDesigner::ClearSelection() { SelectComponent(nullptr); }

void TFormDesigner::SetSelection(const std::vector<TPersistent*>& AItems) {
  // Replaced wholesale: order and duplicates are kept as given.
  FSelection = AItems;
  NotifySelection();
}

void TFormDesigner::GetSelections(TDesignerSelections& AList) {
  // Appends to AList without clearing it first.
  for (TPersistent* item : FSelection) AList.Add(item);
}

void TFormDesigner::DeleteSelection(bool /*ADoAll*/) {
  // The selection is emptied before any deletion, so DeleteComponent finds nothing to erase, and
  // listeners get one selection change at the end. The root and items that are no components are
  // dropped from the selection, not freed.
  const std::vector<TPersistent*> selected = std::exchange(FSelection, {});
  for (TPersistent* item : selected)
    if (auto* component = ObjectAs<TComponent>(item); component != nullptr && component != &FRoot)
      DeleteComponent(component);
  NotifySelection();
}

void TFormDesigner::DeleteComponent(TComponent* AComponent) {
  // Removed before notifying and freeing, so the selection never holds a freed pointer; this path
  // sends no selection-changed notification.
  FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), AComponent), FSelection.end());
  Notify([&](IDesignNotification& N) { N.ItemDeleted(this, AComponent); });
  // Freed last, so ItemDeleted listeners still see a live component.
  Free(AComponent);
}

std::unique_ptr<TBitmap> TFormDesigner::PaintComponent(TComponent* AComponent) {
  auto picture = std::make_unique<TBitmap>();
  auto* control = ObjectAs<TControl>(AComponent);
  // A control's sides are at least 1 pixel (0×40 gives 1×40); every other component, null
  // included, gets a 28×28 tile.
  picture->SetSize(control != nullptr ? std::max(control->Width(), 1) : kComponentTile,
                   control != nullptr ? std::max(control->Height(), 1) : kComponentTile);
  TCanvas canvas(*picture);
  canvas.Brush.Color = kTileColor;
  // The whole picture is filled first, so a control that paints only part of it shows the tile
  // colour elsewhere.
  canvas.FillRect(canvas.ClipRect());
  if (control != nullptr) {
    control->WMPaint(&canvas);
  } else if (const TBitmap* icon = AComponent != nullptr ? IDERegistry().FindPalettePicture(AComponent->ClassType())
                                                         : nullptr) {
    // (28 - 24) / 2 = 2 centres the picture on the tile.
    const int at = (kComponentTile - kPalettePicture) / 2;
    canvas.Draw(at, at, *icon);
  }
  return picture;
}

void TFormDesigner::NotifySelection() {
  // Built fresh for each change, so listeners get the current selection in selection order.
  TDesignerSelections selection;
  for (TPersistent* item : FSelection) selection.Add(item);
  Notify([&](IDesignNotification& N) { N.SelectionChanged(this, selection); });
}

}  // namespace korvella
