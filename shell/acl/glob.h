// A small glob matcher for window labels and URL scopes. Patterns:
//   "*"      any run of characters, the empty run and "/" included
//   "?"      exactly one character (one UTF-8 code point)
//   "[abc]"  one character of the set; ranges "[a-z]"; "[!...]" negates; "]" first is literal
//   "\c"     the character c itself
// Everything else matches itself, case-sensitively. Compiling fails on an unclosed "[", an
// empty or reversed range, or a trailing "\". Immutable once compiled; safe to share across
// threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell::acl {

class Glob {
 public:
  // Fails with "invalid glob pattern \"P\": why".
  static Result<Glob> compile(std::string_view pattern);

  // True when the whole of `text` matches the whole pattern.
  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Range {
    char32_t first, last;
  };
  enum class Kind { kChar, kAnyOne, kAnyRun, kClass };
  struct Token {
    Kind kind = Kind::kChar;
    char32_t ch = 0;            // kChar
    bool negated = false;       // kClass
    std::vector<Range> ranges;  // kClass
  };

  bool token_matches(const Token& token, char32_t c) const;

  std::string pattern_;
  std::vector<Token> tokens_;
};

}  // namespace shell::acl
