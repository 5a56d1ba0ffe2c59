// A form with nested containers and controls, end to end: the whole page (wrappers, frames, regions, client objects
// in an order the browser can build them, hidden inputs, texts that cannot break out of their markup or script),
// and an asynchronous callback whose handler changes controls and whose XML reply carries exactly those changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

struct TNestedPage : TPageFormFixture {
  TNestedPage() {
    Name = Add<TTestEditBox>("Name", Form, 10, 10);
    Greeting = Add<TTestTextBox>("Greeting", Form, 10, 40);
    Greeting->SetText("Hello </span><script>alert(1)</script>");
    Panel = Add<TTestPageRegion>("Panel", Form, 200, 10);
    Panel->SetBounds(200, 10, 300, 200);
    Framed = Add<TTestEditBox>("Framed", Panel, 5, 5);
    Framed->set_UseFrame(true);
    Inner = Add<TTestPageRegion>("Inner", Panel, 10, 60);
    Inner->SetBounds(10, 60, 200, 100);
    Status = Add<TTestTextBox>("Status", Inner, 4, 4);
    Go = Add<TTestButtonBox>("Go", Form, 10, 80);
    Go->SetText("Go");
    Go->SetConfirmation("Send \"it\"?\r\n</script>");
  }
  template <class T>
  T* Add(const std::string& AName, TWinControl* AParent, int ALeft, int ATop) {
    T* control = TPageFormFixture::Add<T>(AName, AParent);
    control->SetBounds(ALeft, ATop, 120, 22);
    return control;
  }

  TTestEditBox* Name = nullptr;
  TTestTextBox* Greeting = nullptr;
  TTestPageRegion* Panel = nullptr;
  TTestEditBox* Framed = nullptr;
  TTestPageRegion* Inner = nullptr;
  TTestTextBox* Status = nullptr;
  TTestButtonBox* Go = nullptr;
};

std::size_t At(const std::string& AText, const std::string& APart) {
  const std::size_t at = AText.find(APart);
  EXPECT_NE(at, std::string::npos) << APart;
  return at;
}

TEST(KVPageRenderTest, AFormWithNestedContainersRendersAWholePage) {
  TNestedPage p;
  const std::string page = p.Form->RenderPage(p.Session.get());

  // The body: the edit in a wrapper form, the text, the region's frame holding the framed edit and the inner
  // region, the button in a wrapper of its own, then the page's form with the hidden inputs.
  const std::size_t name = At(page, "<form onsubmit=\"return FormDefaultSubmit();\"><input type=\"text\" class=\"NAMECSS\" id=\"NAME\"");
  const std::size_t greeting = At(page, "<span class=\"GREETINGCSS\" id=\"GREETING\" tabindex=\"0\">Hello &lt;/span&gt;&lt;script&gt;");
  const std::size_t panel = At(page, "<div style=\"border-style:solid;border-width:2px;overflow:hidden;padding:0;\" class=\"PANELCSS\" id=\"PANEL\">");
  const std::size_t framed = At(page, "<div style=\"border-style:inset;border-width:2px;overflow:auto;padding:0;clip:rect(0px,124px,26px,0px);\" class=\"FRAMEDCSS\" id=\"FRAMED\"");
  const std::size_t inner = At(page, "id=\"INNER\">");
  const std::size_t status = At(page, "id=\"STATUS\"");
  const std::size_t go = At(page, "<input type=\"button\" value=\"Go\" class=\"GOCSS\" id=\"GO\" name=\"GO\"");
  const std::size_t hidden = At(page, "<form>\r\n  <input type=\"HIDDEN\" name=\"FRAMED\">\r\n  <input type=\"HIDDEN\" name=\"NAME\">\r\n  <input type=\"HIDDEN\" name=\"GO\"></form></body></html>\r\n");
  EXPECT_LT(name, greeting);
  EXPECT_LT(greeting, panel);
  EXPECT_LT(panel, framed);
  EXPECT_LT(framed, inner);
  EXPECT_LT(inner, status);
  EXPECT_LT(status, go);
  EXPECT_LT(go, hidden);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos) << "texts stay text";

  // Positions relative to the container a control lies in (the regions' client areas start inside their border).
  At(page, ".FRAMEDCSS {position: absolute; left:3px; top:3px; z-index: 100; width: 116px; height: 18px;");
  At(page, ".STATUSCSS {position: absolute; left:2px; top:2px;");

  // Every container's client object is made before those of the controls inside it.
  const std::size_t panelObject = At(page, "PANELKVCL = NewKVCL(KVCLForm,\"PANEL\",true);");
  const std::size_t framedObject = At(page, "FRAMEDKVCL = NewKVCL(PANELKVCL,\"FRAMED\",true);");
  const std::size_t innerObject = At(page, "INNERKVCL = NewKVCL(KVCLForm,\"INNER\",true);");
  const std::size_t statusObject = At(page, "STATUSKVCL = NewKVCL(INNERKVCL,\"STATUS\",true);");
  EXPECT_LT(panelObject, framedObject);
  EXPECT_LT(panelObject, innerObject);
  EXPECT_LT(innerObject, statusObject);
  At(page, "if (FRAMEDKVCL) {\r\nFRAMEDKVCL.BorderWidthPixels = 2;\r\n}");

  // The button's submit script: its confirmation is a literal that cannot end the string or the script.
  At(page, "function GO_onclick(event) {\r\nreturn SubmitClickConfirm('GO','', true, "
           "'Send \\\"it\\\"?\\n\\x3C/script\\x3E');\r\n}\r\n");
}

TEST(KVPageRenderTest, ACallbackRepliesWithTheChangesItsHandlerMade) {
  TNestedPage p;
  p.Name->SetAsyncEvent(aeChange, [&p](TObject*, TStringList* AParams) {
    p.Status->SetText("Hello, " + AParams->Values("NAME") + "\r\nWelcome <back> & \"on\"");
    p.Framed->set_Visible(false);
  });
  p.Form->RenderPage(p.Session.get());
  ASSERT_GE(p.Session->CallBacks().IndexOf("NAME.DoOnAsyncChange"), 0);

  SetDoRefreshControl(p.Form, false);
  p.Form->PostedValues().Add("NAME=Ada");
  p.Session->IsCallBack = true;
  p.Session->PerformCallBack("NAME.DoOnAsyncChange");
  TKVCallBackResponse& reply = *p.Session->CallBackResponse();
  p.Form->AddUpdates(p.Session.get(), reply);
  reply.SetSubmitURL("/app/$");
  TKVRenderStream stream;
  reply.StreamResponse(stream);
  const std::string xml = stream.Extract();

  const pugi::xml_document document = ParseReply(xml);
  const pugi::xml_node update = document.child("response").child("update");
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : update.children("control")) ids.push_back(control.attribute("id").value());
  EXPECT_EQ(ids, (std::vector<std::string>{"FRAMED", "STATUS"})) << xml;
  const pugi::xml_node framed = update.find_child_by_attribute("control", "id", "FRAMED");
  EXPECT_STREQ(framed.child("style").find_child_by_attribute("attribute", "name", "visibility").text().get(), "hidden");
  const pugi::xml_node status = update.find_child_by_attribute("control", "id", "STATUS");
  EXPECT_EQ(TextContent(status.child("caption")), "Hello, Ada\r\nWelcome <back> & \"on\"");
  EXPECT_STREQ(document.child("response").child("submit").text().get(), "/app/$");
}

}  // namespace
}  // namespace korvella::test
