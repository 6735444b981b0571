// The way out of a running instance. An exit request (the tray's 終了, quit_app, an exit
// signal) quits the loop, and run() then leaves; a lost display leaves at once; a failed setup
// leaves with 101. leave() runs the exit work once and ends the process.
#include "shell/gtk/exit_path.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>

#include "shell/exit_signals.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/x11_io_error.h"

namespace shell::gtk {
namespace {

// Xlib's error handler has no user data; there is one running instance per process.
GtkShellApp* lost_display_app = nullptr;

}  // namespace

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void GtkShellApp::take_exit_signals() {
  // From here the loop takes them over from the early handlers: there is exit work to do now.
  for (int signum : kExitSignals) {
    g_unix_signal_add(
        signum,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkShellApp*>(data);
          if (!self->request_exit(0)) self->leave(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

void GtkShellApp::watch_display() {
  lost_display_app = this;
  GdkDisplay* display = gdk_display_get_default();
  // In place of GDK's handler, which ends the process with 1 before any exit work.
  if (on_x11_connection_lost(display, [] { lost_display_app->leave(0, false); })) return;
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GDK ends the process with 1 when it reads from a compositor that went away. Ahead of
    // its event source, the hang-up is taken here first.
    int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    g_unix_fd_add_full(
        G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          static_cast<GtkShellApp*>(data)->leave(0, false);
        },
        this, nullptr);
  }
}

Status GtkShellApp::request_exit(int code) {
  // Later requests find the exit on its way: the exit work must not run twice.
  if (exit_requested_.exchange(true)) return Status::success();
  bool posted = main_thread_.post([this, code] {
    RunEvent requested{RunEventKind::kExitRequested};
    requested.exit_code = code;
    run_event(requested);  // an exit request is never prevented
    main_thread_.close();
    exit_code_ = code;
    run_event(RunEvent{RunEventKind::kExit});
    g_application_quit(G_APPLICATION(gapp_));  // run() goes on to leave()
  });
  if (!posted) return fail("exit request: the event loop takes no more requests");
  return Status::success();
}

void GtkShellApp::exit_now(int code) { leave(code); }

void GtkShellApp::fail_setup(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  leave(101);
}

void GtkShellApp::leave(int code, bool display_alive) {
  // A way out met during the exit work (the display lost while the windows go) ends at once.
  if (left_) end_process(code);
  left_ = true;
  main_thread_.close();
  // What needs no display first.
  for (auto& tray : trays_) tray->remove_images();
  if (badge_) badge_->hide_for_exit();
  if (display_alive) {
    trays_.clear();
    for (auto& [label, window] : windows_)
      if (window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  }
  end_process(code);
}

}  // namespace shell::gtk
