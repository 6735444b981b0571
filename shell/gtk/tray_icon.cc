#include "shell/gtk/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell::gtk {

struct TrayIcon::Impl {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string image_path;
  Activated on_activate;
  std::vector<std::unique_ptr<std::string>> ids;  // handed to the entries' signal handlers
};

Result<std::string> tray_image_directory() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : g_get_user_runtime_dir();
  std::string dir = base + "/quillbox-tray";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("tray icon: cannot create " + dir + ": " + std::strerror(errno));
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return fail("tray icon: " + dir + " is not a directory of this user");
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
    return fail("tray icon: cannot make " + dir + " private: " + std::strerror(errno));
  return dir;
}

namespace {

Result<std::string> write_icon_png(const Icon& icon, const std::string& dir) {
  if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return fail("tray icon: the image is not " + std::to_string(icon.width) + "x" +
                std::to_string(icon.height) + " RGBA");
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, icon.width * 4, nullptr, nullptr);
  std::string path = dir + "/quillbox-" + std::to_string(getpid()) + ".png";
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = "tray icon: cannot write " + path + ": " + error->message;
    g_error_free(error);
    return fail(message);
  }
  return path;
}

}  // namespace

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const TrayIconSpec& spec,
                                                   Activated on_activate) {
  auto dir = tray_image_directory();
  if (!dir) return fail(dir.error());
  auto path = write_icon_png(spec.icon, dir.value());
  if (!path) return fail(path.error());

  std::unique_ptr<TrayIcon> tray(new TrayIcon());
  tray->impl_ = std::make_unique<Impl>();
  Impl& impl = *tray->impl_;
  impl.image_path = path.value();
  impl.on_activate = std::move(on_activate);

  // appindicator names icons without their extension, looked up in the theme path.
  std::string icon_name = impl.image_path.substr(impl.image_path.rfind('/') + 1);
  icon_name.resize(icon_name.size() - 4);
  impl.indicator =
      app_indicator_new_with_path(("quillbox-" + spec.id).c_str(), icon_name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.value().c_str());
  if (impl.indicator == nullptr) {
    unlink(impl.image_path.c_str());
    return fail("tray icon: the status notifier item could not be created");
  }
  // The item has no tooltip setter; its title is what hosts show on hover.
  app_indicator_set_title(impl.indicator, spec.tooltip.c_str());
  if (spec.title) app_indicator_set_label(impl.indicator, spec.title->c_str(), nullptr);

  impl.menu = gtk_menu_new();
  g_object_ref_sink(impl.menu);
  for (const MenuItem& item : spec.menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    impl.ids.push_back(std::make_unique<std::string>(item.id));
    g_object_set_data(G_OBJECT(entry), "quillbox-impl", &impl);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer id) {
                       auto* impl =
                           static_cast<Impl*>(g_object_get_data(G_OBJECT(entry), "quillbox-impl"));
                       if (impl && impl->on_activate)
                         impl->on_activate(*static_cast<std::string*>(id));
                     }),
                     impl.ids.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(impl.menu), entry);
    gtk_widget_show(entry);
  }
  // A status notifier item opens its menu on a left click (the host asks for the menu).
  app_indicator_set_menu(impl.indicator, GTK_MENU(impl.menu));
  app_indicator_set_status(impl.indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

TrayIcon::~TrayIcon() {
  if (!impl_) return;
  if (impl_->indicator) {
    app_indicator_set_status(impl_->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(impl_->indicator);
  }
  if (impl_->menu) g_object_unref(impl_->menu);
  if (!impl_->image_path.empty()) unlink(impl_->image_path.c_str());
}

}  // namespace shell::gtk
