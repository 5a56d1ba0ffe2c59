// The package's registration with the environment, its editors of data fields, file names, script events and
// font families, its design surfaces, and its plain C entry points.
#include "design/KVRegister.h"

#include <dlfcn.h>

#include <array>
#include <memory>
#include <utility>

#include "Lib/addons/KVAutherEvent.h"
#include "Lib/addons/KVAutherINI.h"
#include "Lib/addons/KVAutherList.h"
#include "Lib/addons/KVURLResponderDirLister.h"
#include "Lib/controls/KVCompActiveX.h"
#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCalendar.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompFlash.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompMPEG.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompMenu.h"
#include "Lib/controls/KVCompOrderedListbox.h"
#include "Lib/controls/KVCompProgressBar.h"
#include "Lib/controls/KVCompQuickTime.h"
#include "Lib/controls/KVCompRadioButton.h"
#include "Lib/controls/KVCompRectangle.h"
#include "Lib/controls/KVCompTabControl.h"
#include "Lib/controls/KVCompText.h"
#include "Lib/controls/KVCompTimeEdit.h"
#include "Lib/controls/KVExtCtrlsImage.h"
#include "Lib/controls/KVExtCtrlsRadioGroup.h"
#include "Lib/controls/KVExtCtrlsTimer.h"
#include "Lib/controls/KVGridCommon.h"
#include "Lib/controls/KVGrids.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/controls/KVImageList.h"
#include "Lib/controls/KVJQueryWidget.h"
#include "Lib/controls/KVSilverlight.h"
#include "Lib/controls/KVTreeview.h"
#include "Lib/core/KVFileReference.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVBaseContainerLayout.h"
#include "Lib/forms/KVBaseHTMLControl.h"
#include "Lib/forms/KVContainer.h"
#include "Lib/forms/KVContainerBorderOptions.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFont.h"
#include "Lib/forms/KVHTMLContainer.h"
#include "Lib/forms/KVLayoutMgrForm.h"
#include "Lib/forms/KVLayoutMgrHTML.h"
#include "Lib/forms/KVProgressIndicator.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVScriptEvents.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "Lib/server/KVDataModulePool.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVStandAloneServer.h"
#include "Lib/server/KVURLResponder.h"
#include "Lib/server/KVUserSessionBase.h"
#include "db/KVDBExtCtrls.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "design/KVDsnColor.h"
#include "design/KVDsnControlAbout.h"
#include "design/KVDsnEventsEditor.h"
#include "design/KVDsnHTMLMgr.h"
#include "design/KVDsnIDEMenu.h"
#include "design/KVDsnPaintHandlers.h"
#include "design/KVDsnResources.h"
#include "design/KVDsnTabControl.h"
#include "design/KVDsnTemplates.h"
#include "design/KVDsnTestWizard.h"
#include "design/KVDsnTreeView.h"
#include "design/KVDsnWizard.h"
#include "platform/controls/Forms.h"
#include "platform/data/DB.h"
#include "platform/ide/DesignIntf.h"
#include "platform/ide/Dialogs.h"
#include "platform/ide/IDEServices.h"
#include "platform/ide/ToolsAPI.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Used by GetFieldNames, which tests and strips this prefix with the hard-coded length 6, so a
// different prefix needs those two counts changed as well.
constexpr const char* kOwnerPrefix = "Owner.";
// A description and a pattern separated by "|", the form the open dialog's Filter takes.
constexpr const char* kAllFilesFilter = "All files (*.*)|*.*";
// The %s receives the full path the user picked, when that path is not below the project folder.
constexpr const char* kOutsideProject = "\"%s\" lies outside the project folder. Refer to it anyway?";
// TKVDesignModule accepts this class by its name alone, ignoring case, without needing the class
// itself.
constexpr const char* kChartClassName = "TChart";

// The values TKVFontFamilyProperty offers, in this order; the array's size must match the number
// of strings.
constexpr std::array<const char*, 5> kFontFamilies = {
    "Helvetica, Sans-Serif, Verdana", "Helvetica, Arial, Verdana", "Arial, Sans-Serif, Verdana",
    "Sans-Serif, Helvetica, Arial", "Verdana, Helvetica, Sans-Serif"};

// Shorthand for a class reference, used to build the lists handed to the registration calls.
template <class T>
TClass C() {
  return &T::StaticClass();
}

