#include "shell/command_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bridge sends JSON.stringify(name): lone surrogates arrive as "\udXXX" escapes, every
// other character as itself or as JSON's escapes.
TEST(CommandName, ReadsTheJsonTextOfTheName) {
  using namespace std::string_literals;
  struct Case {
    std::string json;
    std::string text;
    bool well_formed;
  };
  const Case cases[] = {
      {R"("set_badge")", "set_badge", true},
      {R"("plugin:app|version")", "plugin:app|version", true},
      {R"("build_epoch\u0000")", "build_epoch\0"s, true},
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t", true},
      {"\"タスク\"", "タスク", true},
      {R"("\u00e9\u3042")", "é\u3042", true},
      {R"("\ud83d\ude00")", "\U0001F600", true},
      {R"("\uD83D\uDE00")", "\U0001F600", true},
      // Lone surrogates: shown as U+FFFD, never well-formed.
      {R"("\udfffset_badge")", "\uFFFDset_badge", false},
      {R"("set_\ud800badge")", "set_\uFFFDbadge", false},
      {R"("set_badge\udfffx")", "set_badge\uFFFDx", false},
      {R"("quit_app\ud800zzz")", "quit_app\uFFFDzzz", false},
      {R"("\ud800")", "\uFFFD", false},
      {R"("\ud800\ud800\ude00")", "\uFFFD\U00010200", false},
      {R"("\ude00\ud800")", "\uFFFD\uFFFD", false},
      {R"("\ud800\u0041")", "\uFFFDA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto name = shell::read_command_name(c.json);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->text, c.text);
    EXPECT_EQ(name->well_formed, c.well_formed);
  }
}

TEST(CommandName, RefusesWhatIsNotTheJsonTextOfOneString) {
  for (const char* json :
       {"", "\"", "set_badge", "\"a\" ", " \"a\"", "\"a\"b\"", "\"a\\\"", "\"\\x41\"", "\"\\u12\"",
        "\"\\u12g4\"", "\"\\ud800\\u12\"", "\"a\nb\"", "42", "null", "[\"a\"]"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(shell::read_command_name(json).has_value());
  }
}

}  // namespace
