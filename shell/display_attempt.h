// What a failed opening of the display tried, for the start-up report: the displays that the
// environment names, for the backends that GDK_BACKEND allows. Pure logic.
#pragma once

#include <string>

namespace shell {

// For example "DISPLAY=:77", "GDK_BACKEND=x11, DISPLAY unset" or
// "WAYLAND_DISPLAY=wayland-9, DISPLAY=garbage". Each argument may be null (unset).
std::string display_attempt(const char* gdk_backend, const char* wayland_display,
                            const char* display);

}  // namespace shell
