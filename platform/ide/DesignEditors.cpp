// The editor base classes of the stand-in environment.
#include "platform/ide/DesignEditors.h"

#include <utility>

#include "platform/classes/TypInfo.h"
#include "platform/ide/Canvas.h"
#include "platform/ide/DesignIntf.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kInvalidPropertyValue = "Invalid property value";
constexpr const char* kNotAnEditorClass = "%s is not an editor class";

template <class TBase>
TOwned<TBase> MakeByClass(TClass AClass) {
  // Refuses a null class, a class outside TBase's line, or one with no factory; a null class is
  // named "nil" in the message.
  if (AClass == nullptr || !AClass->InheritsFrom(&TBase::StaticClass()) || AClass->Factory == nullptr)
    throw EInvalidCast(Format(kNotAnEditorClass, {AClass != nullptr ? AClass->Name : "nil"}));
  // The cast rests on the inheritance check above. The caller owns the new editor.
  return TOwned<TBase>(static_cast<TBase*>(AClass->Factory()));
}

void DrawText(TCanvas& ACanvas, const TRect& ARect, const std::string& AText) {
  // Text starts one pixel inside ARect. TextRect first fills the whole of ARect with the brush
  // unless the brush is clear.
  ACanvas.TextRect(ARect, ARect.Left + 1, ARect.Top + 1, AText);
}

}  // namespace

// ---- TPropertyEditor ------------------------------------------------------------------------------------------------

TOwned<TPropertyEditor> TPropertyEditor::NewEditor(TClass AClass, IDesigner* ADesigner,
                                                   std::vector<TPersistent*> AComponents, const TPropInfo* AProp) {
  TOwned<TPropertyEditor> editor = MakeByClass<TPropertyEditor>(AClass);
  editor->FDesigner = ADesigner;
  // The components are moved in and kept for the editor's lifetime; every setter writes to all of
  // them.
  editor->FComponents = std::move(AComponents);
  editor->FProp = AProp;
  return editor;
}

void TPropertyEditor::PropDrawValue(TCanvas& ACanvas, const TRect& ARect, bool /*ASelected*/) {
  DrawText(ACanvas, ARect, GetValue());
}

void TPropertyEditor::PropDrawName(TCanvas& ACanvas, const TRect& ARect, bool /*ASelected*/) {
  DrawText(ACanvas, ARect, GetName());
}

void TPropertyEditor::ListDrawValue(const std::string& AValue, TCanvas& ACanvas, const TRect& ARect,
                                    bool /*ASelected*/) {
  DrawText(ACanvas, ARect, AValue);
}

std::string TPropertyEditor::GetName() const { return FProp != nullptr ? std::string(FProp->Name) : std::string(); }

std::string TPropertyEditor::GetStrValue() const {
  // Reads from the first component only, so with several selected the shown value is the first
  // one's.
  return FProp != nullptr && FProp->GetStr != nullptr ? FProp->GetStr(GetComponent(0)) : std::string();
}

void TPropertyEditor::SetStrValue(const std::string& AValue) {
  if (FProp == nullptr || FProp->SetStr == nullptr) return;
  // Writes go to every selected component, and Modified then runs once for the whole change.
  for (TPersistent* component : FComponents) FProp->SetStr(component, AValue);
  Modified();
}

std::int64_t TPropertyEditor::GetOrdValue() const {
  return FProp != nullptr && FProp->GetOrd != nullptr ? FProp->GetOrd(GetComponent(0)) : 0;
}

void TPropertyEditor::SetOrdValue(std::int64_t AValue) {
  if (FProp == nullptr || FProp->SetOrd == nullptr) return;
  for (TPersistent* component : FComponents) FProp->SetOrd(component, AValue);
  Modified();
}

TObject* TPropertyEditor::GetObjValue() const {
  return FProp != nullptr && FProp->GetObj != nullptr ? FProp->GetObj(GetComponent(0)) : nullptr;
}

void TPropertyEditor::Modified() {
  // Without a designer, a change is made but not reported.
  if (FDesigner != nullptr) FDesigner->Modified();
}

// ---- TIntegerProperty / TEnumProperty ---------------------------------------------------------------------------------

