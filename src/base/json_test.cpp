/*
 * Compares DumpJSON's exact output, compact and indented.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace plix {
namespace {

TEST(DumpJSON, EscapesMarkupAndReplacesBytesThatAreNotUTF8) {
  nlohmann::ordered_json value = {{"b", "<a href=\"x\">&</a>"}, {"a", std::string("bad\xff\n")}};
  // Keys keep insertion order, b before a. The byte FF becomes EF BF BD, spliced in because raw
  // literals ignore escapes.
  EXPECT_EQ(DumpJSON(value), R"({"b":"\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e","a":"bad)"
                             "\xEF\xBF\xBD"
                             R"(\n"})");
  EXPECT_EQ(DumpJSON(nlohmann::ordered_json::array({1}), 2), "[\n  1\n]");
}

}  // namespace
}  // namespace plix
