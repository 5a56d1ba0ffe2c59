// The registration of the framework with the development environment: the product on the splash screen and in the
// about box, the repository wizards, five palette pages of framework components, the property editors, component
// editors and design surfaces of framework classes, and the streamable tab page. The package's plain C entry
// points (initialisation, registration, finalisation, description) let any host load it as a library.
#pragma once

#include <string>
#include <vector>

#include "platform/ide/DesignEditors.h"

namespace korvella {

inline constexpr const char* KVAboutText = "Korvella Ondra\r\nVersion: 11.0.64\r\nBuild Date: 20160201";
inline constexpr const char* KVPackageDescription = "Korvella 11.0 Design Package for CodeGear RAD Studio 2007";

// The registration entry the environment calls once after loading the package.
void Register();
// One palette page: the environment's page, the layout editor's palette, and the non-ActiveX mark.
void RegisterKorvellaComponents(const std::string& APage, const std::vector<TClass>& AClasses);
// The runtime's warning hook while the package is loaded: the environment's message box.
void WarningHandler(const std::string& AText);

// Package load (before Register) and unload.
void InitializeKVRegister();
void FinalizeKVRegister();

// ---- property editors ------------------------------------------------------------------------------------------------

// A field name offered from the data set behind the edited component's data source.
class TKVDataFieldProperty : public TStringProperty {
 public:
  KV_CLASS(TKVDataFieldProperty, TStringProperty)
  TPropertyAttributes GetAttributes() override { return {paValueList, paMultiSelect, paSortList}; }
  void GetValues(const TGetStrProc& AProc) override;
  // The property holding the data source; "Owner." in front starts at the owner of the edited collection item.
  virtual std::string GetDataSourcePropName() { return "DataSource"; }
  virtual void GetFieldNames(TStrings* AList);
};

class TKVKeyFieldProperty : public TKVDataFieldProperty {
 public:
  KV_CLASS(TKVKeyFieldProperty, TKVDataFieldProperty)
  std::string GetDataSourcePropName() override { return "ListSource"; }
};

class TKVDataListFieldProperty : public TKVDataFieldProperty {
 public:
  KV_CLASS(TKVDataListFieldProperty, TKVDataFieldProperty)
  std::string GetDataSourcePropName() override { return "ListSource"; }
};

class TKVDataGridColumnFieldProperty : public TKVDataFieldProperty {
 public:
  KV_CLASS(TKVDataGridColumnFieldProperty, TKVDataFieldProperty)
  std::string GetDataSourcePropName() override { return "Owner.DataSource"; }
};

// A file name chosen in the file-open dialog. A file inside the project folder is stored relative to it; one
// outside it is stored only after the user confirmed it.
class TFilenameReferenceProperty : public TStringProperty {
 public:
  KV_CLASS(TFilenameReferenceProperty, TStringProperty)
  TPropertyAttributes GetAttributes() override { return {paDialog, paRevertable}; }
  void Edit() override;
};

class TKVScriptEventsProperty : public TClassProperty {
 public:
  KV_CLASS(TKVScriptEventsProperty, TClassProperty)
  TPropertyAttributes GetAttributes() override;
  void Edit() override;
};

class TKVFontFamilyProperty : public TStringProperty {
 public:
  KV_CLASS(TKVFontFamilyProperty, TStringProperty)
  TPropertyAttributes GetAttributes() override { return {paValueList, paMultiSelect, paSortList}; }
  void GetValues(const TGetStrProc& AProc) override;
};

// ---- design surfaces --------------------------------------------------------------------------------------------------

// Application forms take framework controls, regions, frames and containers (and charts), and non-visual
// components other than common dialogs.
class TKVDesignModule : public TCustomModule {
 public:
  KV_CLASS(TKVDesignModule, TCustomModule)
  bool ValidateComponentClass(TClass AClass) override;
};

// The server controller and the user session take non-visual components only.
class TKVServerControllerDesignModule : public TCustomModule {
 public:
  KV_CLASS(TKVServerControllerDesignModule, TCustomModule)
  bool ValidateComponentClass(TClass AClass) override;
};

class TKVUserSessionDesignModule : public TCustomModule {
 public:
  KV_CLASS(TKVUserSessionDesignModule, TCustomModule)
  bool ValidateComponentClass(TClass AClass) override;
};

}  // namespace korvella
