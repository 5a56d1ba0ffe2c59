// The editor base classes of the development environment: property editors (the object inspector's handlers of
// one property of the selected components), component editors (context-menu verbs and double-click), custom
// modules (the design surface's say on what may be dropped on it) and the notifier base of the environment's
// plug-ins. Editors are made by class (the registrations of DesignIntf.h name classes) and then initialised.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/controls/Types.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class IDesigner;
class TCanvas;
struct TPropInfo;

enum TPropertyAttribute {
  paValueList,
  paSubProperties,
  paDialog,
  paMultiSelect,
  paAutoUpdate,
  paSortList,
  paReadOnly,
  paRevertable,
  paFullWidthName,
  paVolatileSubProperties,
  paNotNestable
};
using TPropertyAttributes = TSet<TPropertyAttribute, 16>;

// Receives one value of a value list.
using TGetStrProc = std::function<void(const std::string& S)>;

// A text that the property cannot take.
KV_DECLARE_EXCEPTION(EPropertyError, Exception);

class TPropertyEditor : public TObject {
 public:
  KV_CLASS(TPropertyEditor, TObject)
  // An editor of AClass (a descendant of this class) for the property AProp of AComponents (at least one).
  static TOwned<TPropertyEditor> NewEditor(TClass AClass, IDesigner* ADesigner,
                                           std::vector<TPersistent*> AComponents, const TPropInfo* AProp);

  virtual TPropertyAttributes GetAttributes() { return {paRevertable}; }
  virtual std::string GetValue() { return "(Unknown)"; }
  virtual void SetValue(const std::string& /*AValue*/) {}
  virtual void GetValues(const TGetStrProc& /*AProc*/) {}
  // The ellipsis button (or double-click in the inspector).
  virtual void Edit() {}
  // The inspector's drawing of the value, of the name and of one drop-down entry: the text at the rectangle's left.
  virtual void PropDrawValue(TCanvas& ACanvas, const TRect& ARect, bool ASelected);
  virtual void PropDrawName(TCanvas& ACanvas, const TRect& ARect, bool ASelected);
  virtual void ListDrawValue(const std::string& AValue, TCanvas& ACanvas, const TRect& ARect, bool ASelected);

  IDesigner* Designer() const noexcept { return FDesigner; }
  int PropCount() const noexcept { return static_cast<int>(FComponents.size()); }
  TPersistent* GetComponent(int AIndex) const { return FComponents.at(static_cast<std::size_t>(AIndex)); }
  const TPropInfo* PropInfo() const noexcept { return FProp; }
  std::string GetName() const;
  // The property's value on the first component; the Set* forms write every component, then call Modified.
  std::string GetStrValue() const;
  void SetStrValue(const std::string& AValue);
  std::int64_t GetOrdValue() const;
  void SetOrdValue(std::int64_t AValue);
  TObject* GetObjValue() const;
  // Tells the designer that the form changed.
  void Modified();

 private:
  IDesigner* FDesigner = nullptr;
  std::vector<TPersistent*> FComponents;
  const TPropInfo* FProp = nullptr;
};

class TStringProperty : public TPropertyEditor {
 public:
  KV_CLASS(TStringProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override { return GetStrValue(); }
  void SetValue(const std::string& AValue) override { SetStrValue(AValue); }
};

// An integer property: its value in decimal digits.
class TIntegerProperty : public TPropertyEditor {
 public:
  KV_CLASS(TIntegerProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override;
  // EPropertyError "Invalid property value" for a text that is no integer.
  void SetValue(const std::string& AValue) override;
};

// An enumeration or Boolean property: its value by name, chosen from the type's names.
class TEnumProperty : public TPropertyEditor {
 public:
  KV_CLASS(TEnumProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paValueList, paSortList, paRevertable}; }
  std::string GetValue() override;
  void GetValues(const TGetStrProc& AProc) override;
  // EPropertyError "Invalid property value" for a text that names no value of the type.
  void SetValue(const std::string& AValue) override;
};

// A property holding an object: shown as its class name in parentheses, edited through its sub-properties.
class TClassProperty : public TPropertyEditor {
 public:
  KV_CLASS(TClassProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paSubProperties, paReadOnly}; }
  std::string GetValue() override;
};

// An integer colour property: its value as the type's identifier ("$" and eight hexadecimal digits when it has
// none); a text is taken as an identifier of the property's type, else as a number (decimal or "$" hexadecimal).
class TColorProperty : public TPropertyEditor {
 public:
  KV_CLASS(TColorProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paDialog, paValueList, paRevertable}; }
  std::string GetValue() override;
  // EPropertyError "Invalid property value" for a text that is neither.
  void SetValue(const std::string& AValue) override;
};

// A component editor: verbs on the component's context menu, and what a double-click does.
class TDefaultEditor : public TObject {
 public:
  KV_CLASS(TDefaultEditor, TObject)
  static TOwned<TDefaultEditor> NewEditor(TClass AClass, TComponent* AComponent, IDesigner* ADesigner);

  virtual int GetVerbCount() { return 0; }
  virtual std::string GetVerb(int /*AIndex*/) { return {}; }
  virtual void ExecuteVerb(int /*AIndex*/) {}
  // Double-click: the environment's default, which adds nothing here.
  virtual void Edit() {}

  TComponent* Component() const noexcept { return FComponent; }
  IDesigner* Designer() const noexcept { return FDesigner; }

 private:
  TComponent* FComponent = nullptr;
  IDesigner* FDesigner = nullptr;
};

// What the design surface of a module accepts.
class TCustomModule : public TObject {
 public:
  KV_CLASS(TCustomModule, TObject)
  static TOwned<TCustomModule> NewModule(TClass AClass, TComponent* ARoot, IDesigner* ADesigner);

  // Whether a component of AClass may be dropped on the module: every component class.
  virtual bool ValidateComponentClass(TClass AClass);

  TComponent* Root() const noexcept { return FRoot; }
  IDesigner* Designer() const noexcept { return FDesigner; }

 private:
  TComponent* FRoot = nullptr;
  IDesigner* FDesigner = nullptr;
};

}  // namespace korvella
