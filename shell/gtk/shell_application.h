// The GtkApplication that the shell runs on. It differs from a plain one in two ways:
// - GLib does not parse the command line: every argument of every launch (for example
//   "--gapplication-service") reaches the first instance's command-line handler unchanged,
//   and none turns the process into something else;
// - a later launch also forwards its XDG_ACTIVATION_TOKEN, as the platform data
//   "activation-token", beside GTK's own "desktop-startup-id".
#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// A new application with `id` and `flags`; the caller owns the reference.
GtkApplication* new_shell_application(const char* id, GApplicationFlags flags);

}  // namespace shell::gtk
