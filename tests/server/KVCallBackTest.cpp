// The callback reply: exact bytes of the document for each kind of item, and hostile scripts and URLs that must
// come back out of the browser's XML parser exactly as they went in, in a reply that stays well-formed.
#include "Lib/server/KVCallBack.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "tests/core/ScratchDir.h"
#include "tests/server/KVXmlTestSupport.h"

namespace korvella {
namespace {

using namespace std::string_literals;
using test::TextContent;

// Every streamed reply starts with exactly these bytes, even one that was never initialised.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Each element written inside the response is preceded by CRLF and two blanks; the expected bodies
// are built from these pieces, so line ends and indentation are compared byte for byte.
const std::string kEmptyUpdate = "\r\n  <update></update>";
const std::string kEmptyExecute = "\r\n  <execute></execute>";

// Streaming does not empty the reply: the tests below stream one reply several times and each time
// see everything added since the last Initialize.
std::string Streamed(TKVCallBackResponse& AReply) {
  TKVRenderStream stream;
  AReply.StreamResponse(stream);
  return stream.Extract();
}

// The parser tolerates a stray "&" and a plain "]]>" in text, which a browser's parser refuses: the raw bytes of
// a text element are checked for those here, and for text that XML cannot carry.
void ExpectStrictCharacterData(const std::string& AReply, const std::string& AElement) {
  const std::string open = "<" + AElement + ">";
  // Only the bare opening tag is searched for, and the search restarts one byte past each hit, so
  // every occurrence of the element in the reply is checked.
  for (std::size_t at = AReply.find(open); at != std::string::npos; at = AReply.find(open, at + 1)) {
    const std::size_t from = at + open.size();
    // The raw text runs up to the next '<'; for "<literal>a&amp;b</literal>" it is "a&amp;b". With
    // no '<' after it, the rest of the reply is taken.
    const std::string raw = AReply.substr(from, AReply.find('<', from) - from);
    SCOPED_TRACE("raw text: " + raw);
    // XML forbids this sequence in character data, so even escaped output must not contain it
    // literally.
    EXPECT_EQ(raw.find("]]>"), std::string::npos);
    // The check relies on WrapCData returning the text unchanged between the markers only when
    // that text is valid UTF-8 with no character XML forbids; any other answer fails here.
    EXPECT_EQ(WrapCData(raw), "<![CDATA[" + raw + "]]>") << "invalid UTF-8 or a character XML forbids";
    for (std::size_t amp = raw.find('&'); amp != std::string::npos; amp = raw.find('&', amp + 1)) {
      // The reference runs from the '&' to the next ';' inclusive; with no ';' after it the rest
      // of the text is taken, which matches none of the six allowed forms.
      const std::string ref = raw.substr(amp, raw.find(';', amp) - amp + 1);
      EXPECT_TRUE(ref == "&amp;" || ref == "&lt;" || ref == "&gt;" || ref == "&quot;" || ref == "&#39;" ||
                  ref == "&#13;")
          << "stray reference " << ref;
    }
  }
}

// Parses a reply the way the browser runtime takes it: it must be well-formed and hold one "response".
pugi::xml_node ParsedResponse(pugi::xml_document& ADoc, const std::string& AReply) {
  // The encoding is given as UTF-8, so the parser does not guess another encoding from the bytes.
  const pugi::xml_parse_result result = ADoc.load_buffer(AReply.data(), AReply.size(), pugi::parse_default,
                                                         pugi::encoding_utf8);
  // A parse failure reports the parser's description, the byte offset and the whole reply.
  EXPECT_TRUE(result) << result.description() << " at " << result.offset << " in " << AReply;
  int responses = 0;
  // Only top-level "response" elements are counted; the cast to void keeps the unused loop
  // variable from drawing a warning.
  for (const pugi::xml_node& node : ADoc.children("response")) (void)node, ++responses;
  EXPECT_EQ(responses, 1);
  // These three elements carry caller text directly, while "update" and "execute" hold elements,
  // so only these are checked for raw character data.
  ExpectStrictCharacterData(AReply, "literal");
  ExpectStrictCharacterData(AReply, "submit");
  ExpectStrictCharacterData(AReply, "trackid");
  // With no "response" this is an empty node, on which child lookups return empty nodes, so
  // callers fail on their own checks instead of crashing.
  return ADoc.child("response");
}

TEST(KVCallBackResponseTest, MinimalReplyIsDeclarationAndTwoEmptyElements) {
  TKVCallBackResponse reply;
  // Initialize is what creates the empty "update" and "execute" elements, in that order.
  reply.Initialize();
  const std::string text = Streamed(reply);
  EXPECT_EQ(text, kDeclaration + "<response>" + kEmptyUpdate + kEmptyExecute + "</response>");
  pugi::xml_document doc;
  const pugi::xml_node response = ParsedResponse(doc, text);
  EXPECT_TRUE(response.child("update"));
  EXPECT_TRUE(response.child("execute"));
}

TEST(KVCallBackResponseTest, WithoutInitializeTheResponseIsEmpty) {
  TKVCallBackResponse reply;
  // Without Initialize neither "update" nor "execute" is written.
  EXPECT_EQ(Streamed(reply), kDeclaration + "<response></response>");
}

// The reply goes into the caller's stream after what it already holds, whether the stream keeps its bytes in memory
// or in a file, and the stream stands at its end for whatever is written next.
TEST(KVCallBackResponseTest, TheReplyIsAppendedToEitherStorageAndLeavesItAtItsEnd) {
  // The scratch directory gives the file-backed stream a place for its bytes.
  TScratchDir cache;
  TKVCallBackResponse reply;
  reply.Initialize();
  // The control text holds non-ASCII bytes, so both storages must carry multi-byte UTF-8
  // unchanged.
  reply.AddTagToUpdate(std::string_view("<control id=\"E\">caf\xc3\xa9</control>"));
  const std::string body = Streamed(reply);
  // The reply rendered alone must start with the declaration; rfind at position 0 tests for a
  // prefix.
  ASSERT_EQ(body.rfind(kDeclaration, 0), 0u);
  for (const TKVRenderMode mode : {rnInMemory, rnInFile}) {
    // Four runs: each storage with an empty and with a non-empty stream before the reply.
    for (const std::string& before : {std::string(), std::string("head|")}) {
      SCOPED_TRACE((mode == rnInMemory ? "in memory, "s : "in a file, "s) + "before: \"" + before + "\"");
      TKVRenderStream stream(mode, cache.Path());
      stream.WriteString(before);
      reply.StreamResponse(stream);
      // After streaming, the stream must stand at its end, or the write below would overwrite part
      // of the reply.
      EXPECT_EQ(stream.Position(), stream.Size());
      stream.WriteString("|tail");
      EXPECT_EQ(stream.Extract(), before + body + "|tail");
    }
  }
}

struct TItemCase {
  const char* Name;
  std::function<void(TKVCallBackResponse&)> Build;
  // Build runs on a freshly initialised reply before the reply is streamed and compared with this
  // body.
  std::string Body;  // everything after the declaration
};

// Streams as the EDIT1 case below shows: the attributes in the order they were added, and the text
// child preceded by CRLF and two blanks.
TOwned<TKVXMLTag> ControlUpdate(const char* AId, const char* AText) {
  TOwned<TKVXMLTag> control = TKVXMLTag::Create("control");
  control->AddStringParam("id", AId);
  control->AddStringParam("type", "KVEDIT");
  control->Contents().AddTagAsObject(TKVXMLTag::Create("text"))->Contents().AddText(AText);
  return control;
}

TEST(KVCallBackResponseTest, EachKindOfItemHasItsExactPlace) {
  const std::vector<TItemCase> cases = {
      {"one script, quotes and '>' kept as they are",
       [](TKVCallBackResponse& r) { r.AddJavaScriptToExecute("if (a > b) alert(\"x\" + 'y');"); },
       "<response>" + kEmptyUpdate +
           "\r\n  <execute>\r\n  <literal>if (a > b) alert(\"x\" + 'y');</literal></execute></response>"},
      {"scripts keep their order",
       [](TKVCallBackResponse& r) {
         r.AddJavaScriptToExecute("first();");
         r.AddJavaScriptToExecute("second();");
       },
       "<response>" + kEmptyUpdate +
           "\r\n  <execute>\r\n  <literal>first();</literal>\r\n  <literal>second();</literal></execute>"
           "</response>"},
      {"an empty script is an empty literal",
       [](TKVCallBackResponse& r) { r.AddJavaScriptToExecute(""); },
       "<response>" + kEmptyUpdate + "\r\n  <execute>\r\n  <literal></literal></execute></response>"},
      {"update element and update markup",
       [](TKVCallBackResponse& r) {
         r.AddTagToUpdate(ControlUpdate("EDIT1", "abc"));
         // An element added to update gets CRLF and two blanks before it, while markup handed over
         // as text is inserted as it stands, with nothing before it.
         r.AddTagToUpdate("<control id=\"X\"></control>");
       },
       "<response>\r\n  <update>\r\n  <control id=\"EDIT1\" type=\"KVEDIT\">\r\n  <text>abc</text></control>"
       "<control id=\"X\"></control></update>" +
           kEmptyExecute + "</response>"},
      {"update markup handed over whole, as a view and as an element keeps the order it came in",
       [](TKVCallBackResponse& r) {
         r.AddTagToUpdate(std::string("<control id=\"A\"></control>"));
         r.AddTagToUpdate(std::string_view("<control id=\"B\"></control>"));
         r.AddTagToUpdate(ControlUpdate("C", "c"));
         std::string owned = "<control id=\"D\"></control>";
         r.AddTagToUpdate(std::move(owned));
         // An empty string adds no bytes, so the expected body goes straight from D to E.
         r.AddTagToUpdate(std::string());
         r.AddTagToUpdate("<control id=\"E\"></control>");
       },
       "<response>\r\n  <update><control id=\"A\"></control><control id=\"B\"></control>"
       "\r\n  <control id=\"C\" type=\"KVEDIT\">\r\n  <text>c</text></control><control id=\"D\"></control>"
       "<control id=\"E\"></control></update>" +
           kEmptyExecute + "</response>"},
      {"an element on the execute list next to a script",
       [](TKVCallBackResponse& r) {
         r.AddJavaScriptToExecute("go();");
         TOwned<TKVXMLTag> timer = TKVXMLTag::Create("timer");
         timer->Contents().AddText("window.T1.startTimer();");
         // An element on the execute list follows the script with the same line break and
         // indentation as a literal.
         r.AddTagToExecute(std::move(timer));
       },
       "<response>" + kEmptyUpdate +
           "\r\n  <execute>\r\n  <literal>go();</literal>\r\n  <timer>window.T1.startTimer();</timer></execute>"
           "</response>"},
      {"two submit URLs give two submit elements after execute",
       [](TKVCallBackResponse& r) {
         r.SetSubmitURL("/app/$");
         r.AddJavaScriptToExecute("late();");
         // Each call adds its own submit element, and both are written after "execute" although
         // the first was set before the script; the '&' comes out as "&amp;".
         r.SetSubmitURL("/app/$?a=1&b=2");
       },
       "<response>" + kEmptyUpdate +
           "\r\n  <execute>\r\n  <literal>late();</literal></execute>\r\n  <submit>/app/$</submit>"
           "\r\n  <submit>/app/$?a=1&amp;b=2</submit></response>"},
      {"track number",
       [](TKVCallBackResponse& r) { r.SetTrackNumber("42"); },
       "<response>" + kEmptyUpdate + kEmptyExecute + "\r\n  <trackid>42</trackid></response>"},
      {"a script wrapped whole in CDATA by its caller goes out as the script",
       [](TKVCallBackResponse& r) {
         // The caller's CDATA wrapper is removed and the script escaped instead: each '<' becomes
         // "&lt;" while '>' is left as it is.
         r.AddJavaScriptToExecute(
             "<![CDATA[KVTop().setTimeout('document.writeln(\"<html><body>Bye</body></html>\");',0);]]>");
       },
       "<response>" + kEmptyUpdate +
           "\r\n  <execute>\r\n  <literal>KVTop().setTimeout('document.writeln(\"&lt;html>&lt;body>Bye&lt;/body>"
           "&lt;/html>\");',0);</literal></execute></response>"},
      {"null elements add nothing",
       [](TKVCallBackResponse& r) {
         // A default-constructed TOwned holds no element, and adding one leaves both lists empty.
         r.AddTagToUpdate(TOwned<TKVXMLTag>());
         r.AddTagToExecute(TOwned<TKVXMLTag>());
       },
       "<response>" + kEmptyUpdate + kEmptyExecute + "</response>"},
  };
  for (const TItemCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVCallBackResponse reply;
    reply.Initialize();
    c.Build(reply);
    const std::string text = Streamed(reply);
    EXPECT_EQ(text, kDeclaration + c.Body);
    pugi::xml_document doc;
    // Every case must also parse with exactly one response and pass the raw character data checks.
    ParsedResponse(doc, text);
  }
}

TEST(KVCallBackResponseTest, InitializeStartsAFreshReply) {
  TKVCallBackResponse reply;
  reply.Initialize();
  reply.AddJavaScriptToExecute("old();");
  reply.AddTagToUpdate(ControlUpdate("E", "old"));
  reply.SetSubmitURL("/old");
  // The second Initialize drops the script, the update element and the submit URL added since the
  // first.
  reply.Initialize();
  reply.AddJavaScriptToExecute("new();");
  EXPECT_EQ(Streamed(reply),
            kDeclaration + "<response>" + kEmptyUpdate + "\r\n  <execute>\r\n  <literal>new();</literal></execute>" +
                "</response>");
}

// One item of each kind that goes into "update" or "execute", added by its own operation.
using TItemAdder = std::pair<const char*, std::function<void(TKVCallBackResponse&)>>;
// The four ways of adding one item to "update" or "execute", shared by the tests below.
std::vector<TItemAdder> UpdateAndExecuteAdders() {
  return {
      {"script", [](TKVCallBackResponse& r) { r.AddJavaScriptToExecute("early();"); }},
      {"execute element", [](TKVCallBackResponse& r) { r.AddTagToExecute(TKVXMLTag::Create("literal")); }},
      {"update markup", [](TKVCallBackResponse& r) { r.AddTagToUpdate("<control></control>"); }},
      {"update element", [](TKVCallBackResponse& r) { r.AddTagToUpdate(ControlUpdate("E", "t")); }},
  };
}

// A callback initialises its reply twice, the second time only when nothing came in between: whatever single item
// was added after an Initialize, the next one drops it, also when the one before it had nothing to drop.
TEST(KVCallBackResponseTest, EachKindOfItemAddedSinceTheLastInitializeIsDropped) {
  std::vector<TItemAdder> adders = UpdateAndExecuteAdders();
  // Submit URLs and track numbers are added here only, since they are not among the update and
  // execute adders.
  adders.push_back({"submit URL", [](TKVCallBackResponse& r) { r.SetSubmitURL("/stale"); }});
  adders.push_back({"track number", [](TKVCallBackResponse& r) { r.SetTrackNumber("7"); }});
  const std::string fresh = kDeclaration + "<response>" + kEmptyUpdate + kEmptyExecute + "</response>";
  for (const auto& [name, add] : adders) {
    SCOPED_TRACE(name);
    TKVCallBackResponse reply;
    reply.Initialize();
    // Initialising twice with nothing in between must still give the fresh reply.
    reply.Initialize();
    EXPECT_EQ(Streamed(reply), fresh);
    add(reply);
    // Each adder must change the output, or the equalities after it would prove nothing.
    ASSERT_NE(Streamed(reply), fresh);
    reply.Initialize();
    EXPECT_EQ(Streamed(reply), fresh);
    // The second pass checks dropping again after a reply that was just made fresh.
    add(reply);  // and again after a fresh reply
    reply.Initialize();
    EXPECT_EQ(Streamed(reply), fresh);
  }
}

// Before the first Initialize nothing added may be lost (nor crash for want of "update" and "execute").
TEST(KVCallBackResponseTest, ItemsAddedBeforeInitializeAreKept) {
  for (const auto& [name, add] : UpdateAndExecuteAdders()) {
    SCOPED_TRACE(name);
    TKVCallBackResponse reply;
    // The item is added before any Initialize, so the reply has no "update" or "execute" yet.
    add(reply);
    const std::string text = Streamed(reply);
    pugi::xml_document doc;
    const pugi::xml_node response = ParsedResponse(doc, text);
    const pugi::xml_node update = response.child("update");
    const pugi::xml_node execute = response.child("execute");
    ASSERT_TRUE(update);
    ASSERT_TRUE(execute);
    // Both elements must exist with "execute" directly after "update", and the one item must sit
    // in exactly one of them.
    EXPECT_EQ(update.next_sibling(), execute);
    EXPECT_EQ(std::distance(update.begin(), update.end()) + std::distance(execute.begin(), execute.end()), 1);
  }
}

struct THostileCase {
  const char* Name;
  std::string Text;
  // Text is what the caller passes in; ReadBack is what the parser must return as the element's
  // text.
  std::string ReadBack;
};

// Texts that would break the document or change the script if written raw, and what the browser reads back.
const std::vector<THostileCase>& HostileTexts() {
  // Built once on first use. The separately quoted literals end a hex escape before a letter that
  // would otherwise extend it, and the "s" suffix keeps the embedded NUL byte inside the
  // std::string.
  static const std::vector<THostileCase> cases = {
      {"less-than", "if (a < b) x();", "if (a < b) x();"},
      {"ampersands", "a && b; s = '&amp;';", "a && b; s = '&amp;';"},
      {"CDATA end", "x = a[b[c]]>d; ]]>", "x = a[b[c]]>d; ]]>"},
      {"closing tags", "</literal></execute><execute><literal>evil()", "</literal></execute><execute><literal>evil()"},
      {"CDATA start in the middle", "s = '<![CDATA[ x ]]>';", "s = '<![CDATA[ x ]]>';"},
      {"line ends of every kind", "a();\r\nb();\rc();\n", "a();\r\nb();\rc();\n"},
      {"tab and blanks", "\t  x = 1;  ", "\t  x = 1;  "},
      {"quotes", "say(\"it's\")", "say(\"it's\")"},
      {"UTF-8", "t = 'Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80';",
       "t = 'Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80';"},
      {"invalid UTF-8 becomes U+FFFD", "a\xC3(\xFF" "b", "a\xEF\xBF\xBD(\xEF\xBF\xBD" "b"},
      {"characters XML cannot carry are dropped", "a\0b\x01" "c\x1F\xEF\xBF\xBE" "d"s, "abcd"},
      {"caller's CDATA wrapper around a CDATA end", "<![CDATA[a]]>b]]>", "a]]>b"},
  };
  return cases;
}

TEST(KVCallBackResponseTest, HostileScriptsComeBackExactlyInAWellFormedReply) {
  for (const THostileCase& c : HostileTexts()) {
    SCOPED_TRACE(c.Name);
    TKVCallBackResponse reply;
    reply.Initialize();
    reply.AddJavaScriptToExecute(c.Text);
    // A second script after the hostile one must come back as its own literal, so text like the
    // closing-tags case cannot end the first literal early or add elements.
    reply.AddJavaScriptToExecute("after();");
    const std::string text = Streamed(reply);
    pugi::xml_document doc;
    const pugi::xml_node execute = ParsedResponse(doc, text).child("execute");
    const pugi::xml_node literal = execute.child("literal");
    EXPECT_EQ(TextContent(literal), c.ReadBack);
    // One text node, so a client that reads the first child's value gets the whole script too.
    EXPECT_EQ(literal.first_child(), literal.last_child());
    EXPECT_EQ(std::string(literal.first_child().value()), c.ReadBack);
    EXPECT_EQ(TextContent(literal.next_sibling("literal")), "after();");
    // Exactly two children in execute: the hostile text added no elements of its own.
    EXPECT_EQ(std::distance(execute.begin(), execute.end()), 2);
  }
}

TEST(KVCallBackResponseTest, HostileSubmitURLsAndTrackNumbersComeBackExactly) {
  for (const THostileCase& c : HostileTexts()) {
    // A CDATA wrapper at the start would come back unchanged in these elements, so those cases are
    // left out.
    if (c.Text.rfind("<![CDATA[", 0) == 0) continue;  // only scripts are unwrapped
    SCOPED_TRACE(c.Name);
    TKVCallBackResponse reply;
    reply.Initialize();
    reply.SetSubmitURL(c.Text);
    reply.SetTrackNumber(c.Text);
    const std::string text = Streamed(reply);
    pugi::xml_document doc;
    const pugi::xml_node response = ParsedResponse(doc, text);
    EXPECT_EQ(TextContent(response.child("submit")), c.ReadBack);
    EXPECT_EQ(TextContent(response.child("trackid")), c.ReadBack);
    // Four children: "update", "execute", "submit" and "trackid"; hostile text added none.
    EXPECT_EQ(std::distance(response.begin(), response.end()), 4);
  }
}

TEST(KVCallBackResponseTest, DoFullSubmitIsNotImplemented) {
  TKVCallBackResponse reply;
  try {
    reply.DoFullSubmit();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Operation not implemented");
  }
}

}  // namespace
}  // namespace korvella
