// The request road's commands on a held session: submits (with the application-form switch), files of the files
// folder, updates, uploads, callbacks and size reports, and the proof that a request comes from the session's page.
#include "Lib/server/KVRequestRoad.h"

#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVUtils.h"
#include "Lib/forms/KVBaseForm.h"
#include "Lib/forms/KVHTML40Interfaces.h"
#include "Lib/server/KVBrowserDetection.h"
#include "Lib/server/KVServerPages.h"
#include "Lib/server/KVServerReplies.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"

namespace korvella::road {

namespace {

// A broken upload's status, whatever its reply carries.
constexpr int kBrokenUploadStatus = 400;
// The fields the framework posts for itself begin with this.
constexpr std::string_view kFrameworkFieldPrefix = "KV_";

// The track id of a request: a value outside 0 .. 2^32-1 is as malformed as text that is no number, and counts 0.
std::uint32_t TrackNumber(const std::string& AText) {
  std::int64_t value = 0;
  if (!TryStrToInt64(AText, value) || value < 0 || value > 0xFFFFFFFFLL) return 0;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// A submit.
TGo TRequestRoad::RunExec() {
  const std::uint32_t track = TrackNumber(FTrackID);
  // A session's page is its own and changes with every request: never kept by a cache.
  FCacheable = false;
  // A link, an image or a form of another site, a bookmark, a reload, a tag's holder: the page as it stands. A
  // submit is a post of the page's form with its proof.
  const bool proven = FRequest.MethodType() == mtPost && Proven();
  // An application form's path switches a live session to that form on a submit from the session's own page, on a
  // page load the browser says the user asked for or a page of this origin led to, or when the session shows no
  // form at all; anything else (a link, a form or an image of another site) shows the page as it stands.
  bool switched = false;
  if (FSession && FAppForm.Kind == rkAppForm && !FController.AllowMultipleSessionsPerUser) {
    TKVApplication& session = *FSession.Get();
    SetCurrentSession(&session);
    const bool elsewhere = session.AppFormURL != AppFormURLOf(session);
    const bool asked = proven || NavigationOfTheUserOrThisOrigin(FRequest);
    if ((asked && elsewhere) || session.GetActiveForm() == nullptr) {
      session.RunParams().Assign(FParams);
      OpenAppForm(session);
      FParams->Clear();
      switched = true;
    }
  }
  TKVApplication* session = FSession.Get();
  if (session == nullptr) return TGo::On;
  if (!proven) {
    // The form switched to is shown only to a request that passes the authentication it asks for.
    if (switched && !AuthoriseActiveForm(*session)) return TGo::Finish;
    TKVServer::ShowActiveForm(FSession, FRequest, FResponse, FBound);
    return TGo::On;
  }
  if (track == 0 && HTML40FormInterface(session->GetActiveForm()) != nullptr)
    FServer.ServeFormResizeCommand(session, 0, FRequest, FResponse, *FParams, FClientAddress);
  TKVBaseForm* form = session->GetActiveForm();
  if (FParams->Values(FormNameField) != (form != nullptr ? form->Name() : std::string())) FParams->Clear();
  if (!AuthoriseActiveForm(*session)) return TGo::Finish;
  const std::string id = session->AppID();
  TKVServer::Exec(FSession, track, *FParams, FClientAddress, FRequest, FResponse, FCommand);
  if (TKVServer::LogWanted()) TKVServer::Log(RSLogExecute + TKVServer::LogTag(id));
  return TGo::On;
}

// The authentication check for the session's active form; after a failure the 401 reply stands, with the session's
// cookies (the session stays, awaiting a request that passes).
bool TRequestRoad::AuthoriseActiveForm(TKVApplication& ASession) {
  FFormRequiresAuth = ActiveFormRequiresAuth(ASession);
  FAuthorised = CheckAuthentication(&ASession, false);
  if (!FAuthorised) SetAppCookies(ASession, FResponse);
  return FAuthorised;
}

// The URL of the responder's application form for ASession: below its URL base, without "/$" (a web-server
// extension's base holds it).
std::string TRequestRoad::AppFormURLOf(const TKVApplication& ASession) const {
  return KVStringReplace(ASession.AppURLBase + FAppFormPath, KVExecPath, "");
}

// The session moves to the application form of the responder's path: its active form goes, the responder makes the
// new one, which is shown.
void TRequestRoad::OpenAppForm(TKVApplication& ASession) {
  if (TKVBaseForm* active = ASession.GetActiveForm()) active->Release();
  ASession.AppFormURL = AppFormURLOf(ASession);
  TKVBaseForm* form = Need(FServices.CreateFormInstance, kNeedAppForms)(FAppForm.Responder, &ASession, FRequest);
  if (form != nullptr) form->Show();
}

// A file of the files folder named by the whole path after the command word: the argument segment is the path's
// first folder (or the file itself), so that "files/a/b.txt" serves "a/b.txt" and never a file the URL does not
// name. A path that would leave the folder, or that names a hidden file, names nothing: 404.
TGo TRequestRoad::RunFiles() {
  const std::string path = FPath.empty() ? FArgument : FArgument + "/" + FPath;
  std::string file;
  if (HasHiddenSegment(path) || !TryURLPathToFilePath(FController.FilesDir(), path, file)) file.clear();
  Need(FServices.QueueFile, kNeedFiles)(file, true, FRequest, FResponse);
  FCacheable = FCommand == cmdFiles;
  return TGo::On;
}

// Updates, uploads, callbacks and size reports on the held session.
TGo TRequestRoad::RunUpdate() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  if (TKVServer::LogWanted()) TKVServer::Log(RSLogUpdateCommand + TKVServer::LogTag(FSession->AppID()));
  TKVServer::Exec(FSession, TrackNumber(FTrackID), *FParams, FClientAddress, FRequest, FResponse, cmdUpdate);
  return TGo::On;
}

// An upload from the session's own page. One that broke off (its body cut inside its file, or a header block that
// broke the format) is a failure: it is answered 400, and the control it was for lets go of its earlier file, as
// after a submit without one, so that the page no longer shows that file as attached.
TGo TRequestRoad::RunUpload() {
  FCacheable = false;
  if (!Proven()) return Refuse();
  TKVApplication* session = FSession.Get();
  FFormRequiresAuth = ActiveFormRequiresAuth(*session);
  if (!CheckAuthentication(session, true)) return TGo::Finish;
  RecordCredentials(*session);
  const bool broken = FRequest.ContentBroken();
  if (broken) LetGoOfBrokenUpload();
  TKVServer::Exec(FSession, TrackNumber(FTrackID), *FParams, FClientAddress, FRequest, FResponse, cmdUpload);
  if (broken) FResponse.StatusCode = kBrokenUploadStatus;
  return TGo::On;
}

// The frame's own field names its control (the part cut off kept its field too, with no value and no file; a
// header block that broke left none). Of the post only the framework's fields stay, which carry the page's submit
// on, and the control's field, empty.
void TRequestRoad::LetGoOfBrokenUpload() {
  std::string control = FParams->Values(ActionParamField);
  const int last = FParams->Count() - 1;
  if (control.empty() && last >= 0 && FParams->ValueFromIndex(last).empty()) control = FParams->Names(last);
  for (int i = FParams->Count() - 1; i >= 0; --i)
    if (!StartsStr(kFrameworkFieldPrefix, FParams->Names(i))) FParams->Delete(i);
  if (!control.empty()) FParams->Add(control + "=");
}

TGo TRequestRoad::RunCallback() {
  const std::uint32_t track = TrackNumber(FTrackID);
  FCacheable = false;
  if (!Proven()) return Refuse();
  // A posted callback's query (the callback's name, the event's parameters) joined the posted fields before the
  // dispatcher ran: every host merges it by the same rule. Taken again here, each parameter would arrive twice,
  // joined into a value that names nothing ("4,4").
  TKVServer::Exec(FSession, track, *FParams, FClientAddress, FRequest, FResponse, cmdCallback);
  return TGo::On;
}

TGo TRequestRoad::RunResize() {
  const std::uint32_t track = TrackNumber(FTrackID);
  FCacheable = false;
  if (!Proven()) return Refuse();
  FServer.ServeFormResizeCommand(FSession.Get(), track, FRequest, FResponse, *FParams, FClientAddress);
  return TGo::On;
}

}  // namespace korvella::road
