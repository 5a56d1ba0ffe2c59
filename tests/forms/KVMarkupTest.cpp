// The markup tag tree and its serializer: exact output for every closing rule, void and preformatted names,
// attribute forms and nesting; parent-link handles that render and free their whole tree once; copies; the
// failure message; and XML reply elements, whose every output must parse as XML.
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVMarkupLanguageTag.h"
#include "Lib/forms/KVXMLTag.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

// Counts freed tags, to show that a tree is freed whole and exactly once.
int gFreedTags = 0;

// Each instance raises gFreedTags once when it is destroyed. The parent-link and copy tests build
// trees of it and compare the count with the number of counted tags they made, so a tag missed or
// freed twice changes the number.
class TCountedTag : public TKVHTMLTag {
 public:
  KV_CLASS(TCountedTag, TKVHTMLTag)
  ~TCountedTag() override { ++gFreedTags; }
};

// Children added through Contents().AddTag take the owner's class, as a later check shows, so
// every tag added by name under a Counted root is counted too.
TOwned<TKVMarkupLanguageTag> Counted(std::string_view AName) {
  return TKVMarkupLanguageTag::NewTag(&TCountedTag::StaticClass(), AName, nullptr);
}

// A tag whose writing fails, as a stream or a nested renderer would.
class TFailingTag : public TKVHTMLTag {
 public:
  // The stream error thrown here does not reach the caller as is: the failure check expects a
  // plain Exception whose message names the outermost tag.
  KV_CLASS(TFailingTag, TKVHTMLTag)
  void RenderElement(TKVRenderStream&, int) override { throw EStreamError("disk full"); }
};

