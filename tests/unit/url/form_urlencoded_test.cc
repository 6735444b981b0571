/*
 * Checks that form-urlencoded parsing splits on "&" and the first "=", keeps every pair in input
 * order including repeats, and percent-decodes names as well as values.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backend/src/url/form_urlencoded.h"

namespace quillbox::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, ParsesPairsInOrder) {
  // Empty segments are dropped, a missing "=" gives an empty value, and malformed escapes such as
  // "%zz" or a trailing "%" stay literal.
  const std::pair<const char*, Pairs> cases[] = {
      {"", {}},
      {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"&&a&=x&", {{"a", ""}, {"", "x"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"t=a+b%2Bc", {{"t", "a b+c"}}},  // "+" is a space; "%2B" a plus
      {"%2B+=1", {{"+ ", "1"}}},
      {"n%41me=%E3%81%82", {{"nAme", "\xE3\x81\x82"}}},
      {"x=%FF&y=%E3%81", {{"x", "\xEF\xBF\xBD"}, {"y", "\xEF\xBF\xBD"}}},
      {"x=%zz%4%", {{"x", "%zz%4%"}}},
  };
  for (const auto& [input, want] : cases) {
    SCOPED_TRACE(input);
    Pairs got;
    for (auto& pair : parse_form_urlencoded(input)) got.emplace_back(pair.name, pair.value);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace quillbox::url
