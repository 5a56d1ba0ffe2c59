// The controls on a whole page and in a callback: the page the form writes around them, and the reply to a button's
// asynchronous click whose handler changes a label.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

struct TTaskPage : TControlsPage {
  TTaskPage() {
    Task = Add<TKVEdit>("Task");
    Task->SetBounds(10, 10, 200, 21);
    Add_ = Add<TKVButton>("Add");
    Add_->SetBounds(220, 10, 75, 25);
    Add_->SetCaption("Add <task>");
    Count = Add<TKVLabel>("Count");
    Count->SetBounds(10, 40, 200, 21);
    Count->SetCaption("No tasks");
  }
  TKVEdit* Task = nullptr;
  TKVButton* Add_ = nullptr;
  TKVLabel* Count = nullptr;
};

TEST(KVControlsPageTest, ThePageHoldsTheControlsInItsFormAndTheirClientObjects) {
  TTaskPage p;
  const std::string page = p.Form->RenderPage(p.Session.get());
  EXPECT_NE(page.find("<form onsubmit=\"return FormDefaultSubmit();\"><input type=\"TEXT\" name=\"TASK\" "
                      "maxlength=\"2147483647\" class=\"TASKCSS\" id=\"TASK\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<input value=\"Add &lt;task&gt;\" name=\"ADD\" type=\"button\" class=\"ADDCSS\" id=\"ADD\""),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"COUNTCSS\" id=\"COUNT\">No tasks</span>"), std::string::npos);
  EXPECT_NE(page.find(".COUNTCSS {position: absolute; left:10px; top:40px; z-index: 100; font-style"),
            std::string::npos)
      << "a label sized by its text writes no size";
  EXPECT_NE(page.find(".TASKCSS {position: absolute; left:10px; top:10px; z-index: 100; width: 200px; height: 21px;"),
            std::string::npos);
  for (const char* object : {"TASKKVCL = NewKVCL(KVCLForm,\"TASK\",true);", "ADDKVCL = NewKVCL(KVCLForm,\"ADD\",true);",
                             "COUNTKVCL = NewKVCL(KVCLForm,\"COUNT\",true);"})
    EXPECT_NE(page.find(object), std::string::npos) << object;
  EXPECT_NE(page.find("<input type=\"HIDDEN\" name=\"TASK\">"), std::string::npos);
  EXPECT_NE(page.find("<input type=\"HIDDEN\" name=\"ADD\">"), std::string::npos);
}

TEST(KVControlsPageTest, AnAsynchronousClickRepliesWithTheLabelItsHandlerChanged) {
  TTaskPage p;
  int tasks = 0;
  p.Add_->SetAsyncEvent(aeClick, [&](TObject*, TStringList* AParams) {
    ++tasks;
    p.Count->SetCaption(IntToStr(tasks) + " task: " + AParams->Values("TASK"));
  });
  const std::string page = p.Form->RenderPage(p.Session.get());
  EXPECT_NE(page.find("processAjaxEvent(event, ADDKVCL,\"ADD.DoOnAsyncClick\",false, null, true);"), std::string::npos);

  SetDoRefreshControl(p.Form, false);
  p.Form->PostedValues().Add("TASK=<b>milk</b>");
  InputInterface(p.Task)->SetValue("<b>milk</b>");
  p.Session->IsCallBack = true;
  p.Session->PerformCallBack("ADD.DoOnAsyncClick");
  const std::string xml = p.Form->RenderReply(p.Session.get());
  const pugi::xml_document reply = ParseReply(xml);
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : reply.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  EXPECT_EQ(ids, std::vector<std::string>{"COUNT"}) << "the edit the browser changed is not sent back\n" << xml;
  const pugi::xml_node count = reply.child("response").child("update").child("control");
  EXPECT_STREQ(count.attribute("type").value(), "KVLABEL");
  EXPECT_STREQ(count.child("innerhtml").text().get(), "1 task: &lt;b&gt;milk&lt;/b&gt;") << "escaped once";
}

// A label whose caption comes from elsewhere, as a data-bound label's comes from its field.
class TFetchingLabel : public TKVLabel {
 public:
  KV_CLASS(TFetchingLabel, TKVLabel)
  std::string Source;
  int Fetches = 0;
  void BeforeRender(TKVCompContext* /*AContext*/) override {
    ++Fetches;
    SetCaption(Source);
  }
};

