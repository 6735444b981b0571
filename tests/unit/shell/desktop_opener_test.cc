#include "shell/gtk/desktop_opener.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The opener is handed addresses from the network: only http and https with a host that the
// URL Standard's host parser takes open, read as written (a sign-in service may send any valid
// percent sequence, or a literal "%", in the path and query).
TEST(DesktopOpener, OpensOnlyHttpAndHttpsAddresses) {
  using namespace std::string_literals;
  struct Case {
    std::string url;
    bool openable;
  };
  const Case cases[] = {
      {"https://idmsa.apple.com/appleauth/auth?x=1", true},
      {"http://127.0.0.1:8080/sign-in", true},
      {"HTTPS://example.com/", true},
      {"https://host/a?x=%FF", true},
      {"https://host/a?x=%00&y=1", true},
      {"https://host/100%zz?q=%zz#%zz", true},
      {"https://host/%e3%81%82/タスク", true},
      {"https://user:pa%ss@host:443/", true},
      {"https://[::1]:8080/", true},
      {"https://h%41st/", true},
      {"https://host:/", true},
      {"https://host", true},
      {"https://例え.jp/パス?クエリ=値#断片", true},
      {"https://xn--r8jz45g.jp/", true},
      {"https://EXAMPLE.com./", true},
      {"https://user:secret@例え.jp:8443/", true},
      {"https://[::1]:8443/", true},
      {"https://[2001:db8::1]/", true},
      {"https://127.0.0.1:65535/", true},
      {"https://host/?q=" + std::string(8000, 'x'), true},
      {"https://host/%FF%00%zz?%FF%00%zz", true},
      {"file:///etc/passwd", false},
      {"cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=x", false},
      {"javascript:alert(1)", false},
      {"JavaScript://host/%0Aalert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/file", false},
      {"httpx://host/", false},
      {"/relative/path", false},
      {"", false},
      {"https://", false},
      {"https:///path", false},
      {"https://user@/x", false},
      {"https://:443/", false},
      {"https:host/", false},
      {"https:\\\\host/", false},
      {"https://host:99999/", false},
      {"https://host:8a/", false},
      {"https://[::1/", false},
      {"https://[]/", false},
      {"https://a<b/", false},
      // Hosts that the URL Standard's host parser refuses.
      {"https://[:]/", false},
      {"https://[1::2::3]/", false},
      {"https://[1.2.3.4]/", false},
      {"https://[::1]x/", false},
      {"https://%zz/", false},
      {"https://a%3Cb/", false},
      {"https://a%20b/", false},
      {"https://1.2.3.256/", false},
      {"https://999999999999/", false},
      {"https://xn--a.com/", false},
      {"https://a\u00A0b/", false},
      {"https://a\u2028b/", false},
      {"https://a\u202Eb.com/", false},
      {"https://a%E2%80%AEb.com/", false},
      {"https://%FF/", false},
      {"https://host/a\nb", false},
      {"https://host/a\tb", false},
      {"https://host/\x01", false},
      {"https://host/\x7f", false},
      {"https://host/\u0085", false},
      {"https://host/a\0b"s, false},
      {" https://host/", false},
      {"https://host/a b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    shell::Status s = shell::gtk::check_openable(c.url);
    EXPECT_EQ(s.ok(), c.openable) << s.error();
    if (!c.openable) {
      EXPECT_EQ(s.error().rfind("cannot open ", 0), 0u) << s.error();
    }
  }
}

}  // namespace
