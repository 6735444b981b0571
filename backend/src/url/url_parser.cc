// The basic URL parser with no base URL and no state override, run over UTF-8 bytes (every
// delimiter is ASCII, so bytes stand in for code points). Simplified: the path keeps no
// special case for a leading empty segment when there is no host (the "/." serialisation);
// hosts as shell/url/host.cc says. Everything that makes the standard's parser fail makes this one
// fail.
#include <cstdint>
#include <vector>

#include "backend/src/url/url.h"
#include "shell/url/host.h"
#include "shell/url/percent_encode.h"

namespace quillbox::url {
namespace {

using shell::url::EncodeSet;
using shell::url::parse_host;
using shell::url::percent_encode_append;

enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// at() returns this past either end of the input, so each state gets end of input as one more
// character. Bytes come back as 0 to 255 and never collide with it.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// ASCII letters only; bytes 0x80 and up pass unchanged, so UTF-8 sequences are never altered.
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// An explicit port equal to this default is dropped. A scheme with none here (file, or
// non-special) keeps any port it is given.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Leading and trailing C0 controls and spaces go, and so does every tab and newline.
std::string preprocess(std::string_view in) {
  std::size_t begin = 0, end = in.size();
  while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (in[i] != '\t' && in[i] != '\n' && in[i] != '\r') out.push_back(in[i]);
  return out;
}

// Both ":" and "|" count here; kPath rewrites "|" to ":" when the letter is the first segment of a
// file path.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Percent-encoded dots count as dots in either case, so "%2E" acts like ".".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Walks the preprocessed input one byte at a time, and run() advances p_ after every step. A state
// that hands the current byte to another state steps p_ back so that state re-reads it. A state
// that consumes a peeked byte steps p_ forward.
class Parser {
 public:
  explicit Parser(std::string input) : in_(std::move(input)) {}

  // The step at p_ == size() sees kEof, and a state that steps back gets another end-of-input call
  // in its new state. Segments are joined only at the end: {"a","b"} gives "/a/b", and no segments
  // give an empty path.
  shell::Result<Url> run() {
    for (;;) {
      int c = at(p_);
      if (auto failed = step(c)) return shell::fail(*failed);
      if (p_ >= size()) break;
      ++p_;
    }
    if (!url_.opaque_path) {
      url_.path.clear();
      for (const auto& segment : segments_) url_.path += "/" + segment;
    }
    return std::move(url_);
  }

 private:
  long size() const { return static_cast<long>(in_.size()); }
  int at(long i) const { return i >= 0 && i < size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  // Peeks at the byte after the current one without consuming it.
  bool remaining_starts_with(char c) const { return at(p_ + 1) == c; }
  bool special() const { return is_special_scheme(url_.scheme); }
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  void shorten_path() {
    if (url_.scheme == "file" && segments_.size() == 1 && segments_[0].size() == 2 &&
        is_alpha(static_cast<unsigned char>(segments_[0][0])) && segments_[0][1] == ':')
      return;
    if (!segments_.empty()) segments_.pop_back();
  }

  // One run of the state machine on `c`; a failure text, or none to go on.
  std::optional<std::string> step(int c) {
    switch (state_) {
      case State::kSchemeStart:
        // With no base URL there is nothing relative to fall back on, so an input such as "//host"
        // fails here.
        if (!is_alpha(c)) return "url: no scheme";
        buffer_ += lower(c);
        state_ = State::kScheme;
        return std::nullopt;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += lower(c);
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          // A moved-from string is in an unspecified state, so it is cleared before it is reused.
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::kFile;
          } else if (special()) {
            state_ = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::kPathOrAuthority;
            ++p_;
          } else {
            url_.opaque_path = true;
            state_ = State::kOpaquePath;
          }
        } else {
          return "url: no scheme";
        }
        return std::nullopt;

      case State::kSpecialAuthoritySlashes:
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        // Consumes "//" when both follow the scheme. Otherwise the next state re-reads this byte,
        // so "http:/h" and "http:h" still give host h.
        if (c == '/' && remaining_starts_with('/'))
          ++p_;
        else
          --p_;
        return std::nullopt;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::kAuthority;
          --p_;
        }
        return std::nullopt;

      case State::kPathOrAuthority:
        if (c == '/') {
          state_ = State::kAuthority;
        } else {
          state_ = State::kPath;
          --p_;
        }
        return std::nullopt;

      case State::kAuthority:
        if (c == '@') {
          // A later "@" puts the earlier one back as "%40", and the first ":" over all of them
          // splits username from password. For example, "a:b@c@h" gives username "a", and the
          // password takes "b", then "%40c".
          if (at_sign_seen_) buffer_ = "%40" + buffer_;
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                                  std::string_view(&b, 1), EncodeSet::kUserinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return "url: credentials without a host";
          p_ -= static_cast<long>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::kHost;
        } else {
          buffer_ += static_cast<char>(c);
        }
        return std::nullopt;

