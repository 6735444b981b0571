/*
 * Tests three launch-argument helpers: picking deep links of known schemes out of the argument
 * list, choosing the startup identity for X11 or Wayland, and reading the time after the last
 * "_TIME" in a startup id.
 */
#include "shell/launch_args.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;
const Texts kSchemes = {"cloudkit-icloud.com.kelm.quillbox"};

TEST(LaunchArgs, DeepLinksAreTheArgumentsOfOurSchemes) {
  struct Case {
    const char* label;
    Texts args;
    Texts links;
  };
  const std::string link = "cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=T";
  // An argument counts as a link only when its scheme equals a known one, regardless of case, and
  // is followed by "://". Links are returned as written and in argument order, so a longer or
  // shorter scheme, or a bare scheme name, gives nothing.
  const Case cases[] = {
      {"none", {}, {}},
      {"options and files", {"--gapplication-service", "notes.txt", "-x"}, {}},
      {"our link among options", {"--gapplication-service", link, "--"}, {link}},
      {"scheme in capitals, kept as written",
       {"CloudKit-iCloud.com.kelm.quillbox://callback"},
       {"CloudKit-iCloud.com.kelm.quillbox://callback"}},
      {"other schemes", {"https://example.com", "cloudkit-icloud.com.kelm.quillboxx://c"}, {}},
      {"scheme only as a suffix or prefix",
       {"xcloudkit-icloud.com.kelm.quillbox://c", "cloudkit-icloud.com.kelm.quill://c"},
       {}},
      {"no scheme",
       {":cloudkit-icloud.com.kelm.quillbox", "cloudkit-icloud.com.kelm.quillbox"},
       {}},
      {"two links in order", {link + "2", "a", link + "1"}, {link + "2", link + "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shell::deep_link_arguments(c.args, kSchemes), c.links);
  }
  // With no schemes given, no argument is a link.
  EXPECT_EQ(shell::deep_link_arguments({link}, {}), Texts{});
}

TEST(LaunchArgs, TheIdentityFollowsTheDisplay) {
  const shell::StartupIdentity both{"x11-id_TIME5", "wl-token"};
  // On X11 the first field, the startup id, is used; on Wayland the second, the token, is
  // preferred.
  EXPECT_EQ(shell::identity_for_display(both, false), "x11-id_TIME5");
  EXPECT_EQ(shell::identity_for_display(both, true), "wl-token");
  // Launchers on Wayland may hand the token in DESKTOP_STARTUP_ID alone.
  EXPECT_EQ(shell::identity_for_display({"token-as-id", ""}, true), "token-as-id");
  // A Wayland token means nothing to an X server.
  EXPECT_EQ(shell::identity_for_display({"", "wl-token"}, false), "");
}

TEST(LaunchArgs, StartupIdTime) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> time;
  };
  // The digits after the last "_TIME" must form a whole 32-bit unsigned value: 4294967295 fits,
  // while 4294967296 overflows and gives none. So does an empty digit run, a trailing letter or a
  // sign.
  const Case cases[] = {
      {"launcher-123-host-quillbox-0_TIME4242", 4242u},
      {"a_TIME1_TIME77", 77u},
      {"x_TIME4294967295", 4294967295u},
      {"x_TIME4294967296", std::nullopt},
      {"x_TIME99999999999", std::nullopt},
      {"x_TIME", std::nullopt},
      {"x_TIME12a", std::nullopt},
      {"x_TIME-1", std::nullopt},
      {"no-time", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(shell::startup_id_time(c.id), c.time);
  }
}

}  // namespace
