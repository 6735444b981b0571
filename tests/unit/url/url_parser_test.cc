/*
 * Table-driven checks of parse_absolute_url: which absolute inputs it accepts and the scheme,
 * host, path, query, fragment and port it yields, how userinfo is split and encoded, and which
 * inputs it refuses. Each case is traced by its input, and every refusal must carry an error
 * beginning with "url: ".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backend/src/url/url.h"

namespace quillbox::url {
namespace {

struct Expected {
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::optional<int> port = std::nullopt;
};

struct ValidCase {
  const char* input;
  Expected want;
};

TEST(UrlParser, ParsesAbsoluteUrls) {
  const ValidCase cases[] = {
      {"cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=abc",
       {"cloudkit-icloud.com.kelm.quillbox", "callback", "", "ckWebAuthToken=abc", {}}},
      // The scheme is lower-cased; a non-special host is kept as written.
      {"CloudKit-ICloud.com.Kelm.Quillbox://Callback?x#frag",
       {"cloudkit-icloud.com.kelm.quillbox", "Callback", "", "x", "frag"}},
      {"foo://h%41st/p", {"foo", "h%41st", "/p", {}, {}}},
      {"foo://", {"foo", "", "", {}, {}}},
      {"foo:/path", {"foo", {}, "/path", {}, {}}},
      {"mailto:someone@example.com", {"mailto", {}, "someone@example.com", {}, {}}},
      {"a+b.c-d://x", {"a+b.c-d", "x", "", {}, {}}},
      {"foo://user:pw@host:99/x", {"foo", "host", "/x", {}, {}, 99}},
      // Outer C0 controls and spaces are trimmed, inner tabs and newlines removed.
      {" \x01http://ex\tam\nple.COM:80/a/../b?q=1#f \n", {"http", "example.com", "/b", "q=1", "f"}},
      {"http://example.com:8080", {"http", "example.com", "/", {}, {}, 8080}},
      {"http:example.com", {"http", "example.com", "/", {}, {}}},
      {"http://%41.com", {"http", "a.com", "/", {}, {}}},
      {"http://a..b", {"http", "a..b", "/", {}, {}}},
      {"https://0x7f.1/", {"https", "127.0.0.1", "/", {}, {}}},
      {"http://1.2.3", {"http", "1.2.0.3", "/", {}, {}}},
      {"http://[::1]/", {"http", "[::1]", "/", {}, {}}},
      {"http://[1:0:0:0:0:0:0:8]", {"http", "[1::8]", "/", {}, {}}},
      {"http://[::ffff:1.2.3.4]", {"http", "[::ffff:102:304]", "/", {}, {}}},
      {"file:///C:/x", {"file", "", "/C:/x", {}, {}}},
      {"file://c|/x", {"file", "", "/c:/x", {}, {}}},
      {"file://localhost/etc", {"file", "", "/etc", {}, {}}},
      // Query and fragment are percent-encoded by their own sets.
      {"foo://host?a b\"<>'", {"foo", "host", "", "a%20b%22%3C%3E'", {}}},
      {"http://a/?'", {"http", "a", "/", "%27", {}}},
      {"foo://callback?x#y?z `", {"foo", "callback", "", "x", "y?z%20%60"}},
      {"foo://callback?\xE3\x81\x82", {"foo", "callback", "", "%E3%81%82", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_absolute_url(c.input);
    // ASSERT returns from the whole test, so the first refused input skips the remaining cases.
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->scheme, c.want.scheme);
    EXPECT_EQ(url->host, c.want.host);
    EXPECT_EQ(url->path, c.want.path);
    EXPECT_EQ(url->query, c.want.query);
    EXPECT_EQ(url->fragment, c.want.fragment);
    // The parsed port is converted to std::optional<int> so it compares against the expected type
    // whatever integer type it has.
    EXPECT_EQ(url->port ? std::optional<int>(*url->port) : std::nullopt, c.want.port);
  }
}

TEST(UrlParser, UserinfoIsSplitAndEncoded) {
  // Userinfo splits at the first colon, so the password keeps "c:d" with its colon encoded, and
  // the space in the username becomes %20.
  auto url = parse_absolute_url("http://a b:c:d@x/");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->username, "a%20b");
  EXPECT_EQ(url->password, "c%3Ad");
}

TEST(UrlParser, RefusesWhatTheStandardRefuses) {
  const char* const cases[] = {
      "",
      "   ",
      "callback?ckWebAuthToken=x",  // no scheme
      "1http://x",
      "ht tp://x",
      "http://",  // special scheme, empty host
      "http:///",
      "https:",
      "http://user@/",  // credentials without a host
      "http://ex ample.com",
      "http://a<b",
      "http://a%2Fb",  // forbidden once decoded
      "http://a%00b",
      "http://%zz",
      "http://%C3%28",  // ill-formed UTF-8 decodes to U+FFFD
      "http://example.com:65536",
      "http://example.com:99999999999999999999",
      "http://example.com:8a",
      "http://:80",
      "foo://:80",
      "foo://a b",  // opaque hosts still refuse forbidden code points
      "foo://a\\b",
      "foo://a^b",
      "foo://a|b",
      "foo://h:99999",
      "http://[::1",
      "http://[1::2::3]",
      "http://[1:2:3:4:5:6:7:8:9]",
      "http://[::1.2.3]",
      "http://[::01.2.3.4]",
      "http://[g::]",
      "foo://[::1",
      "http://1.2.3.256",
      "http://1.2.3.4.5",
      "http://09",  // all digits, so a number, but not octal
      "http://foo.0x",
      "http://0x100000000",
      "file://a b/",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    auto url = parse_absolute_url(input);
    EXPECT_FALSE(url.ok()) << "host: " << url->host.value_or("(none)");
    if (!url.ok()) {
      // rfind from position 0 can only match at the start, so this checks that the error begins
      // with "url: ".
      EXPECT_EQ(url.error().rfind("url: ", 0), 0u) << url.error();
    }
  }
}

}  // namespace
}  // namespace quillbox::url
