/*
 * Builds the GTK toplevel for a web view and runs its Window operations on the main thread. create
 * sets size, geometry hints, position and icons, then connects close and focus signals that reach
 * the object through heap-held weak pointers and forward to the event sink. Each public operation
 * wraps a lambda in on_main, which runs it at once on the main thread or posts it with a shared
 * reference that keeps the object alive until it runs. The destructor drops the window's extra
 * reference on the main thread too.
 */
#include "shell/gtk/webview_window.h"

#include <gdk/gdkwayland.h>

#include "shell/launch_args.h"

namespace shell::gtk {
namespace {

// Returns null unless the buffer holds exactly width × height RGBA pixels, so a 16 × 16 icon needs
// 1024 bytes; a zero width is refused even though an empty buffer would match it.
GdkPixbuf* pixbuf_from_icon(const Icon& icon) {
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.width == 0)
    return nullptr;
  // The pixbuf keeps its own reference to the bytes, so this one can go at once; rows are tightly
  // packed, width × 4 bytes apart.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

GdkPixbuf* pixbuf_from_png(const IconFile& file) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  // Close runs even when the write failed, and the pixbuf is used only when both steps succeeded.
  bool read = gdk_pixbuf_loader_write(loader, file.png, file.bytes, nullptr);
  read = gdk_pixbuf_loader_close(loader, nullptr) && read;
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out; this extra reference keeps it alive past the loader's
  // unref below.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// Every drawn size, so that the desktop scales none of them down: a 16 px taskbar icon from
// the 32 px one is a blur. The default icon comes first.
void set_icons(GtkWindow* window, const Icon& icon, const std::vector<IconFile>& sizes) {
  GList* list = nullptr;
  // A default icon of the wrong size or a PNG that fails to load is skipped; when nothing loads,
  // the window's icons are left as they were.
  if (GdkPixbuf* pixbuf = pixbuf_from_icon(icon)) list = g_list_append(list, pixbuf);
  for (const IconFile& file : sizes)
    if (GdkPixbuf* pixbuf = pixbuf_from_png(file)) list = g_list_append(list, pixbuf);
  if (list) gtk_window_set_icon_list(window, list);
  // GTK takes its own references for the icon list, so this releases only the ones made here.
  g_list_free_full(list, g_object_unref);
}

// Brings the window to the front with the startup identity of the launch that asked for it,
// so that desktops with focus-stealing prevention let it come forward.
void present(GtkWindow* window, const std::string& startup_id) {
  if (startup_id.empty()) {
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GTK activates the surface with the display's token on the next presentation.
    gdk_wayland_display_set_startup_notification_id(display, startup_id.c_str());
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    return;
  }
  // X11: the window's _NET_STARTUP_ID and user time, then the request with that time.
  gtk_window_set_startup_id(window, startup_id.c_str());
  // A startup id such as "launcher-42_TIME1234" presents with time 1234; one without a parsable
  // time falls back to the current time.
  gtk_window_present_with_time(window, startup_id_time(startup_id).value_or(GDK_CURRENT_TIME));
}

}  // namespace

std::shared_ptr<WebviewWindow> WebviewWindow::create(const WindowConfig& config,
                                                     WebKitWebView* webview, const Icon& icon,
                                                     const std::vector<IconFile>& sizes,
                                                     GtkApplication* app,
                                                     GtkMainThread& main_thread, BadgeSender badge,
                                                     EventSink events) {
  // The constructor is private, so every WebviewWindow is held by a shared_ptr, which
  // shared_from_this in on_main depends on.
  std::shared_ptr<WebviewWindow> self(new WebviewWindow(config.label, main_thread));
  self->badge_ = std::move(badge);
  self->events_ = std::move(events);
  self->webview_ = webview;
  GtkWidget* window = gtk_application_window_new(app);
  self->window_ = GTK_WINDOW(window);
  g_object_ref(window);  // kept until the WebviewWindow goes, even after GTK destroys it
  gtk_window_set_title(self->window_, config.title.c_str());
  gtk_window_set_default_size(self->window_, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // Hints are set only when some bound is given. With just min_width 300, min_height becomes 0; an
  // unset maximum becomes G_MAXINT, so only the given axis is limited.
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_width || config.min_height) {
      geometry.min_width = static_cast<int>(config.min_width.value_or(0));
      geometry.min_height = static_cast<int>(config.min_height.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT));
      geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(self->window_, nullptr, &geometry,
                                  static_cast<GdkWindowHints>(hints));
  }
  // A position is applied only when both coordinates are present.
  if (config.x && config.y)
    gtk_window_move(self->window_, static_cast<int>(*config.x), static_cast<int>(*config.y));
  set_icons(self->window_, icon, sizes);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

