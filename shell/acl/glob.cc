/*
 * Compiles a glob pattern into tokens and matches whole strings against them. Both pattern and
 * text are first decoded to code points, so "?" and a class each take exactly one code point.
 * compile turns each "*", "?", escape, bracket class or literal into a Token. matches walks those
 * tokens over the text, and token_matches decides one non-star token against one character.
 */
#include "shell/acl/glob.h"

#include <cstddef>

namespace shell::acl {
namespace {

// Ill-formed bytes become code points above U+10FFFF, so they match only "*", "?" or a
// negated class, never a character written in the pattern.
constexpr char32_t kStrayByteBase = 0x110000;

// Reads the lead byte's high bits to find the length. For "é" (C3 A9) the length is 2, and cp goes
// from 0x03 to (0x03 << 6) | 0x29 = 0xE9. A bad lead byte, a cut-off tail or a wrong continuation
// byte yields one stray code point for the lead byte alone, and decoding resumes at the next byte.
std::u32string decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t len = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xE  ? 3
                      : (lead >> 3) == 0x1E ? 4
                                            : 0;
    char32_t cp = len == 1 ? lead : len == 2 ? lead & 0x1F : len == 3 ? lead & 0x0F : lead & 0x07;
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cont = static_cast<unsigned char>(s[i + k]);
      ok = (cont & 0xC0) == 0x80;
      cp = (cp << 6) | (cont & 0x3F);
    }
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(kStrayByteBase + lead);
      ++i;
    }
  }
  return out;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  auto bad = [&](const char* why) {
    return fail("invalid glob pattern \"" + std::string(pattern) + "\": " + why);
  };
  const std::u32string p = decode(pattern);
  Glob glob;
  glob.pattern_ = std::string(pattern);
  for (std::size_t i = 0; i < p.size(); ++i) {
    Token token;
    if (p[i] == U'*') {
      // Runs of "*" are one "*"; collapsing keeps the matcher's backtracking simple.
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == Kind::kAnyRun) continue;
      token.kind = Kind::kAnyRun;
    } else if (p[i] == U'?') {
      token.kind = Kind::kAnyOne;
    } else if (p[i] == U'\\') {
      if (++i == p.size()) return bad("trailing \\");
      token.ch = p[i];
    } else if (p[i] == U'[') {
      token.kind = Kind::kClass;
      std::size_t j = i + 1;
      // A "!" right after "[" negates the class. The first member after it is literal even when it
      // is "]", so "[!]a-c]" holds "]" and a to c, negated.
      if (j < p.size() && p[j] == U'!') {
        token.negated = true;
        ++j;
      }
      bool first = true;
      for (;; first = false) {
        if (j >= p.size()) return bad("unclosed [");
        if (p[j] == U']' && !first) break;
        Range range{p[j], p[j]};
        // A "-" forms a range only when a member other than "]" follows it, so in "[a-]" both "a"
        // and "-" are literal members.
        if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
          range.last = p[j + 2];
          if (range.last < range.first) return bad("reversed range in [");
          j += 2;
        }
        token.ranges.push_back(range);
        ++j;
      }
      // j is at the closing "]", so the loop's ++i resumes just after the class.
      i = j;
    } else {
      token.ch = p[i];
    }
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool Glob::token_matches(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Kind::kChar:
      return token.ch == c;
    case Kind::kAnyOne:
      return true;
    case Kind::kClass: {
      bool in = false;
      for (const Range& r : token.ranges) in = in || (r.first <= c && c <= r.last);
      // The result is membership flipped by negation.
      return in != token.negated;
    }
    case Kind::kAnyRun:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  const std::u32string t = decode(text);
  // Greedy walk that backtracks only to the latest "*": linear in practice, O(n*m) at worst.
  std::size_t ti = 0, pi = 0;
  // star == tokens_.size() means no "*" has been seen yet. star_text is the text position where
  // the latest "*" began taking characters.
  std::size_t star = tokens_.size(), star_text = 0;
  while (ti < t.size()) {
    if (pi < tokens_.size() && tokens_[pi].kind == Kind::kAnyRun) {
      star = pi++;
      star_text = ti;
    } else if (pi < tokens_.size() && token_matches(tokens_[pi], t[ti])) {
      ++pi;
      ++ti;
    } else if (star != tokens_.size()) {
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < tokens_.size() && tokens_[pi].kind == Kind::kAnyRun) ++pi;
  return pi == tokens_.size();
}

}  // namespace shell::acl
