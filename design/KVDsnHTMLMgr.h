// The bridge between the form designer and an external HTML layout editor that edits the template of an HTML
// layout manager. The editor, a separate library, is bound by whoever loads it through the three exported globals
// below; the bridge lets it create, select, delete, resize, rename and picture the form's controls by name, offers
// it the palette of framework controls, tells it what happens in the designer, and writes its edited page back as
// the layout manager's template.
#pragma once

#include <string>
#include <vector>

#include "Lib/forms/KVLayoutMgrHTMLInterface.h"
#include "platform/classes/Classes.h"
#include "platform/ide/DesignIntf.h"
#include "platform/rtl/StringList.h"

namespace korvella {

extern "C" {
// Module handle of the editor library (null when none), its entry that hands out the editor's designer for the
// application window, and the entry that releases it.
extern void* GLayoutMgrDLL;
extern IKVHTMLDesigner* (*GLayoutMgrGetManager)(void* AApplicationHandle);
extern void (*GLayoutMgrReleaseManager)();
}

// The designer's selection fetched for one notification.
class TLocalSelection : public TDesignerSelections {
 public:
  KV_CLASS(TLocalSelection, TDesignerSelections)
};

// The page of the layout editor's palette that one package registered.
class THTMLPaletteItem : public TObject {
 public:
  KV_CLASS(THTMLPaletteItem, TObject)
  std::string PageName;
  void* ModuleInstance = nullptr;
  TStringList ClassNames;
};

class TKVHTMLManager : public TComponent, public IHTMLLayoutComponent, public IDesignNotification {
 public:
  KV_CLASS(TKVHTMLManager, TComponent)
  // A bridge (without owner) for the layout manager ALayoutMgr of the form ADesigner designs; pictures go to
  // AWorkPath. It hands itself to the layout manager, asks the editor library for its designer and listens to
  // the designer's notifications.
  static TOwned<TKVHTMLManager> Create(IKVLayoutMgrHTML* ALayoutMgr, IDesigner* ADesigner,
                                       const std::string& AWorkPath);

  // ---- what the editor calls --------------------------------------------------------------------------------------
  // The name of the new component of that class; EClassNotFound for a class name not registered.
  virtual std::string CreateComponent(const std::string& AClassName);
  virtual std::string SelectComponent(const std::string& AName);
  virtual void DeleteComponent(const std::string& AName);
  virtual void RepaintComponent(const std::string& AName);
  void RenameComponent(const std::string& AOldName, const std::string& ANewName) override;
  virtual void ReleaseComponent();
  virtual IKVHTMLDesigner* GetHTMLDesigner() const { return FEditor; }
  virtual void BuildPalette();
  virtual void ShowObjectInspector();
  virtual std::string GetComponentList();
  void SetResult(const std::string& AHTML);
  void ResizeComponent(const std::string& AName, int AWidth, int AHeight);
  // The editor goes away: its reference is dropped.
  void Destroying() noexcept { FEditor = nullptr; }

  // Records the framework controls of a palette page for the editor's palette (non-visual components are left out).
  static void RegisterComponents(const std::string& APage, void* AModuleInstance,
                                 const std::vector<TClass>& AClasses);
  static std::vector<const THTMLPaletteItem*> PaletteItems();
  // Package unload: frees the palette items.
  static void FreePaletteItems();

  IKVLayoutMgrHTML* LayoutManager() const noexcept { return FLayoutMgr; }
  const std::string& WorkAreaPath() const noexcept { return FWorkAreaPath; }

  // ---- IHTMLLayoutComponent ------------------------------------------------------------------------------------------
  void LayoutManagerDestroying(IKVLayoutMgrHTML* AManager) override;

  // ---- IDesignNotification -------------------------------------------------------------------------------------------
  void ItemDeleted(IDesigner* ADesigner, TPersistent* AItem) override;
  void ItemInserted(IDesigner* ADesigner, TPersistent* AItem) override;
  void ItemsModified(IDesigner* ADesigner) override;
  void SelectionChanged(IDesigner* ADesigner, const TDesignerSelections& ASelection) override;
  void DesignerOpened(IDesigner* /*ADesigner*/, bool /*AResurrecting*/) override {}
  void DesignerClosed(IDesigner* /*ADesigner*/, bool /*AGoingDormant*/) override {}

  void Destroy() override;

 private:
  bool Listening(IDesigner* ADesigner) const noexcept {
    return FDesigner != nullptr && FEditor != nullptr && ADesigner == FDesigner;
  }
  // Repaints every selected framework control and tells the editor it changed.
  void TellChanged();

  IKVLayoutMgrHTML* FLayoutMgr = nullptr;
  IDesigner* FDesigner = nullptr;
  std::string FWorkAreaPath;
  IKVHTMLDesigner* FEditor = nullptr;
  TStringList* FComponentList = nullptr;
  // Set while the editor is told of a change, and when a change comes meanwhile.
  bool FTelling = false;
  bool FChangedWhileTelling = false;
};

// Package load and unload: the bridge's class registration by name, and the palette items.
void InitializeKVDsnHTMLMgr();
void FinalizeKVDsnHTMLMgr();

}  // namespace korvella
