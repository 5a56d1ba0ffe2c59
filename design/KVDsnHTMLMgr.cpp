// The bridge to the external HTML layout editor.
#include "design/KVDsnHTMLMgr.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVBaseHTMLInterfaces.h"
#include "Lib/forms/KVTemplateProcessing.h"
#include "platform/graphics/JpegImage.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/IDEServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

extern "C" {
// These globals are set by whoever loads the editor library. ReleaseComponent calls the release
// entry, closes the module and nulls all three.
void* GLayoutMgrDLL = nullptr;
IKVHTMLDesigner* (*GLayoutMgrGetManager)(void* AApplicationHandle) = nullptr;
void (*GLayoutMgrReleaseManager)() = nullptr;
}

namespace {

constexpr const char* kPictureExtension = ".jpg";

// Created on the first RegisterComponents call and freed at package unload, with one item per page
// and module pair.
std::unique_ptr<std::vector<std::unique_ptr<THTMLPaletteItem>>> gPaletteItems;

// Held while a changed control is repainted for the editor; made on first use, kept while the package is loaded.
// Re-entrant: an editor that answers "component changed" by resizing the control marks the form modified, which
// brings the designer's notification back on the same thread (it is kept for after the telling, see ItemsModified).
std::unique_ptr<std::recursive_mutex> gRepaintLock;

// The lock is created lazily on first use and destroyed only in FinalizeKVDsnHTMLMgr.
std::recursive_mutex& RepaintLock() {
  if (!gRepaintLock) gRepaintLock = std::make_unique<std::recursive_mutex>();
  return *gRepaintLock;
}

// Returns false for null, so notification items that are not framework controls are skipped.
bool IsFrameworkControl(const TPersistent* AItem) {
  return AItem != nullptr && AItem->InheritsFrom(&TKVBaseControl::StaticClass());
}

}  // namespace

// ---- creation and release ---------------------------------------------------------------------------------------------

TOwned<TKVHTMLManager> TKVHTMLManager::Create(IKVLayoutMgrHTML* ALayoutMgr, IDesigner* ADesigner,
                                              const std::string& AWorkPath) {
  TOwned<TKVHTMLManager> manager = TComponent::Create<TKVHTMLManager>();
  manager->FLayoutMgr = ALayoutMgr;
  manager->FDesigner = ADesigner;
  // An empty path stays empty; otherwise a delimiter is added so that names can be appended, e.g.
  // "/w" becomes "/w/", and Button1's picture becomes "/w/Button1.jpg".
  manager->FWorkAreaPath = AWorkPath.empty() ? AWorkPath : IncludeTrailingPathDelimiter(AWorkPath);
  if (ALayoutMgr != nullptr) ALayoutMgr->SetHTMLEditor(manager.get());
  // With no library bound, FEditor stays null, so Listening is false and every designer
  // notification is ignored.
  if (GLayoutMgrGetManager != nullptr) manager->FEditor = GLayoutMgrGetManager(ApplicationHandle());
  RegisterDesignNotification(manager.get());
  return manager;
}

void TKVHTMLManager::Destroy() {
  // A bridge freed without ReleaseComponent must not stay behind in the notification list or the layout manager.
  UnregisterDesignNotification(this);
  // The layout manager's editor is cleared only while it still points at this bridge, so a newer
  // bridge set in the meantime is kept.
  if (FLayoutMgr != nullptr && FLayoutMgr->GetHTMLEditor() == this) FLayoutMgr->SetHTMLEditor(nullptr);
  inherited::Destroy();
}

void TKVHTMLManager::LayoutManagerDestroying(IKVLayoutMgrHTML* AManager) {
  if (AManager == FLayoutMgr) FLayoutMgr = nullptr;
}

void TKVHTMLManager::ReleaseComponent() {
  UnregisterDesignNotification(this);
  if (FEditor != nullptr) FEditor->Release();
  FDesigner = nullptr;
  FEditor = nullptr;
  // The designer and editor are dropped first, so Listening fails and the editor calls return
  // empty from now on. The release entry runs before dlclose, and the function pointers are nulled
  // so nothing calls into the unloaded module.
  if (GLayoutMgrDLL == nullptr) return;
  if (GLayoutMgrReleaseManager != nullptr) GLayoutMgrReleaseManager();
  GLayoutMgrGetManager = nullptr;
  GLayoutMgrReleaseManager = nullptr;
  dlclose(GLayoutMgrDLL);
  GLayoutMgrDLL = nullptr;
}

// ---- what the editor calls ----------------------------------------------------------------------------------------------

std::string TKVHTMLManager::CreateComponent(const std::string& AClassName) {
  if (FDesigner == nullptr) return {};
  // The new component goes on the form that owns the layout manager's component, or on the
  // designer's root when there is none; its bounds are all zero.
  TComponent* form = FLayoutMgr != nullptr && FLayoutMgr->GetComponent() != nullptr
                         ? FLayoutMgr->GetComponent()->Owner()
                         : FDesigner->GetRoot();
  TComponent* component = FDesigner->CreateComponent(FindClass(AClassName), form, 0, 0, 0, 0);
  return component != nullptr ? component->Name() : std::string();
}