// The concatenated character data (text and CDATA sections) directly under ANode.
std::string CharacterData(const pugi::xml_node& ANode) {
  // Concatenated because a split CDATA section such as "]]]]><![CDATA[>" comes back from pugixml
  // as several cdata children, and only their joined values equal the markup that went in.
  std::string text;
  for (const pugi::xml_node& child : ANode.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

::testing::AssertionResult ParsesAsXML(const std::string& AText) {
  // A fresh document for each call; load_string parses the whole text, so a stray "]]>" or a
  // forbidden character anywhere fails it.
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_string(AText.c_str());
  if (result) return ::testing::AssertionSuccess();
  // The failure carries pugixml's reason, the offset and the full text, so a broken case shows
  // where the output went wrong.
  return ::testing::AssertionFailure() << result.description() << " at offset " << result.offset << " in "
                                       << AText;
}

// ---- exact output ---------------------------------------------------------------------------------------------

struct TGoldenCase {
  const char* Name;
  // A builder rather than a built tree, so each run of the loop renders a tree of its own.
  std::function<TOwned<TKVMarkupLanguageTag>()> Build;
  // Exact bytes, line breaks written as CRLF and indents as two blanks.
  std::string Expected;
};

// Created names come out lower-cased, as "TABLE" becomes "<table", and the result is held through
// the base type that Render and Contents use.
TOwned<TKVMarkupLanguageTag> Html(std::string_view AName) { return TKVHTMLTag::Create(AName); }

TOwned<TKVMarkupLanguageTag> WithChild(TOwned<TKVMarkupLanguageTag> AParent, std::string_view AChild) {
  // AddTag builds the child from the name alone; the parent is handed back so a case fits in one
  // expression.
  AParent->Contents().AddTag(AChild);
  return AParent;
}

const std::vector<TGoldenCase>& HTMLGoldenCases() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<TGoldenCase> cases = {
      {"table with preformatted rows, a void input and a bare word",
       [] {
         auto table = Html("TABLE");
         table->AddStringParam("ID", "T1");
         // AddTag returns the new child, so the chain walks table, tr, td; tr and td are
         // preformatted, which is why no line break comes before <td> or <input> in the expected
         // text.
         auto* td = table->Contents().AddTag("TR")->Contents().AddTag("TD");
         td->Contents().AddText("a");
         auto* input = td->Contents().AddTag("INPUT");
         input->AddStringParam("TYPE", "text");
         // A line without "=" is a bare word: it keeps its case and gets no quotes, giving
         // "DISABLED".
         input->Add("DISABLED");
         return table;
       },
       "<table id=\"T1\">\r\n  <tr><td>a<input type=\"text\" DISABLED></td></tr></table>"},
      {"div starts on a new line inside a span", [] { return WithChild(Html("SPAN"), "DIV"); },
       "<span>\r\n  \r\n<div></div></span>"},
      {"nameless tag writes only its contents",
       [] {
         // An empty name writes no tag of its own; each child tag is preceded by a CRLF without
         // indent and the text by nothing, giving "\r\n<img>\r\n<br>x".
         auto tag = Html("");
         tag->Contents().AddTag("IMG");
         tag->Contents().AddTag("BR");
         tag->Contents().AddText("x");
         return tag;
       },
       "\r\n<img>\r\n<br>x"},
      {"two blanks at any depth",
       [] {
         auto ul = Html("ul");
         // Each level breaks with CRLF and the same two blanks; the indent does not grow with
         // depth.
         ul->Contents().AddTag("li")->Contents().AddTag("b")->Contents().AddTag("i");
         return ul;
       },
       "<ul>\r\n  <li>\r\n  <b>\r\n  <i></i></b></li></ul>"},
      {"form starts on a new line and breaks before its children",
       [] { return WithChild(Html("FORM"), "input"); }, "\r\n<form>\r\n  <input></form>"},
      {"pre, a, div, tr and td write children without breaks",
       [] {
         auto pre = Html("pre");
         pre->Contents().AddTag("A")->Contents().AddTag("b");
         // div, though inside the preformatted pre, still starts on a new line of its own
         // ("\r\n<div>"), while the span inside div gets no break.
         pre->Contents().AddTag("div")->Contents().AddTag("span");
         return pre;
       },
       "<pre><a><b></b></a>\r\n<div><span></span></div></pre>"},
      {"texts and buffers get no breaks",
       [] {
         auto p = Html("p");
         p->Contents().AddText("a");
         // The buffer's bytes are written as they are, with no break before or after them.
         TKVRenderStream buffer;
         buffer.WriteString("<raw>");
         p->Contents().AddBuffer(buffer);
         p->Contents().AddText("b");
         return p;
       },
       "<p>a<raw>b</p>"},
      {"void names close nothing even when asked to",
       [] { return TOwned<TKVMarkupLanguageTag>(TKVHTMLTag::Create("BR", cbTrue)); }, "<br>"},
      {"simple close ends the opening tag and writes no closing tag",
       [] {
         // cbSimpleClose ends the opening tag with "/>", and the contents then follow it outside
         // the tag.
         auto tag = TOwned<TKVMarkupLanguageTag>(TKVHTMLTag::Create("col", cbSimpleClose));
         tag->AddStringParam("span", "2");
         tag->Contents().AddText("x");
         return tag;
       },
       "<col span=\"2\"/>x"},
      {"cbFalse writes no closing tag", [] { return TOwned<TKVMarkupLanguageTag>(TKVHTMLTag::Create("p", cbFalse)); },
       "<p>"},
      {"cbAuto closes a named tag", [] { return TOwned<TKVMarkupLanguageTag>(TKVHTMLTag::Create("p", cbAuto)); },
       "<p></p>"},
      {"base tag closes with cbTrue even when empty", [] { return TKVMarkupLanguageTag::Create("Item"); },
       "<item></item>"},
      {"attributes keep their first place and take the last value",
       [] {
         auto p = Html("p");
         p->AddStringParam("Name", "x");
         p->AddStringParam("ID", "a");
         // Matched case-insensitively, so "name" replaces "Name" in its first place with the value
         // "y".
         p->AddStringParam("name", "y");
         // The expected output still has id="a", so an empty value given here leaves the attribute
         // untouched.
         p->AddStringParam("id", "");
         return p;
       },
       "<p name=\"y\" id=\"a\"></p>"},
      {"raw lines: name lower-cased up to the first =, values whole and raw",
       [] {
         auto p = Html("p");
         // The name is lower-cased only up to the first "=": "VALUE=a=B" becomes value="a=B", and
         // the quotes inside Title's value are written raw between the outer ones.
         p->Add("onClick=foo()");
         p->Add("Title=\"x\"");
         p->Add("VALUE=a=B");
         p->Add("NOWRAP");
         // The empty line leaves no trace in the output.
         p->Add("");
         return p;
       },
       "<p onclick=\"foo()\" title=\"\"x\"\" value=\"a=B\" NOWRAP></p>"},
      {"typed attributes",
       [] {
         auto p = Html("p");
         p->AddBoolParam("Checked", false);
         p->AddIntegerParam("TabIndex", -5);
         // The stored value 0x00FFF8F0 is written as "#F0F8FF": its lowest byte F0 comes first,
         // then F8, then FF.
         p->AddColor("BGColor", TKVColor{0x00FFF8F0});
         // clNone writes no attribute at all, whereas clWebTransparent below writes the word
         // "transparent".
         p->AddColor("Color", clNone);
         p->AddColor("border", clWebTransparent);
         return p;
       },
       "<p checked=\"false\" tabindex=\"-5\" bgcolor=\"#F0F8FF\" border=\"transparent\"></p>"},
      {"clearing removes only what is there",
       [] {
         auto p = Html("p");
         p->AddStringParam("a", "1");
         p->AddStringParam("b", "2");
         // Clearing matches "A" against "a" in any case; a missing name changes nothing.
         p->ClearParam("A");
         p->ClearParam("missing");
         return p;
       },
       "<p b=\"2\"></p>"},
      {"extra parameter lines are trimmed; empty ones skipped",
       [] {
         auto p = Html("p");
         TStringList extra;
         extra.Add("  Data-X=1  ");
         extra.Add("");
         extra.Add("\tREADONLY");
         // Each line is trimmed and its name lower-cased; the empty line is skipped and
         // "\tREADONLY" becomes the bare word READONLY.
         p->AddParmsList(extra);
         return p;
       },
       "<p data-x=\"1\" READONLY></p>"},
      {"values are written raw", [] {
         auto p = Html("p");
         // Quote, angle brackets and ampersand go out unescaped.
         p->AddStringParam("title", "a\"b<c>&");
         return p;
       },
       "<p title=\"a\"b<c>&\"></p>"},
  };
  return cases;
}

TEST(KVMarkupSerializerTest, WritesExactBytes) {
  for (const TGoldenCase& c : HTMLGoldenCases()) {
    SCOPED_TRACE(c.Name);
    TOwned<TKVMarkupLanguageTag> tag = c.Build();
    // Rendered without a stream, the tag returns its text as a string.
    EXPECT_EQ(tag->Render(), c.Expected);
  }
}

// A writer that frames bytes of its own with a tag's opening and closing texts gets exactly what the tag would
// write holding those bytes as a buffer; taking a stream's bytes over leaves that stream empty.
TEST(KVMarkupSerializerTest, OpeningAndClosingTextsFrameContentsAsTheTagWritesThem) {
  struct TFrameCase {
    const char* Name;
    // Set after creation, so it overrides the close rule the name would give (input would
    // otherwise be cbFalse).
    TKVCloseTag Close;
    std::vector<std::pair<std::string, std::string>> Params;
  };
  const std::vector<TFrameCase> cases = {
      {"form", cbAuto, {{"onSubmit", "return FormDefaultSubmit();"}}},
      {"DIV", cbAuto, {}},
      {"input", cbAuto, {{"type", "text"}, {"value", "a b"}}},
      {"br", cbSimpleClose, {}},
      {"td", cbTrue, {{"ID", "x"}}},
      {"", cbAuto, {}},
  };
  // Contents with markup and an inner CRLF, so the check covers breaks and tags that sit inside
  // the frame.
  const std::string contents = "<span>one</span>\r\n<b>two</b>";
  for (const TFrameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto tag = TKVHTMLTag::Create(c.Name);
    tag->SetCloseTag(c.Close);
    for (const auto& [name, value] : c.Params) tag->AddStringParam(name, value);

    TKVRenderStream framed;
    framed.WriteString("before|");
    // Opening and closing are written around bytes the tag never holds; the prefix shows both
    // append to what the stream already had.
    tag->RenderOpening(framed);
    framed.WriteString(contents);
    tag->RenderClosing(framed);

    TKVRenderStream buffer;
    buffer.WriteString(contents);
    // TakeBuffer moves the bytes into the tag, so the stream is left at size zero and the tag now
    // renders them as a buffer.
    tag->Contents().TakeBuffer(buffer);
    EXPECT_EQ(buffer.Size(), 0);
    // For each close rule, including the nameless "" case that writes no frame at all, the framed
    // stream must equal the prefix plus the full render.
    EXPECT_EQ(framed.Extract(), "before|" + tag->Render());
  }
}

TEST(KVMarkupSerializerTest, VoidNamesNeverClose) {
  // Matching ignores case ("IMG", "Link"), and the render is just "<name>" with the lower-cased
  // name and nothing after it.
  for (const char* name : {"area", "br", "frame", "hr", "img", "input", "link", "IMG", "Link"}) {
    SCOPED_TRACE(name);
    auto tag = TKVHTMLTag::Create(name);
    EXPECT_EQ(tag->GetCloseTag(), cbFalse);
    EXPECT_EQ(tag->Render(), "<" + tag->GetTag() + ">");
  }
  // Names outside that set, even ones that are void in HTML such as base, col, meta and param,
  // default to cbTrue.
  for (const char* name : {"span", "base", "col", "meta", "param"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TKVHTMLTag::Create(name)->GetCloseTag(), cbTrue);
  }
}

TEST(KVMarkupSerializerTest, OnlyPreformattedNamesJoinTheirChildren) {
  // Names that share a length or a start with a preformatted one are not preformatted.
  const std::pair<const char*, bool> cases[] = {{"pre", true},  {"a", true},     {"div", true},  {"tr", true},
                                                {"td", true},   {"DIV", true},   {"p", false},   {"b", false},
                                                {"ab", false},  {"tdd", false},  {"th", false},  {"dir", false},
                                                {"input", false}, {"span", false}};
  // Each name is checked for both flags at once; among these names only input is void and defaults
  // to cbFalse.
  for (const auto& [name, preformatted] : cases) {
    auto tag = TKVHTMLTag::Create(name);
    EXPECT_EQ(tag->GetPreformatted(), preformatted) << name;
    EXPECT_EQ(tag->GetCloseTag(), std::string_view(name) == "input" ? cbFalse : cbTrue) << name;
  }
}

TEST(KVMarkupSerializerTest, NameChangesFollowTheHTMLRules) {
  // Created as "TD", the tag is stored lower-cased and marked preformatted from the start.
  auto tag = TKVHTMLTag::Create("TD");
  EXPECT_EQ(tag->GetTag(), "td");
  EXPECT_TRUE(tag->GetPreformatted());
  // Renaming lower-cases again and resets the close rule for the new name, but leaves the
  // preformatted flag set.
  tag->SetTag("Span");
  EXPECT_EQ(tag->GetTag(), "span");
  EXPECT_TRUE(tag->GetPreformatted()) << "the flag is never cleared again";
  EXPECT_EQ(tag->GetCloseTag(), cbTrue);
  // An empty name gives cbFalse, so a nameless tag writes no closing text.
  tag->SetTag("");
  EXPECT_EQ(tag->GetCloseTag(), cbFalse);
}

TEST(KVMarkupSerializerTest, RenderWithoutStreamReturnsWhatTheStreamGets) {
  auto table = TKVHTMLTag::Create("table");
  table->GetContents().AddTag("tr")->GetContents().AddTag("td")->GetContents().AddText("x");
  TKVRenderStream stream;
  stream.WriteString("before|");
  // With a stream, the render appends after "before|"; without one, the same bytes come back as a
  // string.
  table->Render(stream);
  EXPECT_EQ(stream.Extract(), "before|" + table->Render());
}

TEST(KVMarkupSerializerTest, FailureIsNamedAfterTheOutermostTag) {
  auto table = TKVHTMLTag::Create("TABLE");
  auto* td = table->GetContents().AddTag("tr")->GetContents().AddTag("td");
  // The failing tag sits three levels down, below td and tr, and is added as an object so its own
  // RenderElement is called.
  auto* failing = td->GetContents().AddTagAsObject(TKVHTMLTag::NewTag(&TFailingTag::StaticClass(), "b", nullptr));
  TKVRenderStream stream;
  try {
    table->Render(stream);
    FAIL() << "rendering must fail";
  } catch (const Exception& e) {
    // ClassName shows the stream error was replaced by a plain Exception, and the message names
    // "table", the outermost tag, in lower case.
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message, "Tag: table");
  }
  // Both flags are false after the throw, so the rendering state of the inner tag and of the root
  // is reset even when writing fails.
  EXPECT_FALSE(failing->Rendering());
  EXPECT_FALSE(table->Rendering());
}

