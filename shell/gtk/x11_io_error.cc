/*
 * Routes Xlib's fatal connection-loss callback to one process-wide handler.
 */
#include "shell/gtk/x11_io_error.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

void (*lost_handler)() = nullptr;

int connection_lost(Display*) {
  lost_handler();
  return 0;
}

}  // namespace

bool on_x11_connection_lost(GdkDisplay* display, void (*lost)()) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  lost_handler = lost;
  // Replaces any earlier Xlib I/O error handler; a later call also replaces lost_handler.
  XSetIOErrorHandler(connection_lost);
  return true;
}

}  // namespace shell::gtk
