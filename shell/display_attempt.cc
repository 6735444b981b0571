/*
 * Builds the text of what was tried: GDK_BACKEND when it is set, then the Wayland and X11 display
 * variables for the backends it permits.
 */
#include "shell/display_attempt.h"

namespace shell {
namespace {

// An unset, empty or "*" GDK_BACKEND permits every backend. Otherwise its comma-separated entries
// are compared exactly, so "x11,wayland" permits both, but "x11, wayland" does not permit Wayland.
bool allows(const std::string& backends, const std::string& backend) {
  if (backends.empty() || backends == "*") return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = backends.find(',', start);
    std::string one = backends.substr(start, comma == std::string::npos ? comma : comma - start);
    if (one == backend || one == "*") return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

std::string variable(const char* name, const char* value) {
  return value && *value ? std::string(name) + "=" + value : std::string(name) + " unset";
}

}  // namespace

std::string display_attempt(const char* gdk_backend, const char* wayland_display,
                            const char* display) {
  std::string backends = gdk_backend ? gdk_backend : "";
  std::string tried = backends.empty() ? "" : "GDK_BACKEND=" + backends;
  auto add = [&tried](const std::string& part) { tried += (tried.empty() ? "" : ", ") + part; };
  // A WAYLAND_DISPLAY that nobody set is only worth naming when Wayland is all that is allowed.
  bool wayland = allows(backends, "wayland");
  bool x11 = allows(backends, "x11");
  if (wayland && ((wayland_display && *wayland_display) || !x11))
    add(variable("WAYLAND_DISPLAY", wayland_display));
  if (x11) add(variable("DISPLAY", display));
  // Reached for a list such as "broadway" that permits neither backend.
  if (!wayland && !x11) add("no backend it names is built in");
  return tried;
}

}  // namespace shell
