// The demonstration application's main form (see DemoMainForm.h).
#include "demo/DemoMainForm.h"

#include "Lib/core/KVStreams.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVSessionCookies.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::demo {

namespace {

constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Korvella demo</title></head>\r\n"
    "<body>\r\n<h1>Korvella demo</h1>\r\n";
constexpr std::string_view kPageTail =
    "<input type=\"submit\" value=\"Submit\">\r\n</form>\r\n</body></html>\r\n";

std::string HiddenField(std::string_view AName, const std::string& AValue) {
  return "<input type=\"hidden\" name=\"" + std::string(AName) + "\" value=\"" + EscapeHTMLAttribute(AValue) +
         "\">\r\n";
}

}  // namespace

void TDemoMainForm::ExecuteForm() { ++FSubmits; }

void TDemoMainForm::GenerateForm(TKVRenderStream* AStream) {
  TKVApplication* session = GetWebApplication();
  if (AStream == nullptr || session == nullptr) return;
  std::string page(kPageHead);
  page += "<p>Session: <code>" + EscapeHTMLText(session->AppID()) + "</code></p>\r\n";
  page += "<p>Submits: " + IntToStr(FSubmits) + "</p>\r\n";
  page += "<p>Window: " + IntToStr(session->FormWidth) + " x " + IntToStr(session->FormHeight) + "</p>\r\n";
  page += "<form name=\"SubmitForm\" method=\"post\" action=\"" + EscapeHTMLAttribute(session->FormAction) + "\">\r\n";
  page += HiddenField(FormNameField, Name());
  page += HiddenField(SessionIDField, session->AppID());
  page += HiddenField(TrackIDField, IntToStr(session->TrackID));
  page += HiddenField(ProofTokenField, session->ProofToken());
  page += kPageTail;
  AStream->WriteString(page);
}

}  // namespace korvella::demo