// The repository wizards the package adds, in the order they are added: application, form, frame and the two test
// wizards for the Delphi personality, then application, form and frame for C++ (the test wizards are Delphi only).
std::vector<TIDEWizardRef> RepositoryWizards() {
  // Each call makes new wizard objects; RegisterWizards calls it once and moves each one into the
  // wizard service.
  return {std::make_shared<TKVApplicationWizard>(false), std::make_shared<TKVUnitWizard>(false),
          std::make_shared<TKVFrameWizard>(false),       std::make_shared<TKVTestApplicationWizard>(false),
          std::make_shared<TKVTestUnitWizard>(false),    std::make_shared<TKVApplicationWizard>(true),
          std::make_shared<TKVUnitWizard>(true),         std::make_shared<TKVFrameWizard>(true)};
}

// The indices the wizard service returned, kept until unload.
std::vector<int> gWizardIndices;

// Null when the environment's services are absent; both callers check for that and then do
// nothing.
TWizardServices* WizardServices() {
  return BorlandIDEServices != nullptr ? BorlandIDEServices->WizardServices() : nullptr;
}

// The handle of the package's own module: the base address its code was loaded at.
void* PackageInstance() {
  // dladdr looks up the shared object that holds this function's code, and dli_fbase is that
  // object's load address; null when the lookup fails.
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&PackageInstance), &info) != 0 ? info.dli_fbase : nullptr;
}

// True only for a non-empty folder, a strictly longer file name that starts with the folder,
// compared case-sensitively, and no "/../" in the name. With "/home/p/", "/home/p/img/a.png" is
// within it and "/home/p/../x" is not. Edit strips the folder's length to get the relative part,
// so the folder must end with its delimiter.
bool IsWithin(const std::string& AFolder, const std::string& AFileName) {
  return !AFolder.empty() && AFileName.size() > AFolder.size() && AFileName.compare(0, AFolder.size(), AFolder) == 0 &&
         AFileName.find("/../") == std::string::npos;
}

// The picture is looked up once and given to both the splash screen and the about box.
void RegisterSplashAndAbout() {
  const TBitmap* picture = FindPackageBitmap("KVSPLASH");
  // The splash screen is registered independently of the other services; the about box below also
  // needs BorlandIDEServices and its about-box service.
  if (SplashScreenServices != nullptr) SplashScreenServices->AddPluginBitmap(KVProductTitle, picture, false, "", "");
  if (BorlandIDEServices == nullptr) return;
  if (TAboutBoxServices* about = BorlandIDEServices->AboutBoxServices())
    about->AddPluginInfo(KVProductTitle, KVAboutText, picture, false, "", "");
}

// Without wizard services nothing is added and gWizardIndices stays empty, so FinalizeKVRegister
// then has nothing to remove.
void RegisterWizards() {
  TWizardServices* services = WizardServices();
  if (services == nullptr) return;
  // AddWizard's index is the only handle RemoveWizard accepts, so each one is kept until unload.
  for (TIDEWizardRef& wizard : RepositoryWizards()) gWizardIndices.push_back(services->AddWizard(std::move(wizard)));
}

// One palette page per call; each list also goes to the HTML manager and RegisterNonActiveX
// through RegisterKorvellaComponents.
void RegisterPalette() {
  RegisterKorvellaComponents(
      "KV Standard",
      {C<TKVSilverlight>(),  C<TKVSilverlightVideo>(), C<TKVApplet>(),      C<TKVButton>(),      C<TKVCheckBox>(),
       C<TKVComboBox>(),     C<TKVEdit>(),             C<TKVFile>(),        C<TKVFlash>(),       C<TKVHRule>(),
       C<TKVImage>(),        C<TKVImageFile>(),        C<TKVImageButton>(), C<TKVList>(),        C<TKVLabel>(),
       C<TKVListbox>(),      C<TKVLink>(),             C<TKVMemo>(),        C<TKVMenu>(),        C<TKVProgressBar>(),
       C<TKVRadioGroup>(),   C<TKVRectangle>(),        C<TKVRegion>(),      C<TKVText>(),        C<TKVTimer>(),
       C<TKVGrid>(),         C<TKVTreeView>(),         C<TKVURL>(),         C<TKVURLWindow>(),   C<TKVActiveX>(),
       C<TKVMPEG>(),         C<TKVQuickTime>(),        C<TKVCalendar>(),    C<TKVOrderedListbox>(),
       C<TKVTabControl>(),   C<TKVTimeEdit>(),         C<TKVRadioButton>()});
  RegisterKorvellaComponents(
      "KV Data", {C<TKVDBCheckBox>(), C<TKVDBComboBox>(), C<TKVDBEdit>(), C<TKVDBGrid>(), C<TKVDBImage>(),
                  C<TKVDBLabel>(), C<TKVDBListbox>(), C<TKVDBLookupListBox>(), C<TKVDBLookupComboBox>(),
                  C<TKVDBFile>(), C<TKVDBMemo>(), C<TKVDBNavigator>(), C<TKVDBText>(), C<TKVDBRadioGroup>()});
  RegisterKorvellaComponents(
      "KV Control", {C<TKVTemplateProcessorHTML>(), C<TKVLayoutMgrForm>(), C<TKVStandAloneServer>(),
                     C<TKVLayoutMgrHTML>(), C<TKVImageList>(), C<TKVDataModulePool>(), C<TKVProgressIndicator>(),
                     C<TKVJQueryWidget>(), C<TKVAJAXNotifier>()});
  RegisterKorvellaComponents("KV URL Responders",
                             {C<TKVURLResponderEvent>(), C<TKVURLResponderRedirect>(), C<TKVURLResponderDirLister>()});
  RegisterKorvellaComponents("KV Authentication", {C<TKVAutherList>(), C<TKVAutherINI>(), C<TKVAutherEvent>()});
}