std::string TKVHTMLManager::SelectComponent(const std::string& AName) {
  if (FDesigner == nullptr) return {};
  // An empty name clears the selection. Both that case and an unknown name return an empty string;
  // otherwise the name is echoed back.
  if (AName.empty()) {
    FDesigner->ClearSelection();
    return {};
  }
  TComponent* component = FDesigner->GetComponent(AName);
  if (component == nullptr) return {};
  FDesigner->SelectComponent(component);
  return component->Name();
}

void TKVHTMLManager::DeleteComponent(const std::string& AName) {
  if (FDesigner == nullptr || AName.empty()) return;
  TComponent* component = FDesigner->GetComponent(AName);
  if (component == nullptr) return;
  // Deletion works through the designer's selection, so the component is selected first and
  // DeleteSelection removes it.
  FDesigner->SelectComponent(component);
  FDesigner->DeleteSelection(false);
}

void TKVHTMLManager::ResizeComponent(const std::string& AName, int AWidth, int AHeight) {
  if (FDesigner == nullptr || AName.empty()) return;
  auto* control = ObjectAs<TControl>(FDesigner->GetComponent(AName));
  if (control == nullptr) return;
  // Left and top are kept and only the size changes. Modified leads back into ItemsModified, which
  // is the re-entrant case handled there.
  control->SetBounds(control->Left(), control->Top(), AWidth, AHeight);
  FDesigner->Modified();
}

void TKVHTMLManager::RenameComponent(const std::string& AOldName, const std::string& ANewName) {
  if (FEditor != nullptr) FEditor->NameChanged(AOldName, ANewName);
}

void TKVHTMLManager::RepaintComponent(const std::string& AName) {
  if (FDesigner == nullptr) return;
  TComponent* component = FDesigner->GetComponent(AName);
  IKVBaseHTMLControl* html = BaseHTMLControlInterface(component);
  IKVBaseControl* base = BaseControlInterface(component);
  // Only components that expose both interfaces get a picture.
  if (html == nullptr || base == nullptr) return;
  TBitmap picture;
  // The bitmap takes the control's HTML size, clamped to at least 1 x 1; for example, 0 x 40
  // becomes 1 x 40.
  picture.SetSize(std::max(html->get_HTMLWidth(), 1), std::max(html->get_HTMLHeight(), 1));
  TCanvas canvas(picture);
  canvas.Brush.Color = clWhite;
  canvas.FillRect(canvas.ClipRect());
  TKVDesignCanvas device;
  {
    // The binding is declared after the lock, so it is destroyed first and the device is unbound
    // before it is unlocked.
    std::lock_guard<TKVDesignCanvas> lock(device);
    TKVCanvasBinding binding(device, &canvas);
    base->PaintTo(&device);
  }
  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  try {
    jpeg.SaveToFile(FWorkAreaPath + component->Name() + kPictureExtension);
  } catch (const EFCreateError&) {
    // A picture that cannot be written is left out; the editor keeps its previous one.
  }
}

std::string TKVHTMLManager::GetComponentList() {
  if (FDesigner == nullptr) return {};
  TStringList list;
  // FComponentList points at the local list only while the names are enumerated. The result holds
  // one framework-control name per line.
  FComponentList = &list;
  FDesigner->GetComponentNames(&TKVBaseControl::StaticClass(),
                               [this](const std::string& AName) { FComponentList->Add(AName); });
  FComponentList = nullptr;
  return list.Text();
}

void TKVHTMLManager::BuildPalette() {
  if (FEditor == nullptr) return;
  // The editor gets one AddPaletteItem call per registered class name on each page.
  for (const THTMLPaletteItem* item : PaletteItems())
    for (int i = 0; i < item->ClassNames.Count(); ++i)
      FEditor->AddPaletteItem(item->PageName, item->ClassNames.Get(i), item->ModuleInstance);
}

void TKVHTMLManager::ShowObjectInspector() {
  if (BorlandIDEServices == nullptr) return;
  if (TObjectInspector* inspector = BorlandIDEServices->ObjectInspector()) inspector->Show();
}

void TKVHTMLManager::SetResult(const std::string& AHTML) {
  // Nothing happens unless there is a designer and a layout manager that has HTML. The page is
  // converted against the work path before it becomes the template.
  if (FDesigner == nullptr || FLayoutMgr == nullptr || FLayoutMgr->GetHTML() == nullptr) return;
  try {
    TStringList lines;
    lines.SetText(ConvertToTemplate(AHTML, FWorkAreaPath));
    FLayoutMgr->SetHTML(&lines);
    FDesigner->Modified();
  } catch (...) {
    // The editor's page could not be taken over: the template keeps its previous text.
  }
}

// ---- design notifications -----------------------------------------------------------------------------------------------