// A tree with every kind of content, made of tags of AClass.
TOwned<TKVMarkupLanguageTag> MixedTree(TClass AClass) {
  // The root is made with NewTag so that AClass decides the class of the whole tree; its children
  // take that class in turn.
  auto root = TKVMarkupLanguageTag::NewTag(AClass, "body", nullptr);
  root->AddStringParam("class", "page");
  auto* form = root->Contents().AddTag("FORM");
  form->Add("onSubmit=return false");
  auto* table = form->Contents().AddTag("table");
  auto* td = table->Contents().AddTag("tr")->Contents().AddTag("td");
  td->Contents().AddText("cell");
  td->Contents().AddTag("input")->Add("CHECKED");
  auto* nameless = root->Contents().AddTag("");
  nameless->Contents().AddTag("br");
  nameless->Contents().AddTag("span")->Contents().AddTag("b");
  TKVRenderStream buffer;
  buffer.WriteString("<!-- raw -->");
  root->Contents().AddBuffer(buffer);
  // A second tree, the "a" wrapper, kept apart from the root.
  auto wrapper = TKVMarkupLanguageTag::NewTag(AClass, "a", nullptr);
  auto* image = wrapper->Contents().AddTag("img");
  image->AddStringParam("src", "x.png");
  wrapper->Contents().AddText("!");
  // With the flag false, this call links nothing: the image, still inside the wrapper, is also
  // appended to the root.
  root->Contents().AddTagAsObject(image, false);
  // The wrapper becomes the image's parent and released, so the root renders "<a><img
  // src=\"x.png\">!</a>" in the image's place.
  image->SetParentElement(wrapper.release());
  root->Contents().AddText("end");
  return root;
}

TEST(KVMarkupSerializerTest, DescendantsWrittenThroughTheirOwnOperationsGiveTheSameBytes) {
  // TKVHTMLTag trees are collected in one buffer; the counted descendant goes through the virtual operations.
  const std::string expected = MixedTree(&TKVHTMLTag::StaticClass())->Render();
  // Counted tags are written through their own overrides; the bytes must match the plain-HTML tree
  // exactly.
  EXPECT_EQ(MixedTree(&TCountedTag::StaticClass())->Render(), expected);
  // Body breaks before form, and form adds a line of its own; the nameless child writes its br and
  // span each after a bare CRLF; the raw buffer follows with no break.
  EXPECT_EQ(expected,
            "<body class=\"page\">\r\n  \r\n<form onsubmit=\"return false\">\r\n  <table>\r\n  <tr><td>cell<input "
            "CHECKED></td></tr></table></form>\r\n  \r\n<br>\r\n<span>\r\n  <b></b></span><!-- raw -->\r\n  "
            "<a><img src=\"x.png\">!</a>end</body>");
}

