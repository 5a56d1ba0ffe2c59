// The control library's start-up (see KVControls.h).
#include "Lib/controls/KVControls.h"

#include <string>
#include <string_view>

#include "Lib/controls/KVCompActiveX.h"
#include "Lib/controls/KVCompButton.h"
#include "Lib/controls/KVCompCalendar.h"
#include "Lib/controls/KVCompCheckbox.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompFlash.h"
#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/controls/KVCompListbox.h"
#include "Lib/controls/KVCompMemo.h"
#include "Lib/controls/KVCompMPEG.h"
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
#include "Lib/controls/KVGrids.h"
#include "Lib/controls/KVHTMLControls.h"
#include "Lib/controls/KVJQueryWidget.h"
#include "Lib/controls/KVSilverlight.h"
#include "Lib/controls/KVTreeview.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVLayoutMgrHTML.h"
#include "Lib/forms/KVRegion.h"
#include "Lib/forms/KVTemplateProcessorHTML.h"
#include "Lib/server/KVDataModulePool.h"
#include "Lib/server/KVServer.h"
#include "platform/classes/Classes.h"
#include "platform/classes/FormReader.h"

namespace korvella {

namespace {

// The classes form files name.
TClass const kControlClasses[] = {&TKVButton::StaticClass(), &TKVLabel::StaticClass(), &TKVText::StaticClass(),
                                  &TKVEdit::StaticClass(),   &TKVTimeEdit::StaticClass(), &TKVMemo::StaticClass(),
                                  &TKVGrid::StaticClass(),   &TKVCalendar::StaticClass(), &TKVTreeView::StaticClass(),
                                  &TKVMenu::StaticClass(),   &TMainMenu::StaticClass(),   &TMenuItem::StaticClass(),
                                  // the choice and display controls
                                  &TKVCheckBox::StaticClass(), &TKVRadioButton::StaticClass(),
                                  &TKVRadioGroup::StaticClass(), &TKVComboBox::StaticClass(), &TKVListbox::StaticClass(),
                                  &TKVRectangle::StaticClass(), &TKVProgressBar::StaticClass(), &TKVHRule::StaticClass(),
                                  &TKVList::StaticClass(), &TKVLink::StaticClass(), &TKVURL::StaticClass(),
                                  &TKVURLWindow::StaticClass(), &TKVApplet::StaticClass(), &TKVTimer::StaticClass(),
                                  &TKVAJAXNotifier::StaticClass(), &TKVOrderedListbox::StaticClass(),
                                  &TKVRegion::StaticClass(), &TKVTabControl::StaticClass(), &TKVTabPage::StaticClass(),
                                  &TKVTemplateProcessorHTML::StaticClass(), &TKVLayoutMgrHTML::StaticClass(),
                                  // the embedded objects and players
                                  &TKVActiveX::StaticClass(), &TKVFlash::StaticClass(), &TKVMPEG::StaticClass(),
                                  &TKVQuickTime::StaticClass(), &TKVSilverlight::StaticClass(),
                                  &TKVSilverlightVideo::StaticClass(), &TKVJQueryWidget::StaticClass(),
                                  // files and pictures
                                  &TKVFile::StaticClass(), &TKVImage::StaticClass(), &TKVImageFile::StaticClass(),
                                  &TKVImageButton::StaticClass(),
                                  // the pool of data modules a server controller holds
                                  &TKVDataModulePool::StaticClass()};

// The scripts and pictures the controls' pages load.
struct TControlFile {
  const char* Name;
  const char* URL;
};
constexpr TControlFile kControlFiles[] = {
    {"KV_JS_KVTree", "/js/KVTree.js"},
    {"KV_GFX_TreeView_Open", "/gfx/TreeView_open.gif"},
    {"KV_GFX_TreeView_Closed", "/gfx/TreeView_closed.gif"},
    {"KV_GFX_TreeView_Document", "/gfx/TreeView_document.gif"},
    {"KV_GFX_TreeView_Plus", "/gfx/TreeView_plus.gif"},
    {"KV_GFX_TreeView_Minus", "/gfx/TreeView_minus.gif"},
    {"KV_JS_KVMENU", "/js/KVMenu.js"},
    {"KV_GFX_menu_arrow_right", "/gfx/menu_arrow_right.gif"},
};

// The classes of the data-access layer and of the data-bound controls, which an application registers itself: a name
// ending in "*" stands for every name that begins with the rest.
constexpr std::string_view kDataClassNames[] = {"TSQLConnection", "TSQLQuery", "TDataSource", "TKVDB*"};
constexpr std::string_view kDataClassAdvice =
    "the data-access classes and the data-bound controls are registered by InitializeKVDBControls() "
    "(db/KVDBControls.h): call it in the application's init function, before any form is read";

// What registers a class that a form file names before it was registered: the data classes' library call.
std::string UnregisteredClassAdvice(std::string_view AClassName) {
  for (const std::string_view name : kDataClassNames) {
    const bool prefix = name.ends_with('*');
    const std::string_view stem = prefix ? name.substr(0, name.size() - 1) : name;
    if (prefix ? AClassName.starts_with(stem) : AClassName == stem) return std::string(kDataClassAdvice);
  }
  return {};
}

}  // namespace

void InitializeKVControls() {
  for (const TClass control : kControlClasses) RegisterClass(control);
  SetUnregisteredClassAdvice(&UnregisteredClassAdvice);
  // The files are resources of the runtime: its unit makes sure they are registered.
  InitializeKVGlobal();
  for (const TControlFile& file : kControlFiles) TKVServer::AddInternalFile(file.Name, file.URL);
  // The built-in pictures and scripts the controls refer to.
  RegisterCheckBoxFiles();
  RegisterListboxFiles();
  RegisterOrderedListboxFiles();
  RegisterSilverlightFiles();
}

void FinalizeKVControls() {
  SetUnregisteredClassAdvice(nullptr);
  for (const TClass control : kControlClasses) UnRegisterClass(control);
  FinalizeKVGlobal();
}

}  // namespace korvella