void TKVHTMLManager::ItemDeleted(IDesigner* ADesigner, TPersistent* AItem) {
  if (!Listening(ADesigner) || !IsFrameworkControl(AItem)) return;
  const auto* component = static_cast<TComponent*>(AItem);
  // When the owner is being destroyed, the whole form is going away, so the editor is not told
  // about each control. Listening has already made sure FEditor is not null.
  if (component->Owner() != nullptr && component->Owner()->ComponentState().Contains(csDestroying)) return;
  FEditor->ComponentDeleted(component->Name());
}

void TKVHTMLManager::ItemInserted(IDesigner* ADesigner, TPersistent* AItem) {
  // The editor is told only that something was inserted, with a count of 0 and no name.
  if (Listening(ADesigner) && IsFrameworkControl(AItem)) FEditor->ComponentsInserted(0, "");
}

void TKVHTMLManager::ItemsModified(IDesigner* ADesigner) {
  if (!Listening(ADesigner)) return;
  // A change made while the editor is told of one (an editor that fits the control to its box resizes it) is told
  // once, after it; what changes while that is told is the editor's answer to it, not told again. Telling every
  // change at once never ends where the repaint undoes the editor's change (an auto-sized label takes its caption's
  // size again).
  if (FTelling) {
    FChangedWhileTelling = true;
    return;
  }
  // TTold resets both flags when the call leaves, including by an exception. Each outer call runs
  // TellChanged at most twice: changes reported during the second run set the flag again, but it
  // is reset without a third run.
  FTelling = true;
  struct TTold {
    bool& Telling;
    bool& Changed;
    ~TTold() { Telling = Changed = false; }
  } told{FTelling, FChangedWhileTelling};
  TellChanged();
  // Listening is checked again because the editor may have been released while it was being told.
  if (!FChangedWhileTelling || !Listening(ADesigner)) return;
  FChangedWhileTelling = false;
  TellChanged();
}

void TKVHTMLManager::TellChanged() {
  TLocalSelection selection;
  FDesigner->GetSelections(selection);
  for (int i = 0; i < selection.Count(); ++i) {
    if (!IsFrameworkControl(selection.Get(i))) continue;
    const std::string name = static_cast<TComponent*>(selection.Get(i))->Name();
    // The lock is taken once per control, around both its repaint and the editor's notice.
    std::lock_guard<std::recursive_mutex> lock(RepaintLock());
    RepaintComponent(name);
    if (FEditor != nullptr) FEditor->ComponentChanged(name);
  }
}

void TKVHTMLManager::SelectionChanged(IDesigner* ADesigner, const TDesignerSelections& ASelection) {
  if (!Listening(ADesigner)) return;
  // The editor selects by name only when exactly one framework control is selected; any other
  // selection sends an empty name.
  if (ASelection.Count() == 1 && IsFrameworkControl(ASelection.Get(0)))
    FEditor->Select(static_cast<TComponent*>(ASelection.Get(0))->Name());
  else
    FEditor->Select("");
}

// ---- the palette ---------------------------------------------------------------------------------------------------------

void TKVHTMLManager::RegisterComponents(const std::string& APage, void* AModuleInstance,
                                        const std::vector<TClass>& AClasses) {
  if (!gPaletteItems) gPaletteItems = std::make_unique<std::vector<std::unique_ptr<THTMLPaletteItem>>>();
  // A page matches when its name (compared case-insensitively) and its module are the same;
  // otherwise a new item is appended, even for an empty class list.
  auto found = std::find_if(gPaletteItems->begin(), gPaletteItems->end(), [&](const auto& I) {
    return SameText(I->PageName, APage) && I->ModuleInstance == AModuleInstance;
  });
  if (found == gPaletteItems->end())
    found = gPaletteItems->insert(gPaletteItems->end(), std::make_unique<THTMLPaletteItem>());
  THTMLPaletteItem* item = found->get();
  // The page name is overwritten with the latest spelling. Non-framework classes and class names
  // already present are skipped.
  item->PageName = APage;
  item->ModuleInstance = AModuleInstance;
  for (TClass c : AClasses)
    if (c->InheritsFrom(&TKVBaseControl::StaticClass()) && item->ClassNames.IndexOf(c->Name) < 0)
      item->ClassNames.Add(c->Name);
}

std::vector<const THTMLPaletteItem*> TKVHTMLManager::PaletteItems() {
  // The pointers do not own the items and stay valid only until FreePaletteItems.
  std::vector<const THTMLPaletteItem*> list;
  if (gPaletteItems)
    for (const auto& item : *gPaletteItems) list.push_back(item.get());
  return list;
}

void TKVHTMLManager::FreePaletteItems() { gPaletteItems.reset(); }

void InitializeKVDsnHTMLMgr() { RegisterClass(&TKVHTMLManager::StaticClass()); }

void FinalizeKVDsnHTMLMgr() {
  // Unload frees the palette, removes the class registration and destroys the repaint lock, so a
  // later load starts fresh.
  TKVHTMLManager::FreePaletteItems();
  UnRegisterClass(&TKVHTMLManager::StaticClass());
  gRepaintLock.reset();
}

}  // namespace korvella
