#include "bridge/bridge_script_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace bq::bridge {
namespace {

std::string script_file() {
  std::ifstream in(std::string(BQ_SOURCE_DIR) + "/../web/src/shell/bridgeScript.js", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BridgeScriptText, IsTheScriptFileByteForByte) {
  std::string file = script_file();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(bridge_script_text(), file);
}

// The shell fills in the first occurrence of each name, and hands the script on
// as a C string.
TEST(BridgeScriptText, HoldsEachPlaceholderOnceAndNoNul) {
  std::string_view text = bridge_script_text();
  for (std::string_view name : {"__LABEL__", "__KEY__", "__RAW_BODY__", "__ROUTE__", "__KEY_HEADER__"}) {
    std::size_t first = text.find(name);
    ASSERT_NE(first, std::string_view::npos) << name;
    EXPECT_EQ(text.find(name, first + 1), std::string_view::npos) << name << " twice";
  }
  EXPECT_EQ(text.find('\0'), std::string_view::npos);
}

}  // namespace
}  // namespace bq::bridge