// Every row is property type, component class, property name and editor class;
// RegisterPropertyEditor is called once per row.
void RegisterPropertyEditors() {
  struct TEntry {
    const char* Type;
    TClass Component;
    const char* Name;
    TClass Editor;
  };
  // All colour rows share this one editor class reference.
  const TClass color = C<TKVColorEditor>();
  // Rows with an empty name register the editor for the type on that class without naming a
  // property.
  const TEntry entries[] = {
      {"string", C<TKVDBGridColumn>(), "DataField", C<TKVDataGridColumnFieldProperty>()},
      {"string", C<TKVDBLookupComboBox>(), "KeyField", C<TKVKeyFieldProperty>()},
      {"string", C<TKVDBLookupListBox>(), "KeyField", C<TKVKeyFieldProperty>()},
      {"string", C<TKVDBGridColumn>(), "LinkField", C<TKVDataGridColumnFieldProperty>()},
      {"TFileName", C<TKVFileReference>(), "Filename", C<TFilenameReferenceProperty>()},
      {"string", C<TKVCustomControl>(), "ListField", C<TKVDataListFieldProperty>()},
      {"string", C<TKVTreeView>(), "TreeNodes", C<TTreeViewItemsProperty>()},
      {"TKVScriptEvents", C<TKVCustomControl>(), "ScriptEvents", C<TKVScriptEventsProperty>()},
      {"TKVColor", C<TKVBaseHTMLControl>(), "", color},
      {"TKVColor", C<TKVBorderOptions>(), "Color", color},
      {"TKVColor", C<TKVAppForm>(), "", color},
      {"TKVColor", C<TKVHTMLContainer>(), "", color},
      {"TKVColor", C<TKVContainerBorderOptions>(), "", color},
      {"TKVColor", C<TKVFont>(), "Color", color},
      {"TKVColor", C<TKVMenuStyle>(), "BGColor", color},
      {"TKVColor", C<TKVMenuStyle>(), "DisabledItemBGColor", color},
      {"TKVColor", C<TKVMenuStyle>(), "ItemBGColor", color},
      {"TKVColor", C<TKVMenuStyle>(), "SelectedItemBGColor", color},
      {"TKVColor", C<TKVMenuStyle>(), "BorderColor", color},
      {"TKVColor", C<TKVGridBorderColors>(), "Color", color},
      {"TKVColor", C<TKVGridBorderColors>(), "Dark", color},
      {"TKVColor", C<TKVGridBorderColors>(), "Light", color},
      {"TKVColor", C<TKVProgressIndicator>(), "BGColor", color},
      {"TKVColor", C<TKVProgressIndicator>(), "BoxColor", color},
      {"string", C<TKVFont>(), "FontFamily", C<TKVFontFamilyProperty>()},
  };
  for (const TEntry& e : entries) RegisterPropertyEditor(e.Type, e.Component, e.Name, e.Editor);
}

// TKVAppForm gets TKVDesignModule, whose ValidateComponentClass limits what may be dropped on a
// form; the server controller and the user session get modules that refuse visual controls.
void RegisterEditorsAndModules() {
  RegisterComponentEditor(C<TKVBaseControl>(), C<TKVControlAbout>());
  RegisterComponentEditor(C<TKVRegion>(), C<TKVControlAbout>());
  RegisterComponentEditor(C<TKVBaseContainerLayout>(), C<TKVControlAbout>());
  RegisterComponentEditor(C<TKVTreeView>(), C<TKVTreeViewComponent>());
  RegisterComponentEditor(C<TKVTabControl>(), C<TKVDsnTabControl>());
  RegisterComponentEditor(C<TKVStandAloneServer>(), C<TKVControlAbout>());
  RegisterCustomModule(C<TKVServerControllerBase>(), C<TKVServerControllerDesignModule>());
  RegisterCustomModule(C<TKVUserSessionBase>(), C<TKVUserSessionDesignModule>());
  RegisterCustomModule(C<TKVAppForm>(), C<TKVDesignModule>());
}

