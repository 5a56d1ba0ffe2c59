// What the page tests add to the page fixtures: reading the replies as the browser runtime reads them.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "tests/forms/KVPageFixtures.h"
#include "tests/server/KVXmlTestSupport.h"

namespace korvella::test {

// ---- reading replies ------------------------------------------------------------------------------------------------

// Parses AText as the browser runtime does; the test fails when it is not well-formed.
inline pugi::xml_document ParseReply(const std::string& AText) {
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(AText.data(), AText.size(), pugi::parse_default);
  EXPECT_TRUE(result) << result.description() << " at " << result.offset << " in\n" << AText;
  return document;
}

}  // namespace korvella::test
