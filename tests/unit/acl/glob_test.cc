/*
 * Tests Glob::compile and Glob::matches. A pattern must match the whole text, and matching is
 * case-sensitive. '*' matches any run, including an empty one and stray bytes. '?' matches exactly
 * one code point, or one stray byte. Brackets give sets, ranges and "!" negation, and a backslash
 * escapes the next character. compile returns a result that fails for a malformed bracket or a
 * trailing backslash, and its error starts with "invalid glob pattern" followed by the quoted
 * pattern.
 */
#include "shell/acl/glob.h"

#include <gtest/gtest.h>

namespace {

using shell::acl::Glob;

// Among the rows, a ']' right after '[' is a literal member of the set, and a trailing '-' inside
// brackets is literal. Consecutive stars act as one star.
TEST(Glob, MatchTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything/at all", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "mn", true},
      {"m*n", "main", true},
      {"m*n", "mains", false},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-c-b", false},
      {"a**b", "axxb", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xC3\xA9", true},  // one code point, two bytes
      {"??", "\xC3\xA9", false},
      {"[mn]ain", "nain", true},
      {"[mn]ain", "bain", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"https://*", "https://example.com/a?b#c", true},
      {"https://*", "https://", true},
      {"https://*", "http://example.com", false},
      {"https://*", "HTTPS://example.com", false},
      {"http://*", "https://example.com", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"tel:*", " tel:123", false},
      {"*", "\xFF\xFE", true},  // stray bytes are still characters to "*"
      {"?", "\xFF", true},
      {"\xC3\xA9", "\xFF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    auto glob = Glob::compile(c.pattern);
    // Every pattern in the table must compile. ASSERT stops the row before a failed result is
    // dereferenced.
    ASSERT_TRUE(glob.ok()) << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches);
  }
}

TEST(Glob, InvalidPatternsFailToCompile) {
  // "[]" (an empty set) and "[z-a]" (a reversed range) are rejected, unlike "[]]".
  const char* cases[] = {"[", "main[", "[abc", "[]", "[!", "[z-a]", "trailing\\"};
  for (const char* pattern : cases) {
    SCOPED_TRACE(pattern);
    auto glob = Glob::compile(pattern);
    ASSERT_FALSE(glob.ok());
    // rfind(prefix, 0) == 0 checks that the error begins with the prefix, including the quoted
    // pattern.
    EXPECT_EQ(glob.error().rfind("invalid glob pattern \"" + std::string(pattern) + "\": ", 0), 0u)
        << glob.error();
  }
}

// The text is 200 'a' characters with no 'b', so the match must fail. The pattern has ten stars,
// and trying every split between them would explode. There is no timer: the test only stays fast
// if the matcher avoids that search.
TEST(Glob, BacktrackingStaysCheapOnManyStars) {
  // A naive recursive matcher takes exponential time here.
  auto glob = Glob::compile("*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string(200, 'a')));
}

}  // namespace