TEST(KVMarkupSerializerTest, LargeTreesKeepTheirOrderWhereDescendantsWriteThemselves) {
  // Far more text than one collected piece, with children written through their own operations (which take the
  // stream directly) at both ends and in between: every byte must still come out in tree order.
  constexpr int kChildren = 3000;
  // Three thousand items, far more text than one collected piece holds, so the output goes through
  // many pieces.
  auto list = Html("ul");
  std::string expected = "<ul>";
  for (int i = 0; i < kChildren; ++i) {
    const std::string n = std::to_string(i);
    // Counted items at 0, 700, 1400, 2100, 2800 and 2999, six in all: the ends and points in
    // between write themselves while the rest are collected.
    const bool own = i == 0 || i % 700 == 0 || i == kChildren - 1;
    auto* item = own ? list->Contents().AddTagAsObject(Counted("LI")) : list->Contents().AddTag("LI");
    // The value is long enough not to fit a short string, so each attribute line is stored on the
    // heap.
    item->AddStringParam("Title", "a value longer than any short string " + n);
    item->Add("SELECTED");
    item->Contents().AddText(n);
    // Each item begins with CRLF and two blanks after the list's own opening tag.
    expected += "\r\n  <li title=\"a value longer than any short string " + n + "\" SELECTED>" + n + "</li>";
  }
  expected += "</ul>";
  EXPECT_EQ(list->Render(), expected);
}

// ---- the attribute list ---------------------------------------------------------------------------------------

TEST(KVTagParamsStringListTest, LowerCasesNamesOfEveryLineAdded) {
  TKVTagParamsStringList params;
  // Add and AddObject both lower-case the text before the first "="; a bare word and a line that
  // starts with "=" keep their case.
  params.Add("Name=Mixed=CASE");
  params.AddObject("ID=x", nullptr);
  params.Add("DISABLED");
  params.Add("=Empty");
  // Text joins the lines with CRLF and ends with one.
  EXPECT_EQ(params.Text(), "name=Mixed=CASE\r\nid=x\r\nDISABLED\r\n=Empty\r\n");
  EXPECT_EQ(params.GetValue("NAME"), "Mixed=CASE");
  // GetValue matches any case, and a bare word has the value "".
  EXPECT_EQ(params.GetValue("disabled"), "");
}

TEST(KVTagParamsStringListTest, SetValueReplacesInPlaceAndAppendParamsMerges) {
  TKVTagParamsStringList params;
  // A name not yet there is appended lower-cased.
  params.SetValue("A", "1");
  params.Add("READONLY");
  params.SetValue("B", "2");
  TStringList other;
  other.Add("b=20");
  other.Add("C=3");
  other.Add("NOWRAP");
  // "b=20" replaces b in its place and "C=3" is appended as "c=3"; the bare NOWRAP line of the
  // other list does not appear in the result.
  params.AppendParams(other);
  EXPECT_EQ(params.Text(), "a=1\r\nREADONLY\r\nb=20\r\nc=3\r\n");
  // An empty value removes the line, as the next check shows.
  params.SetValue("a", "");
  EXPECT_EQ(params.Text(), "READONLY\r\nb=20\r\nc=3\r\n");
}

TEST(KVTagParamsStringListTest, SetValueAndSetLineFindTheAttributeByItsWholeNameInAnyCase) {
  // The list starts as "id=e1", "style=left:1px", "DISABLED", "data-x=1".
  struct TCase {
    std::string_view Name;
    std::string_view Value;
    std::string_view Expected;
  };
  const TCase cases[] = {
      {"ID", "e2", "id=e2\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=1\r\n"},
      {"Data-X", "2", "id=e1\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=2\r\n"},
      {"style", "", "id=e1\r\nDISABLED\r\ndata-x=1\r\n"},
      // A prefix of a name, a name that extends one and a bare word are other attributes.
      {"sty", "a", "id=e1\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=1\r\nsty=a\r\n"},
      {"idx", "a", "id=e1\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=1\r\nidx=a\r\n"},
      {"disabled", "a", "id=e1\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=1\r\ndisabled=a\r\n"},
      {"nothing", "", "id=e1\r\nstyle=left:1px\r\nDISABLED\r\ndata-x=1\r\n"},
  };
  // A factory rather than one list, so each case starts from the same four lines.
  const auto filled = [] {
    auto params = std::make_unique<TKVTagParamsStringList>();
    params->SetValue("id", "e1");
    params->SetValue("style", "left:1px");
    params->Add("DISABLED");
    params->Add("data-x=1");
    return params;
  };
  for (const TCase& c : cases) {
    auto params = filled();
    params->SetValue(c.Name, c.Value);
    EXPECT_EQ(params->Text(), c.Expected) << "SetValue " << c.Name;
    // SetLine is tried only where the expected text has a non-empty value and the name is already
    // lower case, the cases in which a whole line "name=value" gives the same result.
    if (c.Value.empty() || LowerCase(c.Name) != c.Name) continue;
    auto lines = filled();
    // The first argument is the name's length: for "sty" it is 3 and the line is "sty=a", which is
    // appended because no line's whole name is "sty".
    lines->SetLine(c.Name.size(), std::string(c.Name) + "=" + std::string(c.Value));
    EXPECT_EQ(lines->Text(), c.Expected) << "SetLine " << c.Name;
  }
}

// ---- a tag's attributes: kept flat until a caller asks for them as a list ---------------------------------------

// How a tag is asked for its list: never, before any attribute is set, or once they are all set.
enum class TListWhen { Never, First, Last };
// Looped over by the attribute tests so every case runs in all three timings.
constexpr TListWhen kListWhens[] = {TListWhen::Never, TListWhen::First, TListWhen::Last};

const char* ListWhenName(TListWhen AWhen) {
  switch (AWhen) {
    case TListWhen::Never: return "kept flat";
    case TListWhen::First: return "listed first";
    case TListWhen::Last: return "listed last";
  }
  return "";
}

struct TAttributeCase {
  const char* Name;
  std::function<void(TKVMarkupLanguageTag&)> Steps;
  // The output for a tag named input, which never closes.
  std::string Expected;  // the tag "input" written
  // Lookups by name with the value ParamValue must return; "" stands for an attribute that is
  // absent or removed.
  std::vector<std::pair<std::string_view, std::string_view>> Values;
};