  // Signals reach the object through a weak pointer; the window may outlive it while closing.
  auto* weak = new std::weak_ptr<WebviewWindow>(self);
  // The destroy notifier deletes the heap-held weak pointer when the handler is disconnected,
  // which also happens when the window is finalized.
  g_signal_connect_data(
      window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<WebviewWindow>*>(data)->lock();
        if (!self) return FALSE;
        // The sink runs synchronously and may set prevent through the pointer; returning TRUE
        // stops GTK from destroying the window.
        bool prevent = false;
        WindowEvent event{WindowEventKind::kCloseRequested};
        event.prevent_close = &prevent;
        if (self->events_) self->events_(*self, event);
        return prevent ? TRUE : FALSE;
      }),
      weak,
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WebviewWindow>*>(data); },
      G_CONNECT_DEFAULT);
  auto* weak_focus = new std::weak_ptr<WebviewWindow>(self);
  g_signal_connect_data(
      window, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
        auto self = static_cast<std::weak_ptr<WebviewWindow>*>(data)->lock();
        if (!self || !self->events_) return;
        bool active = gtk_window_is_active(GTK_WINDOW(object));
        WindowEvent event{active ? WindowEventKind::kFocused : WindowEventKind::kUnfocused};
        event.focused = active;
        self->events_(*self, event);
      }),
      weak_focus,
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WebviewWindow>*>(data); },
      G_CONNECT_DEFAULT);
  // Only the web view is shown here; the window itself stays hidden until show().
  gtk_widget_show(GTK_WIDGET(webview));
  return self;
}

WebviewWindow::~WebviewWindow() {
  if (window_ == nullptr) return;
  // The last holder can be a task on a worker thread; GTK objects go on the main thread.
  GtkWindow* window = window_;
  main_thread_.run_or_post([window] { g_object_unref(window); });
}

// Off the main thread the Status of op is discarded: the caller gets success once the task is
// queued, or a failure when the loop has ended. The copied shared pointer keeps the window alive
// until the task runs.
Status WebviewWindow::on_main(std::function<Status(WebviewWindow&)> op) {
  if (main_thread_.is_current()) return op(*this);
  auto self = shared_from_this();
  if (!main_thread_.post([self, op = std::move(op)] { (void)op(*self); }))
    return fail("window " + label_ + ": the event loop takes no more requests");
  return Status::success();
}

Status WebviewWindow::unminimize() {
  return on_main([](WebviewWindow& w) -> Status {
    // An unrealized window has never been mapped, so there is nothing to deiconify and the call
    // succeeds.
    if (!gtk_widget_get_realized(GTK_WIDGET(w.window_))) return Status::success();
    gtk_window_deiconify(w.window_);
    return Status::success();
  });
}

Status WebviewWindow::show() {
  return on_main([](WebviewWindow& w) -> Status {
    gtk_widget_show(GTK_WIDGET(w.window_));
    return Status::success();
  });
}

Status WebviewWindow::hide() {
  return on_main([](WebviewWindow& w) -> Status {
    gtk_widget_hide(GTK_WIDGET(w.window_));
    return Status::success();
  });
}

Status WebviewWindow::set_focus() {
  return on_main([](WebviewWindow& w) -> Status {
    if (!gtk_widget_get_visible(GTK_WIDGET(w.window_)))
      return fail("window " + w.label_ + " is hidden: cannot focus it");
    // With no startup-id source set, present gets an empty identity and uses the current time.
    present(w.window_, w.startup_ids_ ? w.startup_ids_() : std::string());
    // Keyboard focus goes to the web view inside the window, not to the window alone.
    gtk_widget_grab_focus(GTK_WIDGET(w.webview_));
    return Status::success();
  });
}

Status WebviewWindow::set_badge_count(std::optional<std::int64_t> count) {
  return on_main([count](WebviewWindow& w) -> Status {
    // Without a badge sender the call fails; otherwise the sender's own status is returned, though
    // only to a caller on the main thread.
    if (!w.badge_) return fail("launcher badge: not available");
    return w.badge_(count);
  });
}

}  // namespace shell::gtk
