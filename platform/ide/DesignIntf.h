// The development environment's design-time side, as design packages see it: the registration routines (palette
// pages, property and component editors, custom modules, design notifications), the form designer of an open form
// (IDesigner) and its selections. There is no environment here: this stand-in keeps what packages register in one
// record (IDERegistry) that hosts and tests read, and TFormDesigner designs a form in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"

namespace korvella {

class IDesigner;
class TBitmap;

// ---- selections -------------------------------------------------------------------------------------------------

// A list of selected objects, in selection order.
class TDesignerSelections : public TObject {
 public:
  KV_CLASS(TDesignerSelections, TObject)
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TPersistent* Get(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  void Add(TPersistent* AItem) { FItems.push_back(AItem); }
  void Clear() noexcept { FItems.clear(); }

 private:
  std::vector<TPersistent*> FItems;
};

// ---- design notifications ---------------------------------------------------------------------------------------

// Told by every form designer of what happens on it.
class IDesignNotification {
 public:
  virtual void ItemDeleted(IDesigner* ADesigner, TPersistent* AItem) = 0;
  virtual void ItemInserted(IDesigner* ADesigner, TPersistent* AItem) = 0;
  virtual void ItemsModified(IDesigner* ADesigner) = 0;
  virtual void SelectionChanged(IDesigner* ADesigner, const TDesignerSelections& ASelection) = 0;
  virtual void DesignerOpened(IDesigner* ADesigner, bool AResurrecting) = 0;
  virtual void DesignerClosed(IDesigner* ADesigner, bool AGoingDormant) = 0;

 protected:
  ~IDesignNotification() = default;
};

void RegisterDesignNotification(IDesignNotification* ANotification);
void UnregisterDesignNotification(IDesignNotification* ANotification);

// ---- the form designer ------------------------------------------------------------------------------------------

class IDesigner {
 public:
  // The form (or data module) being designed.
  virtual TComponent* GetRoot() = 0;
  // Tells the environment that the form changed (and every design notification that items were modified).
  virtual void Modified() = 0;
  // A component of AClass owned by the root, named AName (a fresh name when empty), placed on AParent when it is
  // a control and AParent a windowed control, at its default size when AWidth and AHeight are 0. The root's design
  // surface (the custom module registered for its class) must accept the class: EDesignError otherwise.
  virtual TComponent* CreateComponent(TClass AClass, TComponent* AParent, int ALeft, int ATop, int AWidth,
                                      int AHeight, const std::string& AName = {}) = 0;
  // The component of the designed form with that name (the root by its own name); null when none.
  virtual TComponent* GetComponent(std::string_view AName) = 0;
  // Calls AProc with the name of every component of the root whose class descends from AClass, in owner order.
  virtual void GetComponentNames(TClass AClass, const std::function<void(const std::string&)>& AProc) = 0;
  // Makes AItem the only selection (null: selects nothing).
  virtual void SelectComponent(TPersistent* AItem) = 0;
  virtual void ClearSelection() = 0;
  virtual void GetSelections(TDesignerSelections& AList) = 0;
  // Frees the selected components other than the root (ADoAll changes nothing here: every selected one goes).
  virtual void DeleteSelection(bool ADoAll) = 0;

 protected:
  ~IDesigner() = default;
};

// A component class that the designed form's surface does not take.
KV_DECLARE_EXCEPTION(EDesignError, Exception);

// The designer of one form in memory. It marks the form as designed, tells the registered design notifications of
// insertions, deletions, modifications and selection changes, and counts Modified calls.
class TFormDesigner final : public IDesigner {
 public:
  explicit TFormDesigner(TComponent& ARoot);
  ~TFormDesigner();
  TFormDesigner(const TFormDesigner&) = delete;
  TFormDesigner& operator=(const TFormDesigner&) = delete;

  TComponent* GetRoot() override { return &FRoot; }
  void Modified() override;
  TComponent* CreateComponent(TClass AClass, TComponent* AParent, int ALeft, int ATop, int AWidth, int AHeight,
                              const std::string& AName = {}) override;
  TComponent* GetComponent(std::string_view AName) override;
  void GetComponentNames(TClass AClass, const std::function<void(const std::string&)>& AProc) override;
  void SelectComponent(TPersistent* AItem) override;
  void ClearSelection() override;
  void GetSelections(TDesignerSelections& AList) override;
  void DeleteSelection(bool ADoAll) override;