const std::vector<TAttributeCase>& AttributeCases() {
  // Static, so the capture-less lambdas below can use it.
  static const std::string longValue(300, 'v');
  static const std::vector<TAttributeCase> cases = {
      {"setters lower-case names, replace in place and remove on an empty value",
       [](TKVMarkupLanguageTag& t) {
         // "ID" is stored as "id", and the later "id" replaces it in place with "b".
         t.AddStringParam("ID", "a");
         t.AddIntegerParam("TabIndex", -3);
         t.AddStringParam("id", "b");
         t.AddBoolParam("X", false);
         // clNone adds nothing, so bgcolor never appears.
         t.AddColor("bgColor", clNone);
         // An empty value removes the tabindex line.
         t.SetParamValue("TABINDEX", "");
         // Added with an empty value, title is not written at all.
         t.AddStringParam("title", "");
       },
       "<input id=\"b\" x=\"false\">",
       {{"Id", "b"}, {"tabindex", ""}, {"x", "false"}}},
      {"raw lines keep bare words and repeats and lower-case only the name",
       [](TKVMarkupLanguageTag& t) {
         t.Add("DISABLED");
         t.Add("Data-X=Mixed=CASE");
         // Both data-x lines are kept side by side as repeats.
         t.Add("data-x=2");
         t.Add("=Empty");
         // Only one data-x line goes: the expected output and value keep "data-x=2".
         t.ClearParam("DATA-X");
       },
       "<input DISABLED data-x=\"2\" =\"Empty\">",
       {{"data-x", "2"}, {"disabled", ""}, {"", "Empty"}}},
      {"a list of lines is trimmed line by line, a line of blanks writing a lone blank",
       [](TKVMarkupLanguageTag& t) {
         TStringList lines;
         lines.Add(" A=1 ");
         lines.Add("");
         lines.Add("   ");
         lines.Add("NOWRAP");
         // Trimming " A=1 " gives a="1"; the line of blanks shows as a second blank between a="1"
         // and NOWRAP.
         t.AddParmsList(lines);
       },
       "<input a=\"1\"  NOWRAP>",
       {{"a", "1"}}},
      {"names that hold the separator are never found and always appended",
       [](TKVMarkupLanguageTag& t) {
         // The name holds "=", so the line reads as attribute a with value "b=1".
         t.SetParamValue("A=b", "1");
         // "a=b" matches no name, so a second a="b=2" line is appended; reading "a" later finds
         // the first, "b=1".
         t.SetParamValue("a=b", "2");
       },
       "<input a=\"b=1\" a=\"b=2\">",
       {{"a=b", ""}, {"a", "b=1"}}},
      {"lines made by the caller, and clearing every line",
       [](TKVMarkupLanguageTag& t) {
         t.AddStringParam("old", "1");
         // Removes every line, so "old" is gone.
         t.ClearParams();
         // The number is the name's length, 5 for "style"; the first call appends and the second
         // replaces that line in place, ahead of class.
         t.SetParamLine(5, "style=left:1px");
         t.AddStringParam("class", "c");
         t.SetParamLine(5, "style=top:20px;left:1px");
       },
       "<input style=\"top:20px;left:1px\" class=\"c\">",
       {{"STYLE", "top:20px;left:1px"}, {"class", "c"}}},
      {"values read from the tag set the tag",
       [](TKVMarkupLanguageTag& t) {
         t.AddStringParam("style", "left:1px;top:2px");
         t.AddStringParam("title", t.ParamValue("style"));
         // substr(9) of "left:1px;top:2px" is "top:2px", read from the very attribute being set.
         t.SetParamValue("style", t.ParamValue("style").substr(9));
         // The first four characters of title are "left", giving a new attribute left="5px".
         t.SetParamValue(t.ParamValue("title").substr(0, 4), "5px");
       },
       "<input style=\"top:2px\" title=\"left:1px;top:2px\" left=\"5px\">",
       {{"style", "top:2px"}, {"left", "5px"}}},
      {"a value given when empty fills an absent or empty attribute and leaves one that has a value",
       [](TKVMarkupLanguageTag& t) {
         // A raw line with an empty value; the next call fills it with "E1".
         t.Add("ID=");
         t.AddStringParam("name", "kept");
         t.AddStringParamWhenEmpty("Id", "E1");
         // name already has "kept", so it stays.
         t.AddStringParamWhenEmpty("NAME", "E1");
         t.AddStringParamWhenEmpty("Title", "T");
         t.AddStringParamWhenEmpty("title", "again");
         // An empty value adds nothing, so alt reads "".
         t.AddStringParamWhenEmpty("alt", "");
         // The name holds "=", so this appends a="b=1" like the raw setter above.
         t.AddStringParamWhenEmpty("a=b", "1");
       },
       "<input id=\"E1\" name=\"kept\" title=\"T\" a=\"b=1\">",
       {{"id", "E1"}, {"name", "kept"}, {"title", "T"}, {"alt", ""}}},
      {"many and long lines, grown and shrunk again",
       [](TKVMarkupLanguageTag& t) {
         // Forty lines a0 to a39; the loops below grow two values to 300 characters, shrink a0
         // again and clear the thirty-eight in between.
         for (int i = 0; i < 40; ++i) t.AddIntegerParam("a" + std::to_string(i), i);
         t.AddStringParam("a0", longValue);
         t.AddStringParam("a39", longValue);
         t.AddStringParam("a0", "short");
         for (int i = 1; i < 39; ++i) t.ClearParam("a" + std::to_string(i));
       },
       "<input a0=\"short\" a39=\"" + longValue + "\">",
       {{"a39", longValue}, {"a1", ""}}},
  };
  return cases;
}

TOwned<TKVMarkupLanguageTag> AttributedInput(const TAttributeCase& ACase, TListWhen AWhen) {
  auto tag = Html("input");
  // Per the section header, calling Params turns the flat attributes into a list; here that
  // happens before any step, in the Last branch after all of them.
  if (AWhen == TListWhen::First) tag->Params();
  ACase.Steps(*tag);
  if (AWhen == TListWhen::Last) tag->Params();
  return tag;
}

TEST(KVTagAttributesTest, EveryWayOfSettingAttributesGivesTheSameTagWhereverItKeepsThem) {
  for (const TAttributeCase& c : AttributeCases()) {
    std::string listed;
    // Each case runs three times with the list made at a different point; render and values must
    // not differ.
    for (TListWhen when : kListWhens) {
      SCOPED_TRACE(std::string(c.Name) + ", " + ListWhenName(when));
      auto tag = AttributedInput(c, when);
      EXPECT_EQ(tag->Render(), c.Expected);
      for (const auto& [name, value] : c.Values) EXPECT_EQ(tag->ParamValue(name), value) << name;
      // The list shows the lines as they are written, whenever it was made.
      const std::string text = tag->Params().Text();
      if (when != TListWhen::Never) {
        EXPECT_EQ(text, listed);
      }
      listed = text;
      // ValueRef reads through the list and must agree with ParamValue.
      for (const auto& [name, value] : c.Values) EXPECT_EQ(tag->Params().ValueRef(name), value) << name;
    }
  }
}