      case State::kHost:
        // A ":" between "[" and "]" belongs to an IPv6 literal, not to the port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return "url: port without a host";
          if (auto failed = take_host()) return failed;
          state_ = State::kPort;
        } else if (ends_authority(c)) {
          --p_;
          // Special schemes need a non-empty host; a non-special one hands even an empty buffer to
          // take_host.
          if (special() && buffer_.empty()) return "url: empty host";
          if (auto failed = take_host()) return failed;
          state_ = State::kPathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(c);
        }
        return std::nullopt;

      case State::kPort:
        if (is_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              // The check runs after each digit, so no length of digits can overflow. "65536"
              // fails at its last digit, while "00080" still reads 80.
              port = port * 10 + (d - '0');
              if (port > 65535) return "url: port out of range";
            }
            if (default_port(url_.scheme) != port) url_.port = static_cast<std::uint16_t>(port);
            buffer_.clear();
          }
          state_ = State::kPathStart;
          --p_;
        } else {
          return "url: invalid port";
        }
        return std::nullopt;

      case State::kFile:
        // A file URL starts with an empty host; only take_host in kFileHost replaces it.
        url_.host = "";
        if (c == '/' || c == '\\') {
          state_ = State::kFileSlash;
        } else {
          state_ = State::kPath;
          --p_;
        }
        return std::nullopt;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::kFileHost;
        } else {
          state_ = State::kPath;
          --p_;
        }
        return std::nullopt;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_windows_drive_letter(buffer_)) {
            state_ = State::kPath;  // the drive letter stays in the buffer as the first segment
          } else if (buffer_.empty()) {
            url_.host = "";
            state_ = State::kPathStart;
          } else {
            if (auto failed = take_host()) return failed;
            // "localhost" is stored as the empty host.
            if (url_.host == "localhost") url_.host = "";
            state_ = State::kPathStart;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return std::nullopt;

      case State::kPathStart:
        if (special()) {
          state_ = State::kPath;
          // For special schemes, a leading "/" or "\" is consumed here; any other byte is re-read
          // by kPath.
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query = "";
          state_ = State::kQuery;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::kFragment;
        } else if (c != kEof) {
          state_ = State::kPath;
          if (c != '/') --p_;
        }
        return std::nullopt;

      case State::kPath: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (slash || c == kEof || c == '?' || c == '#') {
          // ".." drops the last segment. At the end of the path, an empty segment keeps a trailing
          // slash: "/a/b/.." gives "/a/", while "/a/./b" gives "/a/b".
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) segments_.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) segments_.emplace_back();
          } else {
            if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            segments_.push_back(buffer_);
          }
          buffer_.clear();
          if (c == '?') {
            url_.query = "";
            state_ = State::kQuery;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::kFragment;
          }
        } else {
          char b = static_cast<char>(c);
          // Bytes are added to the segment encoded one at a time, and the dot checks above test
          // this encoded buffer.
          percent_encode_append(buffer_, std::string_view(&b, 1), EncodeSet::kPath);
        }
        return std::nullopt;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url_.query = "";
          state_ = State::kQuery;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::kFragment;
        } else if (c == ' ' && (at(p_ + 1) == '?' || at(p_ + 1) == '#')) {
          url_.path += "%20";
        } else if (c != kEof) {
          char b = static_cast<char>(c);
          percent_encode_append(url_.path, std::string_view(&b, 1), EncodeSet::kC0Control);
        }
        return std::nullopt;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          // The whole query is gathered first and encoded at "#" or at end of input, with the
          // special-query set for special schemes.
          percent_encode_append(*url_.query, buffer_,
                                special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = "";
            state_ = State::kFragment;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return std::nullopt;

      case State::kFragment:
        if (c != kEof) {
          char b = static_cast<char>(c);
          percent_encode_append(*url_.fragment, std::string_view(&b, 1), EncodeSet::kFragment);
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::string> take_host() {
    // parse_host is told whether the scheme is non-special, and its failure text is passed up
    // unchanged.
    auto host = parse_host(buffer_, !special());
    if (!host) return host.error();
    url_.host = std::move(host).value();
    buffer_.clear();
    return std::nullopt;
  }

  std::string in_;
  // Signed, because states step it back by one byte, and kAuthority by a whole buffer plus one.
  long p_ = 0;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  // Authority-state flags: an "@" has been seen, the host is inside an IPv6 literal, and a ":" has
  // already split user from password across every "@".
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  // Segments of a non-opaque path; run() joins them into url_.path when the input ends.
  std::vector<std::string> segments_;
  Url url_;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

shell::Result<Url> parse_absolute_url(std::string_view input) {
  // Preprocessing runs once before the state machine, so no state ever sees a tab or a newline.
  return Parser(preprocess(input)).run();
}

}  // namespace quillbox::url
