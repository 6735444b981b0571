/*
 * Checks that shell::display_attempt describes which displays the allowed backends would try. It
 * works from the backend list and the two display variables, each passed raw, and treats nullptr
 * or an empty string as unset.
 */
#include "shell/display_attempt.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayAttempt, NamesWhatTheAllowedBackendsTried) {
  struct Case {
    const char* label;
    const char* backend;
    const char* wayland;
    const char* display;
    const char* tried;
  };
  // With "x11" the Wayland value is left out of the text, and with "broadway" neither display is
  // named, because no listed backend uses them.
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, "DISPLAY unset"},
      {"an X display", nullptr, nullptr, ":77", "DISPLAY=:77"},
      {"both displays", nullptr, "wayland-9", "garbage",
       "WAYLAND_DISPLAY=wayland-9, DISPLAY=garbage"},
      {"empty values are unset", "", "", "", "DISPLAY unset"},
      {"X11 only: Wayland is not tried", "x11", "wayland-9", ":1", "GDK_BACKEND=x11, DISPLAY=:1"},
      {"Wayland only", "wayland", nullptr, ":1", "GDK_BACKEND=wayland, WAYLAND_DISPLAY unset"},
      {"a list", "wayland,x11", "nowhere", nullptr,
       "GDK_BACKEND=wayland,x11, WAYLAND_DISPLAY=nowhere, DISPLAY unset"},
      {"any backend", "*", nullptr, ":2", "GDK_BACKEND=*, DISPLAY=:2"},
      {"no backend of ours", "broadway", ":0", ":0",
       "GDK_BACKEND=broadway, no backend it names is built in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shell::display_attempt(c.backend, c.wayland, c.display), c.tried);
  }
}

}  // namespace