TEST(KVTagAttributesTest, CopiesCarryTheAttributesWhereverEitherSideKeepsThem) {
  TObject marker;
  for (TListWhen sourceWhen : {TListWhen::Never, TListWhen::First}) {
    for (TListWhen targetWhen : {TListWhen::Never, TListWhen::First}) {
      SCOPED_TRACE(std::string("source ") + ListWhenName(sourceWhen) + ", target " + ListWhenName(targetWhen));
      auto source = Html("input");
      // Only a list can tie an object to a line, so this one is set only when the source is
      // listed.
      if (sourceWhen == TListWhen::First) source->Params().AddObject("data-o=1", &marker);
      source->AddStringParam("ID", "s");
      source->Add("DISABLED");
      auto target = Html("input");
      if (targetWhen == TListWhen::First) target->Params();
      // The target's own attribute must vanish: Assign replaces, it does not merge.
      target->AddStringParam("gone", "1");
      target->Assign(source.get());
      EXPECT_EQ(target->Render(), source->Render());
      // A list keeps what only a list can hold: the object of a line.
      if (sourceWhen == TListWhen::First) {
        EXPECT_EQ(target->Params().Objects(0), &marker);
      }
      // The copy is its own.
      target->AddStringParam("id", "t");
      EXPECT_EQ(source->ParamValue("id"), "s");
      EXPECT_EQ(target->ParamValue("id"), "t");
    }
  }
}

// ---- parent links ---------------------------------------------------------------------------------------------

class KVMarkupParentLinkTest : public ::testing::Test {
 protected:
  // The counter is global and shared by every test, so it starts from zero each time.
  void SetUp() override { gFreedTags = 0; }

  // A control's shape: an IMG wrapped in an A, handed out as the IMG.
  static TKVMarkupLanguageTag* WrappedImage(TOwned<TKVMarkupLanguageTag>& AWrapper) {
    // The wrapper is returned through the reference so the caller decides whether to keep
    // ownership or release it.
    AWrapper = Counted("A");
    AWrapper->AddStringParam("href", "#x");
    // The flag true links the image's parent to the wrapper, so the image acts as a handle for the
    // whole A.
    auto* image = AWrapper->Contents().AddTagAsObject(Counted("IMG"), true);
    AWrapper->Contents().AddText("caption");
    return image;
  }
};

TEST_F(KVMarkupParentLinkTest, HandleRendersTheWholeTreeOnce) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  TKVMarkupLanguageTag* image = WrappedImage(wrapper);
  const std::string expected = "<a href=\"#x\"><img>caption</a>";
  EXPECT_EQ(image->Render(), expected);
  // Rendered from the image or from the wrapper, the bytes are the same, and the image is written
  // once.
  EXPECT_EQ(wrapper->Render(), expected) << "the outermost element rendered directly writes its handle in place";
  EXPECT_FALSE(image->Rendering());

  // Held inside another tree, the handle still writes its wrapper at its place.
  auto cell = Counted("td");
  cell->Contents().AddText("[");
  // The cell holds the image, yet renders the wrapper at that place.
  cell->Contents().AddTagAsObject(image);
  cell->Contents().AddText("]");
  EXPECT_EQ(cell->Render(), "<td>[" + expected + "]</td>");
  // The release stops the wrapper from being freed a second time when the cell goes.
  wrapper.release();  // the cell owns the handle, and so the wrapper
}

TEST_F(KVMarkupParentLinkTest, FreeingTheHandleFreesTheTreeOnce) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  TKVMarkupLanguageTag* image = WrappedImage(wrapper);
  image->Contents().AddTag("b");
  // From here the wrapper is reached only through the image's link.
  wrapper.release();
  Free(image);
  // Three: the wrapper, the image and the b added to it, with the free starting at the image.
  EXPECT_EQ(gFreedTags, 3);
}

TEST_F(KVMarkupParentLinkTest, FreeingTheOutermostElementFreesEachElementOnce) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  WrappedImage(wrapper);
  wrapper.reset();
  // Two: the wrapper and the image, each once.
  EXPECT_EQ(gFreedTags, 2);
}

TEST_F(KVMarkupParentLinkTest, AddingALinkedTagAppendsItsOutermostElement) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  TKVMarkupLanguageTag* image = WrappedImage(wrapper);
  TKVMarkupLanguageTag* a = wrapper.release();
  auto div = Counted("div");
  // The call returns the image it was given, but what lands in the div is its outermost element,
  // the A.
  EXPECT_EQ(div->Contents().AddTagAsObject(image, true), image);
  ASSERT_EQ(div->Contents().Count(), 1);
  EXPECT_EQ(div->Contents().GetHTMLElement(0), a);
  EXPECT_EQ(a->ParentElement(), div.get());
  // The image now renders from the div, which starts on a new line.
  EXPECT_EQ(image->Render(), "\r\n<div><a href=\"#x\"><img>caption</a></div>");
  div.release();
  Free(image);
  // div, A and image, reached by freeing the image.
  EXPECT_EQ(gFreedTags, 3);
}

TEST_F(KVMarkupParentLinkTest, TagsWhoseTreeHoldsTheOwnerAreNotAdded) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  TKVMarkupLanguageTag* image = WrappedImage(wrapper);
  // Each of these calls returns its argument but adds nothing: the wrapper already holds the
  // image, a tag cannot hold itself, and the image's tree holds the wrapper.
  EXPECT_EQ(wrapper->Contents().AddTagAsObject(image, true), image);
  EXPECT_EQ(wrapper->Contents().AddTagAsObject(wrapper.get(), false), wrapper.get());
  EXPECT_EQ(image->Contents().AddTagAsObject(wrapper.get(), true), wrapper.get());
  // Still the image and the caption text only.
  EXPECT_EQ(wrapper->Contents().Count(), 2);
  EXPECT_EQ(image->Contents().Count(), 0);
  EXPECT_EQ(wrapper->ParentElement(), nullptr);
  EXPECT_EQ(image->Render(), "<a href=\"#x\"><img>caption</a>");
  // A null tag adds nothing and comes back as null.
  EXPECT_EQ(wrapper->Contents().AddTagAsObject(nullptr, true), nullptr);
  wrapper.reset();
  EXPECT_EQ(gFreedTags, 2);
}