// Any class derived from TControl counts as visual.
bool IsVisualControl(TClass AClass) { return AClass->InheritsFrom(C<TControl>()); }

}  // namespace

// ---- registration -------------------------------------------------------------------------------------------------------

void RegisterKorvellaComponents(const std::string& APage, const std::vector<TClass>& AClasses) {
  // The same page and class list go to three registrations: the palette, the HTML manager (with
  // this package's load address) and RegisterNonActiveX.
  RegisterComponents(APage, AClasses);
  TKVHTMLManager::RegisterComponents(APage, PackageInstance(), AClasses);
  RegisterNonActiveX(AClasses);
}

// Installed as GWarningProc, so the runtime's warnings appear as the environment's message box.
void WarningHandler(const std::string& AText) { IDEShowMessage(AText); }

// RegisterKorvellaComponents and RegisterClasses both run during this call.
void Register() {
  RegisterSplashAndAbout();
  RegisterWizards();
  RegisterPalette();
  RegisterPropertyEditors();
  RegisterEditorsAndModules();
  // TKVTabPage has no palette entry; registering the class lets it be found by name when forms
  // holding tab pages are streamed.
  RegisterClasses({C<TKVTabPage>()});
}

void InitializeKVRegister() {
  // Set here and cleared in FinalizeKVRegister, because the handler's code lives in this package.
  GWarningProc = WarningHandler;
  InitializeKVDsnControlAbout(IDEExecutableName());
}

void FinalizeKVRegister() {
  // Each wizard is removed by the index AddWizard returned; the list is then cleared so a repeated
  // finalize removes nothing twice.
  if (TWizardServices* services = WizardServices())
    for (int index : gWizardIndices) services->RemoveWizard(index);
  gWizardIndices.clear();
  // Releases the generation settings and the gallery categories of both personalities.
  FinalizeKVDsnWizard();
  FinalizeKVDsnTestWizard();
  // The hook points into this package: it must not outlive it.
  GWarningProc = nullptr;
}

// ---- field-name editors -------------------------------------------------------------------------------------------------

void TKVDataFieldProperty::GetValues(const TGetStrProc& AProc) {
  // Collects the names first, then passes each to AProc in list order; with no data set found
  // AProc is never called.
  TStringList names;
  GetFieldNames(&names);
  for (int i = 0; i < names.Count(); ++i) AProc(names.Get(i));
}

void TKVDataFieldProperty::GetFieldNames(TStrings* AList) {
  // Only the first selected component is examined. A name "Owner.DataSource" means the property
  // lives on the owner of the collection the edited item belongs to, so "DataSource" is then
  // looked up there.
  std::string name = GetDataSourcePropName();
  TPersistent* start = GetComponent(0);
  // The prefix is matched ignoring case; the first 6 characters of the name are compared with it.
  if (SameText(name.substr(0, 6), kOwnerPrefix)) {
    const auto* item = ObjectAs<TCollectionItem>(start);
    // A component that is not a collection item, or an item with no collection, leaves start null
    // and yields no names.
    start = item != nullptr && item->Collection() != nullptr ? item->Collection()->Owner() : nullptr;
    name.erase(0, 6);
  }
  if (start == nullptr) return;
  const TPropInfo* prop = FindPropInfo(start->ClassType(), name);
  // The property must be object-typed with a getter; otherwise there is no data source to read.
  if (prop == nullptr || prop->GetObj == nullptr || (prop->Kind != pkComponent && prop->Kind != pkPersistent)) return;
  const auto* source = ObjectAs<TDataSource>(prop->GetObj(start));
  // A property that holds no data source, or a data source with no data set, yields no names.
  if (source == nullptr || source->DataSet() == nullptr) return;
  // Whatever the data set's state: a query designed on a form is closed.
  source->DataSet()->GetFieldNames(AList);
}

// ---- other property editors ---------------------------------------------------------------------------------------------

