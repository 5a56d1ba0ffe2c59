// Reading the framework's XML replies the way the browser runtime does.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace korvella::test {

// What a browser's DOM gives as an element's text content.
inline std::string TextContent(const pugi::xml_node& ANode) {
  std::string text;
  for (const pugi::xml_node& child : ANode.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    if (child.type() == pugi::node_element) text += TextContent(child);
  }
  return text;
}

}  // namespace korvella::test
