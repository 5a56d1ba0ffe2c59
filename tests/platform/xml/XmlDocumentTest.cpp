// XML documents: the exact text written, and that whatever a writer puts in, the text parses back to the same
// names, attributes and values.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "platform/xml/XmlDocument.h"

namespace korvella {
namespace {

TEST(XmlDocumentTest, WritesTheDeclarationAndCompactElements) {
  TXmlDocument document;
  TXmlNode& root = document.SetRoot("rss");
  root.SetAttribute("version", "2.0");
  TXmlNode& channel = root.NodeNew("channel");
  channel.NodeNew("title").SetValue("News & <Views>");
  channel.NodeNew("description");
  EXPECT_EQ(document.WriteToString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News &amp; &lt;Views&gt;"
            "</title><description></description></channel></rss>");
  EXPECT_EQ(document.Root(), &root);
  EXPECT_EQ(channel.Name(), "channel");
}

TEST(XmlDocumentTest, AnyTextReadsBackAsWrittenWithoutWhatXMLCannotCarry) {
  const std::string hostile = "a]]></title><x y=\"1\"/>&amp;\x01\x02\"'\r\n\tz\xff";
  TXmlDocument document;
  TXmlNode& root = document.SetRoot("root");
  root.SetAttribute("a", hostile);
  root.NodeNew("t").SetValue(hostile);
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(document.WriteToString().c_str(), pugi::parse_default | pugi::parse_declaration));
  // Control bytes are gone and the invalid byte is U+FFFD; everything else comes back (a parser reads a CR LF in
  // text as LF).
  const std::string expected = "a]]></title><x y=\"1\"/>&amp;\"'\r\n\tz\xEF\xBF\xBD";
  EXPECT_EQ(std::string(parsed.child("root").attribute("a").value()), expected);
  EXPECT_EQ(std::string(parsed.child("root").child("t").text().get()),
            "a]]></title><x y=\"1\"/>&amp;\"'\n\tz\xEF\xBF\xBD");
}

}  // namespace
}  // namespace korvella