void TFilenameReferenceProperty::Edit() {
  TOwned<TOpenDialog> dialog = TComponent::Create<TOpenDialog>();
  const std::string current = GetValue();
  const std::string project = IDEProjectFolder();
  // A relative stored value is resolved against the project folder: "img/a.png" with "/home/p/"
  // gives "/home/p/img/a.png". Absolute values, and any value when there is no project folder, are
  // used as they are.
  const std::string full = !current.empty() && current[0] != '/' && !project.empty() ? project + current : current;
  dialog->InitialDir = ExtractFilePath(full);
  dialog->FileName = full;
  dialog->Filter = kAllFilesFilter;
  // The dialog only returns a file that exists in a folder that exists.
  dialog->Options.Include(ofShowHelp).Include(ofPathMustExist).Include(ofFileMustExist);
  if (!dialog->Execute()) return;
  const std::string chosen = dialog->FileName;
  // A file inside the project is stored relative to it: "/home/p/img/a.png" becomes "img/a.png".
  if (IsWithin(project, chosen)) return SetValue(chosen.substr(project.size()));
  // A file outside the project is stored with its full path only when the user answers Yes; any
  // other answer keeps the old value.
  if (IDEConfirm(Format(kOutsideProject, {chosen})) != mrYes) return;
  SetValue(chosen);
}

TPropertyAttributes TKVScriptEventsProperty::GetAttributes() {
  TPropertyAttributes attributes = inherited::GetAttributes();
  // Drops the expandable sub-properties and adds the dialog button, so the Object Inspector calls
  // Edit instead.
  attributes.Exclude(paSubProperties);
  attributes.Include(paDialog);
  return attributes;
}

void TKVScriptEventsProperty::Edit() {
  // Modified is signalled only when the events editor reports a change.
  if (TfrmEventsEditor::EditScriptEvents(ObjectAs<TKVCustomControl>(GetComponent(0)))) Modified();
}

void TKVFontFamilyProperty::GetValues(const TGetStrProc& AProc) {
  for (const char* family : kFontFamilies) AProc(family);
}

// ---- design surfaces ------------------------------------------------------------------------------------------------------

bool TKVDesignModule::ValidateComponentClass(TClass AClass) {
  // The order matters: framework controls, regions, frames and containers are accepted even though
  // visual, before the general test below would reject them.
  if (AClass == nullptr) return false;
  for (TClass accepted : {C<TKVCustomControl>(), C<TKVCustomRegion>(), C<TFrame>(), C<TKVContainer>()})
    if (AClass->InheritsFrom(accepted)) return true;
  if (SameText(AClass->Name, kChartClassName)) return true;
  // Anything else must pass the inherited test and be neither a visual control nor a common
  // dialog; a plain TControl descendant is refused.
  return inherited::ValidateComponentClass(AClass) && !IsVisualControl(AClass) &&
         !AClass->InheritsFrom(C<TCommonDialog>());
}

bool TKVServerControllerDesignModule::ValidateComponentClass(TClass AClass) {
  // The server controller takes only non-visual components the inherited module accepts.
  return inherited::ValidateComponentClass(AClass) && !IsVisualControl(AClass);
}

bool TKVUserSessionDesignModule::ValidateComponentClass(TClass AClass) {
  // Same rule as the server controller: non-visual components only.
  return inherited::ValidateComponentClass(AClass) && !IsVisualControl(AClass);
}

}  // namespace korvella

// ---- the package's plain entry points ----------------------------------------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) void InitializePackage() {
  using namespace korvella;
  // Resources are initialized first and finalized last; InitializeKVRegister installs the warning
  // hook and the about-box setup.
  InitializeKVDsnResources();
  InitializeKVDsnColor();
  InitializeKVRegister();
  InitializeKVDsnPaint();
  InitializeKVDsnPaintHandlers();
  InitializeKVDsnHTMLMgr();
}

// The unmangled, exported name the host looks up; it only forwards to korvella::Register.
__attribute__((visibility("default"))) void Register() { korvella::Register(); }

__attribute__((visibility("default"))) void FinalizePackage() {
  using namespace korvella;
  // The tree view window is closed before any other part of the package is finalized.
  if (TKVDsnTreeView* window = KVDsnTreeViewWindow()) window->Close();
  FinalizeKVDsnIDEMenu();
  // Removes the wizards and clears the warning hook before the HTML manager and the paint handlers
  // are finalized.
  FinalizeKVRegister();
  FinalizeKVDsnHTMLMgr();
  FinalizeKVDsnPaintHandlers();
  FinalizeKVDsnPaint();
  FinalizeKVDsnColor();
  FinalizeKVDsnTemplates();
  FinalizeKVDsnResources();
}

__attribute__((visibility("default"))) const char* PackageDescription() { return korvella::KVPackageDescription; }

__attribute__((visibility("default"))) const korvella::TBitmap* PackageBitmap(const char* AName) {
  // A null name returns null without a lookup.
  return AName != nullptr ? korvella::FindPackageBitmap(AName) : nullptr;
}

}
