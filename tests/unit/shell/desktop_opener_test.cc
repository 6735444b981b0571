#include "shell/gtk/desktop_opener.h"

#include <gtest/gtest.h>

namespace {

// The opener is handed addresses from the network: only http and https with a host open.
TEST(DesktopOpener, OpensOnlyHttpAndHttpsAddresses) {
  struct Case {
    const char* url;
    bool openable;
  };
  const Case cases[] = {
      {"https://idmsa.apple.com/appleauth/auth?x=1", true},
      {"http://127.0.0.1:8080/sign-in", true},
      {"HTTPS://example.com/", true},
      {"file:///etc/passwd", false},
      {"cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=x", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"/relative/path", false},
      {"", false},
      {"ftp://example.com/file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    shell::Status s = shell::gtk::check_openable(c.url);
    EXPECT_EQ(s.ok(), c.openable) << s.error();
    if (!c.openable) {
      EXPECT_NE(s.error().find("cannot open"), std::string::npos);
    }
  }
}

}  // namespace