// Wrappers nested deeper than the usual frame around a control: the outermost element is still the one appended,
// a tree that holds the owner anywhere along the chain is still refused, and the whole tree is freed once.
TEST_F(KVMarkupParentLinkTest, DeeplyNestedHandlesAppendTheirOutermostElementAndNeverTheirOwnTree) {
  for (const int depth : {1, 2, 8, 9, 20}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    gFreedTags = 0;
    std::vector<TKVMarkupLanguageTag*> levels{Counted("d0").release()};
    for (int i = 1; i < depth; ++i)
      levels.push_back(levels.back()->Contents().AddTagAsObject(Counted("d" + std::to_string(i)), true));
    TKVMarkupLanguageTag* outermost = levels.front();
    TKVMarkupLanguageTag* innermost = levels.back();

    // Refused: the outermost's tree holds the innermost.
    EXPECT_EQ(innermost->Contents().AddTagAsObject(outermost, true), outermost);
    EXPECT_EQ(innermost->Contents().Count(), 0) << "the outermost element's tree holds the innermost";
    // At depth 1, outermost, middle and innermost are the same tag, so the call below is the tag
    // being added to itself.
    TKVMarkupLanguageTag* middle = levels[levels.size() / 2];
    const int before = middle->Contents().Count();
    EXPECT_EQ(middle->Contents().AddTagAsObject(innermost, true), innermost);
    EXPECT_EQ(middle->Contents().Count(), before) << "the innermost's tree holds every level";

    auto holder = Counted("div");
    EXPECT_EQ(holder->Contents().AddTagAsObject(innermost, true), innermost);
    ASSERT_EQ(holder->Contents().Count(), 1);
    // As with the image, the holder gets the outermost level, not the handle it was given.
    EXPECT_EQ(holder->Contents().GetHTMLElement(0), outermost);
    EXPECT_EQ(outermost->ParentElement(), holder.get());
    holder.release();
    Free(innermost);
    // Every level plus the holder: at depth 20 that is 21 frees, started from the innermost
    // handle.
    EXPECT_EQ(gFreedTags, depth + 1);
  }
}

TEST_F(KVMarkupParentLinkTest, ClearingContentsFreesLinkedChildrenButNotTheOwner) {
  auto list = Counted("ul");
  // Only the li counts: the text element is not a TCountedTag.
  list->Contents().AddTag("li", true);
  list->Contents().AddText("t", true);
  // Clear frees the linked children but not the ul that owns them.
  list->Contents().Clear();
  EXPECT_EQ(gFreedTags, 1);
  EXPECT_EQ(list->Render(), "<ul></ul>");
}

TEST_F(KVMarkupParentLinkTest, ElementsAddedWithTheLinkFlagPointAtTheOwner) {
  auto p = Counted("p");
  TKVRenderStream buffer;
  buffer.WriteString("raw");
  // Each element added with the flag points back at p, whatever its kind; the i added without it
  // has no parent.
  auto* tag = p->Contents().AddTag("b", true);
  auto* text = p->Contents().AddText("t", true);
  auto* binary = p->Contents().AddBuffer(buffer, true);
  auto* unlinked = p->Contents().AddTag("i");
  EXPECT_EQ(tag->ParentElement(), p.get());
  EXPECT_EQ(text->ParentElement(), p.get());
  EXPECT_EQ(binary->ParentElement(), p.get());
  EXPECT_EQ(unlinked->ParentElement(), nullptr);
  EXPECT_TRUE(tag->Is<TCountedTag>()) << "children are made of the owner's class";
  // The b's link makes its render the whole p, text and buffer included.
  EXPECT_EQ(tag->Render(), "<p>\r\n  <b></b>traw\r\n  <i></i></p>");
  p.release();
  Free(tag);
  // p, b and i are counted; the text and buffer elements are not.
  EXPECT_EQ(gFreedTags, 3);
}

// ---- copies ---------------------------------------------------------------------------------------------------

TEST_F(KVMarkupParentLinkTest, CopyIsDeepAndIndependent) {
  auto source = Counted("TD");
  source->SetCloseTag(cbSimpleClose);
  source->AddStringParam("class", "c");
  auto* bold = source->Contents().AddTag("b");
  bold->Contents().AddText("x");
  TKVRenderStream buffer;
  buffer.WriteString("<raw>");
  source->Contents().AddBuffer(buffer);

  // An empty counted element made from its class, with no owner, for Assign to fill.
  auto copy = TKVMarkupLanguageElement::NewElement(&TCountedTag::StaticClass(), nullptr);
  copy->Assign(source.get());
  // The copy keeps the simple close, the attribute, the b with its text and the raw buffer.
  const std::string expected = "<td class=\"c\"/><b>x</b><raw>";
  EXPECT_EQ(copy->Render(), expected);
  bold->AddStringParam("id", "changed");
  source->AddStringParam("class", "changed");
  // Later changes to the source and its child do not reach the copy.
  EXPECT_EQ(copy->Render(), expected);
  // The flag comes from the name TD and travels with the copy.
  EXPECT_TRUE(static_cast<TKVMarkupLanguageTag*>(copy.get())->GetPreformatted());
  copy.reset();
  // The copy and its b; the source tree is still alive here and is freed at the end of the test.
  EXPECT_EQ(gFreedTags, 2);
}

TEST_F(KVMarkupParentLinkTest, CopyOfAHandleCarriesACopyOfItsWrapper) {
  TOwned<TKVMarkupLanguageTag> wrapper;
  TKVMarkupLanguageTag* image = WrappedImage(wrapper);
  image->AddStringParam("src", "a.png");
  auto copy = TKVMarkupLanguageElement::NewElement(&TCountedTag::StaticClass(), nullptr);
  // Copying a handle also copies its wrapper; the copy becomes the new wrapper's linked child.
  copy->Assign(image);
  ASSERT_NE(copy->ParentElement(), nullptr);
  EXPECT_NE(copy->ParentElement(), wrapper.get());
  EXPECT_EQ(wrapper->Contents().Count(), 2) << "the source tree is left as it was";
  // The copy sits at the end of the wrapper copy.
  EXPECT_EQ(copy->Render(), "<a href=\"#x\">caption<img src=\"a.png\"></a>");
  EXPECT_EQ(image->Render(), "<a href=\"#x\"><img src=\"a.png\">caption</a>");
  copy.reset();
  // The copy and the wrapper copy, each once.
  EXPECT_EQ(gFreedTags, 2);
}

TEST_F(KVMarkupParentLinkTest, AddTagCollectionCopiesAndFreesTheSourceWhenAsked) {
  // A collection with no owner whose added tags are of the counted class.
  auto source = TKVMarkupLanguageTagCollection::Create(nullptr, &TCountedTag::StaticClass());
  source->AddTag("b")->Contents().AddText("1");
  source->AddText("2");
  auto target = Counted("p");
  // The first call copies the collection and leaves the source as it was.
  target->Contents().AddTagCollection(source.get(), false, false);
  // The second call copies again and then frees the source, which frees its counted b.
  target->Contents().AddTagCollection(source.release(), true, false);
  EXPECT_EQ(gFreedTags, 1) << "the source's own tag is freed with it";
  // Each copy writes the b and its text after the p's break.
  EXPECT_EQ(target->Render(), "<p>\r\n  <b>1</b>2\r\n  <b>1</b>2</p>");
}

