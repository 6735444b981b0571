#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "backend/src/relay/ck_request.h"

namespace quillbox {
namespace {

TEST(CkResponseJson, ExactTextTable) {
  const struct {
    const char* name;
    CkResponse response;
    std::string json;
  } cases[] = {
      {"plain", {200, "{}"}, R"({"status":200,"body":"{}"})"},
      {"empty body", {204, ""}, R"({"status":204,"body":""})"},
      {"quotes and backslashes",
       {421, R"({"a":"b\"c\\d"})"},
       R"({"status":421,"body":"{\"a\":\"b\\\"c\\\\d\"}"})"},
      {"short escapes", {200, "\b\t\n\f\r"}, R"({"status":200,"body":"\b\t\n\f\r"})"},
      {"other control characters",
       {200, std::string("\0\x01\x0b\x1f", 4)},
       R"({"status":200,"body":"\u0000\u0001\u000b\u001f"})"},
      {"DEL, slash and non-ASCII unchanged",
       {200, "\x7f/\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD"},
       "{\"status\":200,\"body\":\"\x7f/\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD\"}"},
      {"largest status", {65535, "x"}, R"({"status":65535,"body":"x"})"},
      {"U+2028 unchanged", {200, "\xE2\x80\xA8"}, "{\"status\":200,\"body\":\"\xE2\x80\xA8\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = ck_response_json(c.response);
    EXPECT_EQ(json, c.json);
    // And it reads back as the same record.
    const nlohmann::json parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("status").get<int>(), c.response.status);
    EXPECT_EQ(parsed.at("body").get<std::string>(), c.response.body);
  }
}

}  // namespace
}  // namespace quillbox