namespace {

constexpr const char* kBooleanNames[] = {"False", "True"};

}  // namespace

std::string TIntegerProperty::GetValue() { return IntToStr(GetOrdValue()); }

void TIntegerProperty::SetValue(const std::string& AValue) {
  std::int64_t value = 0;
  // Surrounding spaces are trimmed. Any other text that does not parse raises EPropertyError and
  // changes nothing.
  if (!TryStrToInt64(Trim(AValue), value)) throw EPropertyError(kInvalidPropertyValue);
  SetOrdValue(value);
}

std::string TEnumProperty::GetValue() {
  const std::int64_t value = GetOrdValue();
  if (PropInfo() == nullptr || PropInfo()->EnumInfo == nullptr)
    return value == 0 || value == 1 ? kBooleanNames[value] : IntToStr(value);
  return std::string(PropInfo()->EnumInfo->NameOf(value));
}

void TEnumProperty::GetValues(const TGetStrProc& AProc) {
  if (PropInfo() != nullptr && PropInfo()->EnumInfo != nullptr) {
    for (const std::string& name : PropInfo()->EnumInfo->Names) AProc(name);
    return;
  }
  // Without enum info, the offered values are the two boolean names.
  for (const char* name : kBooleanNames) AProc(name);
}

void TEnumProperty::SetValue(const std::string& AValue) {
  const TEnumInfo* info = PropInfo() != nullptr ? PropInfo()->EnumInfo : nullptr;
  // Without enum info, the boolean names match in any case; with it, matching is left to IndexOf.
  const int index = info != nullptr ? info->IndexOf(AValue)
                    : SameText(AValue, kBooleanNames[1]) ? 1
                    : SameText(AValue, kBooleanNames[0]) ? 0
                                                          : -1;
  // An unknown name leaves every component unchanged.
  if (index < 0) throw EPropertyError(kInvalidPropertyValue);
  SetOrdValue(index);
}

// ---- TClassProperty / TColorProperty ----------------------------------------------------------------------------------

std::string TClassProperty::GetValue() {
  TObject* value = GetObjValue();
  // Shows the held object's class, or the property's declared class when nothing is held, in
  // parentheses.
  return "(" + (value != nullptr ? value->ClassName() : std::string(PropInfo()->ObjectClass()->Name)) + ")";
}

std::string TColorProperty::GetValue() {
  const std::int64_t value = GetOrdValue();
  std::string ident;
  // A named constant of the property's type wins. Any other value shows as $ followed by eight hex
  // digits.
  if (PropInfo() != nullptr && IntConstToIdent(PropInfo()->TypeName, value, ident)) return ident;
  return "$" + IntToHex(static_cast<std::uint32_t>(value), 8);
}

void TColorProperty::SetValue(const std::string& AValue) {
  std::int64_t value = 0;
  // An identifier is tried first, then a number; the text is not trimmed here.
  if (PropInfo() != nullptr && IdentToIntConst(PropInfo()->TypeName, AValue, value)) return SetOrdValue(value);
  if (!TryStrToInt64(AValue, value)) throw EPropertyError(kInvalidPropertyValue);
  SetOrdValue(value);
}

// ---- TDefaultEditor / TCustomModule -------------------------------------------------------------------------------

TOwned<TDefaultEditor> TDefaultEditor::NewEditor(TClass AClass, TComponent* AComponent, IDesigner* ADesigner) {
  TOwned<TDefaultEditor> editor = MakeByClass<TDefaultEditor>(AClass);
  editor->FComponent = AComponent;
  editor->FDesigner = ADesigner;
  return editor;
}

TOwned<TCustomModule> TCustomModule::NewModule(TClass AClass, TComponent* ARoot, IDesigner* ADesigner) {
  TOwned<TCustomModule> module = MakeByClass<TCustomModule>(AClass);
  module->FRoot = ARoot;
  module->FDesigner = ADesigner;
  return module;
}

bool TCustomModule::ValidateComponentClass(TClass AClass) {
  // Accepts any non-null class that descends from TComponent.
  return AClass != nullptr && AClass->InheritsFrom(&TComponent::StaticClass());
}

}  // namespace korvella
