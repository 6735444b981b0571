// Follows the desktop's light or dark preference, so that the page's
// prefers-color-scheme media query sees it. Main thread.
#pragma once

namespace shell::gtk {

// Reads the desktop's colour-scheme setting (GNOME's org.gnome.desktop.interface
// color-scheme, when installed) and keeps GTK's prefer-dark setting in step with it.
void follow_desktop_color_scheme();

// Whether GTK currently prefers the dark variant (setting or a ":dark" GTK_THEME).
bool prefers_dark();

}  // namespace shell::gtk