TEST(KVMarkupCopyTest, TextAndBinaryCopiesCarryTheirContent) {
  auto text = TKVTextElement::Create("hello");
  auto textCopy = TKVTextElement::Create("");
  // Assign replaces the empty text with "hello".
  textCopy->Assign(text.get());
  EXPECT_EQ(textCopy->Render(), "hello");

  auto binary = TKVBinaryElement::Create();
  binary->Buffer().WriteString("bytes");
  auto binaryCopy = TKVBinaryElement::Create();
  binaryCopy->Buffer().WriteString("old");
  // The old bytes are replaced, and the source keeps its own.
  binaryCopy->Assign(binary.get());
  EXPECT_EQ(binaryCopy->Render(), "bytes");
  EXPECT_EQ(binary->Render(), "bytes");
}

TEST(KVMarkupCopyTest, OtherSourcesRaiseTheConversionError) {
  auto tag = TKVHTMLTag::Create("p");
  TStringList list;
  // A string list is not markup: Assign throws EConvertError.
  EXPECT_THROW(tag->Assign(&list), EConvertError);
  // A class outside the element family cannot be made through NewElement.
  EXPECT_THROW(TKVMarkupLanguageElement::NewElement(&TStringList::StaticClass(), nullptr), EInvalidCast);
}

// ---- XML reply elements ---------------------------------------------------------------------------------------

struct TXMLCase {
  const char* Name;
  // A builder, as in the HTML cases, so each run has its own tree.
  std::function<TOwned<TKVXMLTag>()> Build;
  std::string Expected;
};

TEST(KVXMLTagTest, WritesExactBytesThatParse) {
  const std::vector<TXMLCase> cases = {
      {"markup goes into CDATA",
       [] {
         auto tag = TKVXMLTag::Create("innerHTML");
         tag->Contents().AddText("<b>x</b>");
         return tag;
       },
       "<innerhtml><![CDATA[<b>x</b>]]></innerhtml>"},
      {"an empty element still closes", [] { return TKVXMLTag::Create("update"); }, "<update></update>"},
      {"a CDATA terminator inside the markup is split",
       [] {
         auto tag = TKVXMLTag::Create("innerhtml");
         // The terminator is split across two texts, "a]]" and ">b", yet the output still breaks
         // it: the check runs over the joined content.
         tag->Contents().AddText("a]]");
         tag->Contents().AddText(">b");
         return tag;
       },
       "<innerhtml><![CDATA[a]]]]><![CDATA[>b]]></innerhtml>"},
      {"characters XML forbids are dropped from CDATA",
       [] {
         auto tag = TKVXMLTag::Create("innerhtml");
         // \x01 is not allowed in XML, so it is left out and only "ab" remains.
         tag->Contents().AddText(std::string("a\x01") + "b");
         return tag;
       },
       "<innerhtml><![CDATA[ab]]></innerhtml>"},
      {"a reply tree",
       [] {
         auto response = TKVXMLTag::Create("response");
         auto* control = response->Contents().AddTag("update")->Contents().AddTag("control");
         control->AddStringParam("id", "EDIT1");
         control->AddStringParam("type", "KVEDIT");
         // The "]]>" inside the value is split as in the case above; literal, having no CDATA,
         // writes "go();" as plain text.
         control->Contents().AddTag("innerhtml")->Contents().AddText("<input value=\"]]>\">");
         response->Contents().AddTag("execute")->Contents().AddTag("literal")->Contents().AddText("go();");
         return response;
       },
       "<response>\r\n  <update>\r\n  <control id=\"EDIT1\" type=\"KVEDIT\">\r\n  <innerhtml><![CDATA[<input "
       "value=\"]]]]><![CDATA[>\">]]></innerhtml></control></update>\r\n  <execute>\r\n  "
       "<literal>go();</literal></execute></response>"},
      {"a nameless element in cbAuto writes only its contents",
       [] {
         auto tag = TKVXMLTag::Create("x");
         tag->SetTag("");
         // With no name and cbAuto, only the children are written, each after a CRLF.
         tag->SetCloseTag(cbAuto);
         tag->Contents().AddTag("a");
         return tag;
       },
       "\r\n<a></a>"},
  };
  for (const TXMLCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string text = c.Build()->Render();
    EXPECT_EQ(text, c.Expected);
    // Wrapped in one root so every output, bare contents included, is parsed as the contents of an
    // element.
    EXPECT_TRUE(ParsesAsXML("<r>" + text + "</r>"));
  }
}

TEST(KVXMLTagTest, MarkupSurvivesTheRoundTripThroughAnXMLParser) {
  const std::string markup = "<div id=\"a\">x]]>y]]]>z</div>";
  auto control = TKVXMLTag::Create("control");
  // AddTag returns the base type; the child is a TKVXMLTag because children take the owner's
  // class.
  auto* inner = static_cast<TKVXMLTag*>(control->Contents().AddTag("innerhtml"));
  // The name innerhtml turns CDATA on when the tag is made.
  EXPECT_TRUE(inner->GetCDATA());
  inner->Contents().AddText(markup);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(control->Render().c_str()));
  // Read back and joined, the character data equals the markup with both "]]>" and "]]]>" intact.
  EXPECT_EQ(CharacterData(document.child("control").child("innerhtml")), markup);
}

TEST(KVXMLTagTest, CDATAFlagFollowsTheNameAtConstructionAndCopies) {
  EXPECT_FALSE(TKVXMLTag::Create("update")->GetCDATA());
  auto plain = TKVXMLTag::Create("update");
  // Renaming to innerhtml does not turn CDATA on.
  plain->SetTag("innerhtml");
  EXPECT_FALSE(plain->GetCDATA()) << "only construction looks at the name";

  auto source = TKVXMLTag::Create("innerhtml");
  source->Contents().AddText("<b>&</b>");
  auto copy = TKVMarkupLanguageElement::NewElement(&TKVXMLTag::StaticClass(), nullptr);
  copy->Assign(source.get());
  const std::string text = copy->Render();
  // The copy has CDATA, so "<b>&</b>" goes out unescaped inside a section.
  EXPECT_EQ(text, "<innerhtml><![CDATA[<b>&</b>]]></innerhtml>");
  EXPECT_TRUE(ParsesAsXML(text));
}

}  // namespace
}  // namespace korvella