// A label whose update fails half-way.
class TFailingLabel : public TKVLabel {
 public:
  KV_CLASS(TFailingLabel, TKVLabel)
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override {
    TOwned<TKVXMLTag> tag = inherited::RenderAsync(AContext);
    throw Exception("no update");
  }
};

TEST(KVControlsPageTest, TheStateAControlFetchesBeforeEitherRenderingIsWhatItRenders) {
  TControlsPage p;
  auto* label = p.Add<TFetchingLabel>("Fetched");
  label->Source = "from the field";
  EXPECT_EQ(p.Html(label), "<span>from the field</span>");
  label->Source = "changed";
  EXPECT_NE(p.Async(label).find("<![CDATA[changed]]>"), std::string::npos);
  EXPECT_EQ(label->Fetches, 2);
}

TEST(KVControlsPageTest, AControlWhoseUpdateFailsIsLeftOutAndTheOthersStillGo) {
  TTaskPage p;
  auto* failing = p.Add<TFailingLabel>("Failing");
  p.Form->RenderPage(p.Session.get());
  SetDoRefreshControl(p.Form, false);
  failing->SetCaption("x");
  p.Count->SetCaption("y");
  const pugi::xml_document reply = ParseReply(p.Form->RenderReply(p.Session.get()));
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : reply.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  EXPECT_EQ(ids, std::vector<std::string>{"COUNT"});
}

// The element a control's start tag opens in AMarkup (from the "<" before AId's id attribute): its tag, its attributes
// by name (their order is the writer's), and what it holds up to its end tag ("" for an element without one).
struct TElement {
  std::string Tag;
  std::map<std::string, std::string> Attributes;
  std::string Content;
  bool operator==(const TElement&) const = default;
};
TElement ElementOf(const std::string& AMarkup, const std::string& AId) {
  const std::size_t id = AMarkup.find("id=\"" + AId + "\"");
  if (id == std::string::npos) return {};
  const std::size_t start = AMarkup.rfind('<', id);
  const std::size_t end = AMarkup.find('>', id);
  TElement element;
  const std::string open = AMarkup.substr(start + 1, end - start - 1);
  element.Tag = open.substr(0, open.find(' '));
  static const std::regex kAttribute(R"re(([\w-]+)="([^"]*)")re");
  for (std::sregex_iterator it(open.begin(), open.end(), kAttribute), last; it != last; ++it)
    element.Attributes[(*it)[1]] = (*it)[2];
  if (const std::size_t close = AMarkup.find("</" + element.Tag + ">", end); element.Tag != "input")
    element.Content = AMarkup.substr(end + 1, close - end - 1);
  return element;
}

// An edit that turns from an input into a label, or back, after a callback is sent whole: its element is the one
// the page writes for it now, escaped as the page escapes it, with what the application's tag hook adds to it.
TEST(KVControlsPageTest, AnEditSentWholeIsTheElementThePageWrites) {
  TTaskPage p;
  p.Task->SetText("a <b> & \"c\"");
  p.Task->set_NonEditableAsLabel(true);
  p.Task->set_OnHTMLTag([](TObject*, TKVHTMLTag* ATag) { ATag->AddStringParam("data-role", "task"); });
  for (const bool editable : {false, true}) {
    SCOPED_TRACE(editable ? "a label that became an input" : "an input that became a label");
    p.Form->RenderPage(p.Session.get());
    p.Task->set_Editable(editable);
    const pugi::xml_document reply = ParseReply(p.Async(p.Task));
    const TElement sent = ElementOf(reply.child("control").child("outerhtml").text().get(), "TASK");
    const TElement written = ElementOf(p.Form->RenderPage(p.Session.get()), "TASK");
    EXPECT_EQ(sent.Tag, editable ? "input" : "span");
    EXPECT_EQ(sent.Attributes, written.Attributes);
    EXPECT_EQ(sent.Content, written.Content);
    EXPECT_EQ(sent.Attributes.count("data-role"), 1u) << "the tag hook's attribute";
  }
}

}  // namespace
}  // namespace korvella::test