  // Selects several items at once (one selection-changed notification).
  void SetSelection(const std::vector<TPersistent*>& AItems);
  // Deletes AComponent as the user would: notifications first, then the component is freed.
  void DeleteComponent(TComponent* AComponent);
  // Whether the root's design surface takes components of AClass (every class when no custom module is registered
  // for the root's class).
  bool CanCreate(TClass AClass);
  // AComponent as the design surface shows it: a control paints itself (the window system's paint request, on a
  // canvas over a picture of its size); any other component is its palette picture on a small tile.
  std::unique_ptr<TBitmap> PaintComponent(TComponent* AComponent);
  int ModifiedCount() const noexcept { return FModifiedCount; }
  const std::vector<TPersistent*>& Selection() const noexcept { return FSelection; }

 private:
  void NotifySelection();

  TComponent& FRoot;
  std::vector<TPersistent*> FSelection;
  int FModifiedCount = 0;
};

// ---- registration -------------------------------------------------------------------------------------------------

struct TPalettePage {
  std::string Page;
  std::vector<TClass> Classes;
};

// PropertyType names the property's type as the published descriptors do ("string", "TFileName", "TKVColor" ...);
// an empty PropertyName stands for every property of that type on the class and its descendants.
struct TPropertyEditorRegistration {
  std::string PropertyType;
  TClass ComponentClass = nullptr;
  std::string PropertyName;
  TClass EditorClass = nullptr;
};

struct TComponentEditorRegistration {
  TClass ComponentClass = nullptr;
  TClass EditorClass = nullptr;
};

struct TCustomModuleRegistration {
  TClass ModuleClass = nullptr;
  TClass CustomModuleClass = nullptr;
};

// Finds a picture of a loaded package by its name (a palette picture: the upper-cased class name); null when none.
using TPackagePictures = std::function<const TBitmap*(std::string_view AName)>;

// Everything registered since the last Clear, in registration order.
struct TIDERegistry {
  std::vector<TPalettePage> Palette;
  // The pictures of the loaded packages, asked in loading order.
  std::vector<TPackagePictures> Pictures;
  std::vector<TClass> NonActiveX;
  std::vector<TPropertyEditorRegistration> PropertyEditors;
  std::vector<TComponentEditorRegistration> ComponentEditors;
  std::vector<TCustomModuleRegistration> CustomModules;
  std::vector<IDesignNotification*> Notifications;

  // The palette page of that name; null when none.
  const TPalettePage* FindPage(std::string_view APage) const;
  // The editor for a property of APropertyType named APropertyName on AComponentClass: the latest registration
  // whose class is an ancestor of AComponentClass and whose name is empty or equal (ignoring case); null when none.
  TClass FindPropertyEditor(TClass AComponentClass, std::string_view APropertyType,
                            std::string_view APropertyName) const;
  // The component editor of the nearest registered ancestor of AComponentClass; null when none.
  TClass FindComponentEditor(TClass AComponentClass) const;
  // The custom module of the nearest registered ancestor of AModuleClass; null when none.
  TClass FindCustomModule(TClass AModuleClass) const;
  // The palette picture of AClass from the first loaded package that holds one; null when none does.
  const TBitmap* FindPalettePicture(TClass AClass) const;
  // Withdraws everything (the environment does so when it unloads a package).
  void Clear();
};

TIDERegistry& IDERegistry();

// Adds the classes to a palette page (the page is created on first use; classes listed twice stay once).
void RegisterComponents(const std::string& APage, const std::vector<TClass>& AClasses);
// Marks the classes, with their descendants, as classes that are no ActiveX controls.
void RegisterNonActiveX(const std::vector<TClass>& AClasses);
void RegisterPropertyEditor(std::string_view APropertyType, TClass AComponentClass, std::string_view APropertyName,
                            TClass AEditorClass);
void RegisterComponentEditor(TClass AComponentClass, TClass AEditorClass);
void RegisterCustomModule(TClass AModuleClass, TClass ACustomModuleClass);

}  // namespace korvella
