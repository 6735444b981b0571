// Xlib's handler for a lost connection to the X server, kept apart: Xlib's headers define
// macros (Status, Bool) that clash with the shell's names.
#pragma once

#include <gdk/gdk.h>

namespace shell::gtk {

// When `display` is an X11 one: `lost` runs when its connection breaks, and must not return
// (Xlib would end the process then); true. False for any other display.
bool on_x11_connection_lost(GdkDisplay* display, void (*lost)());

}  // namespace shell::gtk
