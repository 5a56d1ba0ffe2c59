// The upload control: its frame and the frame's page, the upload it keeps from a submit, the status poll, and the
// page script that posts every upload before the page.
#include <gtest/gtest.h>

#include <string>

#include "Lib/controls/KVCompEditFile.h"
#include "Lib/controls/KVCompButton.h"
#include "Lib/server/KVFileParser.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/controls/KVControlsTestSupport.h"
#include "tests/controls/KVUploadTestSupport.h"

namespace korvella::test {
namespace {

// The file the frame's SRC names, read from the cache folder.
std::string FramePageOf(TCachePage& APage, const std::string& AFrameTag) {
  // The cache folder's address, with which the frame's src begins.
  const std::string url = APage.CacheURL();
  const std::size_t at = AFrameTag.find(url);
  EXPECT_NE(at, std::string::npos) << AFrameTag;
  // Without the address there is no file to read. The failed expectation above already reports it,
  // and the empty result keeps substr from running with npos.
  if (at == std::string::npos) return {};
  // The address names the file, then its version after a "?".
  const std::size_t end = AFrameTag.find_first_of("?\"", at + url.size());
  // What follows the address is the file's name inside the cache folder. For example,
  // src="<address>HTMLx?v" reads the file HTMLx from it.
  return TCachePage::Bytes(APage.Cache.Path() + AFrameTag.substr(at + url.size(), end - at - url.size()));
}

// An upload of AContent as the parser makes one for field AField.
std::unique_ptr<THTTPFile> Posted(const std::string& AField, const std::string& AContent) {
  // The declared size matches the content, as it would for a parsed upload.
  auto file = std::make_unique<THTTPFile>(AField, "notes.txt", "text/plain", static_cast<std::int64_t>(AContent.size()));
  file->Append(AContent.data(), AContent.size());
  // The stream is closed after the single append, so the file holds exactly AContent.
  file->CloseStream();
  return file;
}

// However often the page renders, the control keeps one frame page in the session's cache folder: each render
// writes the page anew and puts it in the kept file's place, and the frame's address changes with each version.
TEST(KVCompEditFile, EachRenderReplacesTheControlsOneFramePage) {
  TCachePage p;
  auto* upload = p.Add<TKVFile>("File1");
  // A new upload control is 260 by 80 and needs multipart form data, so the page form can carry
  // files.
  EXPECT_EQ(upload->Width(), 260);
  EXPECT_EQ(upload->Height(), 80);
  EXPECT_EQ(upload->get_ControlEncode(), ceMPFormData);
  const std::string first = p.Html(upload);
  // A new track number between renders makes the second frame page differ from the first.
  p.Fixture.Session->TrackID = 7;
  const std::string second = p.Html(upload);
  // Twenty more renders must still leave only one file behind.
  for (int i = 0; i < 20; ++i) p.Html(upload);
  EXPECT_NE(first, second) << "each version has its own address";
  // ASSERT, because front() below needs a file.
  ASSERT_EQ(p.CacheFiles().size(), 1u) << "one file, whatever the renders";
  EXPECT_TRUE(Has(first, "<iframe src=\"" + p.CacheURL() + "HTML")) << first;
  EXPECT_TRUE(Has(first, "frameborder=\"0\" scrolling=\"no\" width=\"260\"")) << first;

  // The second version is read; it carries track 7.
  const std::string page = FramePageOf(p, second);
  const std::string token = p.Fixture.Session->GetProofToken();
  // The frame's own form posts the file. Its hidden fields name the control, leave room for the
  // main page's submitting control and its param, and carry the track number and the session's
  // proof token. KV_FileSize holds the script text itself, not a number.
  for (const std::string& piece :
       {std::string("<HTML><HEAD></HEAD><body topmargin=\"0\" leftmargin=\"0\">"),
        std::string("<form method=\"POST\" enctype=\"multipart/form-data\" name=\"HiddenSubmitForm\" "
                    "onsubmit=\"KVTop().GSubmitting = true; KVTop().ShowBusy(true);\""),
        std::string("<input type=\"file\" name=\"FILE1\" style=\"") ,
        std::string("height:21; width:260;\">"),
        std::string("<input type=\"HIDDEN\" name=\"KV_ActionParam\" value=\"FILE1\">"),
        std::string("<input type=\"HIDDEN\" name=\"KV_MainPageSubmitControl\">"),
        std::string("<input type=\"HIDDEN\" name=\"KV_MainPageSubmitControlParam\">"),
        std::string("<input type=\"HIDDEN\" name=\"KV_FileSize\" value=\"getFileLength('FILE1')\">"),
        std::string("<input type=\"HIDDEN\" name=\"KV_TrackID_\" value=\"7\">"),
        "<input type=\"HIDDEN\" name=\"KV_Token\" value=\"" + token + "\">", std::string("</HTML>")})
    EXPECT_TRUE(Has(page, piece)) << piece << "\n" << page;
  // The form posts to the upload address under the application's base.
  EXPECT_TRUE(Has(page, "action=\"" + p.Fixture.Session->GetAppURLBase() + "/upload/\"")) << page;
  // A browser posts the fields in their order: the proof and the control's name come before the file.
  EXPECT_LT(page.find("KV_Token"), page.find("type=\"file\"")) << page;
  EXPECT_LT(page.find("KV_ActionParam"), page.find("type=\"file\"")) << page;

  const std::string kept = p.CacheFiles().front();
  // Freeing the control removes its frame page from the cache folder.
  Free(upload);
  EXPECT_TRUE(p.CacheFiles().empty()) << kept << " goes with the control";
}

TEST(KVCompEditFile, TheFileInputFollowsClassColourStateAndDesign) {
  struct TCase {
    const char* Name;
    std::function<void(TKVFile*)> Setup;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  };
  // A class takes away the input's inline style entirely. Colours split between the input's style
  // and the frame's body. Disabling marks the input in two places. At design time the frame page
  // gets no submit hook, track, action or token, and the input is disabled.
  const TCase cases[] = {
      {"a class replaces the style", [](TKVFile* F) { F->set_Css("picker"); },
       {"<input type=\"file\" name=\"FILE1\" class=\"picker\">"}, {"style="}},
      {"colours", [](TKVFile* F) { F->SetBGColor(clRed); F->SetFrameBGColor(clBlue); },
       {"background-color:#FF0000;\">", "<body topmargin=\"0\" leftmargin=\"0\" bgcolor=\"#0000FF\">"}, {}},
      {"disabled", [](TKVFile* F) { F->SetEnabled(false); },
       {"<input disabled=\"true\" type=\"file\"", " DISABLED>"}, {}},
      {"designed: no submit hook, no track, no action, disabled input",
       [](TKVFile* F) { F->SetDesigning(true); },
       {" DISABLED>"}, {"onsubmit", "KV_TrackID_", "action=", "KV_Token"}},
  };
  for (const TCase& c : cases) {
    TCachePage p;
    auto* upload = p.Add<TKVFile>("File1");
    c.Setup(upload);
    // Each check reads the frame page, not the main page's tag.
    const std::string page = FramePageOf(p, p.Html(upload));
    for (const std::string& piece : c.Present) EXPECT_TRUE(Has(page, piece)) << c.Name << ": " << piece << "\n" << page;
    for (const std::string& piece : c.Absent) EXPECT_FALSE(Has(page, piece)) << c.Name << ": " << piece << "\n" << page;
  }
}

TEST(KVCompEditFile, StyleAddsItsOwnDeclarations) {
  TCachePage p;
  auto* upload = p.Add<TKVFile>("File1");
  // The contexts are built by hand so RenderStyle can be called directly.
  TKVPageContext40 page(p.Fixture.Session.get());
  TKVContainerContext container(p.Fixture.Session.get(), true);
  TKVCompContext context(upload, &page, &container);
  EXPECT_TRUE(Has(upload->RenderStyle(&context), "border-width:0;border-style:none;overflow:hidden;"));
  // Without BGColor, no background is declared.
  EXPECT_FALSE(Has(upload->RenderStyle(&context), "background-color"));
  upload->SetBGColor(clRed);
  // The colour follows overflow and is written "background-color: " with a space, unlike in the
  // frame input's style.
  EXPECT_TRUE(Has(upload->RenderStyle(&context), "overflow:hidden;background-color: #FF0000;"));
}

TEST(KVCompEditFile, KeepsACopyOfTheUploadUntilTheNextSubmit) {
  TCachePage p;
  auto* upload = p.Add<TKVFile>("File1");
  TStringStream none;
  // Before any upload, nothing is written to the stream or the folder, the size is 0 and there is
  // no type.
  upload->SaveToStream(none);
  upload->SaveToFile(p.Cache.Path() + "never");
  EXPECT_EQ(upload->GetSize(), 0);
  EXPECT_EQ(upload->GetContentType(), "");
  EXPECT_EQ(none.Size(), 0);
  EXPECT_FALSE(FileExists(p.Cache.Path() + "never")) << "nothing without an upload";

  // The length is given so that the 36 bytes include the NUL inside the text and the one ending
  // the literal. The CRLF and the line starting with "--" resemble multipart framing.
  const std::string content("line one\r\n--not a boundary\r\n\0binary", 36);
  std::string tmpName;
  {
    std::unique_ptr<THTTPFile> posted = Posted("FILE1", content);
    // The temporary file's name is taken now, because the posted object is gone by the check
    // below.
    tmpName = posted->TmpFileName();
    // The browser's path is posted as it stands, backslashes included.
    upload->SetValue("C:\\Users\\me\\notes.txt");
    upload->SetFileValue(posted.get());
  }
  ASSERT_TRUE(FileExists(tmpName)) << "the control's copy holds the file after the request let go";
  EXPECT_EQ(upload->GetSize(), 36);
  EXPECT_EQ(upload->GetContentType(), "text/plain");
  TStringStream copy;
  upload->SaveToStream(copy);
  // The stream receives a byte-for-byte copy, NULs included.
  EXPECT_EQ(copy.DataString(), content);
  upload->SaveToFile(p.Cache.Path() + "saved.txt");
  EXPECT_EQ(TCachePage::Bytes(p.Cache.Path() + "saved.txt"), content);

  // A submit without a file for the control lets the kept upload go, and with it the temporary file.
  upload->SetFileValue(nullptr);
  // The upload from the previous submit is dropped rather than kept.
  EXPECT_EQ(upload->Upload(), nullptr);
  EXPECT_EQ(upload->GetSize(), 0);
  EXPECT_FALSE(FileExists(tmpName));
}

TEST(KVCompEditFile, SavingUnderThePostedNameKeepsOnlyItsLastComponent) {
  TCachePage p;
  auto* upload = p.Add<TKVFile>("File1");
  std::unique_ptr<THTTPFile> posted = Posted("FILE1", "x");
  upload->SetFileValue(posted.get());
  const std::string here = GetCurrentDir();
  // The current folder becomes the cache folder, so a save under the posted name lands there.
  // ASSERT stops the test before anything is written elsewhere.
  ASSERT_TRUE(SetCurrentDir(p.Cache.Path()));
  upload->SetValue("../../escape.txt");
  // An empty file name saves under the posted name, cut down to "escape.txt".
  upload->SaveToFile("");
  upload->SetValue("..");
  // ".." leaves no last component to use, so the save throws.
  EXPECT_THROW(upload->SaveToFile(""), EKVException) << "no usable name left";
  // The old folder is restored before the checks, so a failure does not leave later tests in the
  // cache folder.
  SetCurrentDir(here);
  // Only the last component was written, inside the cache folder.
  EXPECT_TRUE(FileExists(p.Cache.Path() + "escape.txt"));
  EXPECT_FALSE(FileExists(p.Cache.Path() + "../../escape.txt"));
}

TEST(KVCompEditFile, TheStatusPollIsRegisteredAndStartedOnlyWithOnStatus) {
  TCachePage p;
  auto* upload = p.Add<TKVFile>("File1");
  auto* button = p.Add<TKVButton>("Button1");
  // A handler makes the button submit, so its script shows in the page.
  button->OnClick = [](TObject*) {};
  // The poll call names a 1000 ms timer even before OnStatus is set; only the page leaves it out.
  EXPECT_EQ(upload->GetAsyncOnStatus(), "KVTimer(true,1000, \"FILE1.DoOnStatus\")");
  EXPECT_EQ(upload->UploadStatusScript(), "");
  std::string page = p.Fixture.Page();
  EXPECT_FALSE(Has(page, "KVTimer(true")) << "no poll without OnStatus";
  // The button's click calls SubmitNextFile, so the uploads post before the page does.
  EXPECT_TRUE(Has(page, "SubmitNextFile('BUTTON1','');return true;")) << "the button submits through the upload";

  int polls = 0;
  upload->OnStatus = [&](TObject* Sender, TStringList*) {
    EXPECT_EQ(Sender, upload);
    ++polls;
  };
  // The interval set here reaches the page's timer call.
  upload->StatusUpdateInterval = 250;
  page = p.Fixture.Page();
  // The timer starts right after the frame form's fields are filled and before its action is set.
  EXPECT_TRUE(Has(page, "FILE1.document.forms[0].KV_MainPageSubmitControlParam.value=AParam;\r\n"
                        "KVTimer(true,250, \"FILE1.DoOnStatus\");FILE1.document.forms[0].action=")) << page;
  // The callback named in the timer call runs OnStatus once, with the control as sender.
  p.Fixture.Session->PerformCallBack("FILE1.DoOnStatus");
  EXPECT_EQ(polls, 1);
}

TEST(KVCompEditFile, ThePageScriptPostsEveryVisibleUploadInNameOrderThenThePage) {
  TCachePage p;
  p.Add<TKVFile>("Second");
  p.Add<TKVFile>("First");
  // An invisible upload gets no frame and no step in the script.
  p.Add<TKVFile>("Hidden")->set_Visible(false);
  const std::string page = p.Fixture.Page();
  const std::string base = p.Fixture.Session->GetInternalURLBase();
  // file counts the calls. Each call submits the next frame's form, First before Second by name
  // although they were added the other way round. It copies the submitting control and its param
  // and aims the form at the upload address plus file+GTrackID. Once the frames run out, the page
  // itself is posted. Each call returns false, so the browser does not submit on its own.
  const std::string expected =
      "var file=0;\r\nfunction SubmitNextFile(AName,AParam){\r\n"
      "if (file==0){\r\nFIRST.document.forms[0].KV_MainPageSubmitControl.value=AName;\r\n"
      "FIRST.document.forms[0].KV_MainPageSubmitControlParam.value=AParam;\r\n"
      "FIRST.document.forms[0].action=\"" + base + "/upload/\"+(file+GTrackID);\r\n"
      "FIRST.document.forms[0].submit();\r\n} else "
      "if (file==1){\r\nSECOND.document.forms[0].KV_MainPageSubmitControl.value=AName;\r\n"
      "SECOND.document.forms[0].KV_MainPageSubmitControlParam.value=AParam;\r\n"
      "SECOND.document.forms[0].action=\"" + base + "/upload/\"+(file+GTrackID);\r\n"
      "SECOND.document.forms[0].submit();\r\n} else "
      "{ SubmitClickConfirm(AName,AParam,false,\"\");}\r\nfile++;return false;\r\n}";
  EXPECT_TRUE(Has(page, expected)) << page;
  EXPECT_FALSE(Has(page, "HIDDEN.document"));
}

}  // namespace
}  // namespace korvella::test
