// Registration of the demonstration application: its controller and forms, each with its form file.
#include "demo/DemoServerController.h"

#include "KVFormFiles.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVFormSession.h"
#include "Lib/server/KVApplication.h"
#include "demo/DemoAboutForm.h"
#include "demo/DemoBoardForm.h"
#include "demo/DemoAttachForm.h"
#include "demo/DemoPlannerForm.h"
#include "demo/DemoForm20.h"
#include "demo/DemoLayoutForm.h"
#include "demo/DemoMainForm.h"
#include "demo/DemoSecretForm.h"
#include "demo/DemoDataForm.h"
#include "demo/DemoTasksModule.h"
#include "db/KVDBExtCtrls.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsChoice.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/classes/FormReader.h"
#include "platform/web/WebRequest.h"

#include <cstdlib>
#include <string_view>
#include <iostream>

namespace korvella::demo {

namespace {

// The content page that tells a browser its session has ended, below the application's address (a web-server
// extension's script name, empty for the stand-alone program).
constexpr std::string_view kSessionEndedPage = "/session-ended.html";

// Sends the browser to that page: a submit or a reload by a redirect, a callback by the script of its reply.
bool SendToSessionEndedPage(TKVApplication* ASession, TWebRequest& ARequest, TWebResponse& AResponse) {
  TOwned<TKVURLResponderRedirect> redirect = TComponent::Create<TKVURLResponderRedirect>();
  redirect->URL = ARequest.ScriptName() + std::string(kSessionEndedPage);
  return redirect->DoRequest(ASession, ARequest, AResponse);
}

constexpr std::string_view kOutOfDateNotice =
    "This page was out of date: the application had moved on since (in another tab or window, or with a page sent "
    "again), so nothing was changed. The page now shows where the application stands.";

// A post from a page that is not the session's current one runs nothing (the execute flag stays false); the user is
// told so, over the current page that the session shows instead.
void TellPageWasOutOfDate(int /*ASubmitted*/, int /*ACurrent*/, const std::string& /*AFormName*/, bool& VHandled,
                          bool& /*VExecute*/) {
  VHandled = true;
  if (TKVApplication* session = CurrentWebApplication()) session->ShowMessage(std::string(kOutOfDateNotice), smAlert);
}

}  // namespace

void TDemoServerController::Loaded() {
  inherited::Loaded();
  OpenTasksDatabase();
  if (SessionEndedNotice != nullptr) SessionEndedNotice->OnRequest = SendToSessionEndedPage;
  OnBackButton = TellPageWasOutOfDate;
  if (DemoAuther == nullptr) return;
  DemoAuther->OnCheck = [](const std::string& AUser, const std::string& APassword) {
    const char* password = std::getenv(PasswordVariable);
    return password != nullptr && AUser == DemoUser && KVPasswordMatches(password, APassword);
  };
}

void TDemoServerController::OpenTasksDatabase() {
  try {
    TDemoTasksModule::CreateDatabase();
  } catch (const Exception& E) {
    // The rest of the demonstration works without it; the data form says the database is not open.
    std::cerr << "The tasks database " << TDemoTasksModule::DatabasePath() << " cannot be opened: " << E.Message
              << std::endl;
    return;
  }
  TasksPool = TComponent::Create<TKVDataModulePool>(this);
  TasksPool->SetPoolCount(TasksConnections);
  TasksPool->OnCreateDataModule = [](TDataModule*& AModule) {
    AModule = TDataModule::CreateNew<TDemoTasksModule>(static_cast<TComponent*>(nullptr));
  };
  TasksPool->OnFreeDataModule = [](TDataModule*& AModule) { FreeAndNil(AModule); };
  TasksPool->SetActive(true);
}

void RegisterDemoApplication(TDemoMainFormKind AMainForm) {
  RegisterFormClass<TDemoServerController>(formfiles::DemoServerController);
  RegisterFormClass<TDemoMainForm>(formfiles::DemoMainForm);
  RegisterFormClass<TDemoAboutForm>(formfiles::DemoAboutForm);
  RegisterFormClass<TDemoBoardForm>(formfiles::DemoBoardForm);
  RegisterFormClass<TDemoAttachForm>(formfiles::DemoAttachForm);
  RegisterFormClass<TDemoSecretForm>(formfiles::DemoSecretForm);
  TKVAppForm::SetURL(&TDemoSecretForm::StaticClass(), TDemoSecretForm::URLPath, "");
  RegisterFormClass<TDemoPlannerForm>(formfiles::DemoPlannerForm);
  RegisterFormClass<TDemoLayoutForm>(formfiles::DemoLayoutForm);
  InitializeKVDBStdCtrls();
  // The navigator's pictures are resources of the runtime: its resources are registered first.
  InitializeKVGlobal();
  InitializeKVDBGrids();
  InitializeKVDBNavigator();
  InitializeKVDBChoiceControls();
  InitializeKVDBExtCtrls();
  RegisterFormClass<TDemoDataForm>(formfiles::DemoDataForm);
  RegisterForm20();
  TKVServerControllerBase::SetServerControllerClass(&TDemoServerController::StaticClass());
  TKVAppForm::SetAsMainForm(AMainForm == TDemoMainFormKind::Form20 ? &TForm20::StaticClass()
                                                                  : &TDemoMainForm::StaticClass());
}

}  // namespace korvella::demo
