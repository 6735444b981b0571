// The window plugin's queries, answered from the GTK window.
#include "shell/gtk/gtk_app.h"

#include "shell/gtk/color_scheme.h"

namespace shell::gtk {

// Looks up the window by label and answers one query by name; unknown labels and unknown commands
// both become failures.
Result<nlohmann::json> GtkShellApp::window_query(const std::string& label,
                                                 const std::string& command) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail("window " + label + " not found");
  GtkWindow* w = it->second->gtk_window();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  // An unrealized window has no GdkWindow, so its state is empty and the minimized and fullscreen
  // queries answer false.
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  using nlohmann::json;
  // A window without a title answers the empty string.
  if (command == "title") return json(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  if (command == "is_visible")
    return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
  if (command == "is_focused") return json(static_cast<bool>(gtk_window_is_active(w)));
  if (command == "is_minimized") return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_maximized") return json(static_cast<bool>(gtk_window_is_maximized(w)));
  if (command == "is_fullscreen") return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_decorated") return json(static_cast<bool>(gtk_window_get_decorated(w)));
  if (command == "is_resizable") return json(static_cast<bool>(gtk_window_get_resizable(w)));
  if (command == "is_closable") return json(static_cast<bool>(gtk_window_get_deletable(w)));
  // GTK's scale is an integer, sent as a JSON number.
  if (command == "scale_factor") return json(static_cast<double>(scale));
  if (command == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // Sizes and positions are in device pixels: GTK reports logical ones, so an 800 × 600 window
    // at scale 2 answers 1600 × 1200.
    return json{{"width", width * scale}, {"height", height * scale}};
  }
  if (command == "inner_position" || command == "outer_position" || command == "outer_size") {
    // These three need the GdkWindow, which exists only once the window is realized.
    if (!gdk) return fail("window " + label + " is not realized");
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    if (command == "outer_size")
      return json{{"width", frame.width * scale}, {"height", frame.height * scale}};
    int x = frame.x, y = frame.y;
    // inner_position replaces the frame's corner with the origin of the client area, which leaves
    // out the decorations.
    if (command == "inner_position") gdk_window_get_origin(gdk, &x, &y);
    return json{{"x", x * scale}, {"y", y * scale}};
  }
  if (command == "theme") return json(prefers_dark() ? "dark" : "light");
  return fail("Command plugin:window|" + command + " is not served by this shell");
}

}  // namespace shell::gtk
