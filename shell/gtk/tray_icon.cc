#include "shell/gtk/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include "shell/tray_images.h"

namespace shell::gtk {
namespace {

// With no StatusNotifier host, the library falls back to an XEmbed icon (GtkStatusIcon). Its
// own gets no tooltip, and GDK complains about it on every start; this one has the item's
// title as its tooltip and opens the menu on either button.
struct XembedIndicator {
  AppIndicator parent;
};
struct XembedIndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(XembedIndicator, xembed_indicator, APP_INDICATOR_TYPE)

// GtkStatusIcon is deprecated as a whole; the fallback is one all the same.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void popup_menu(GtkStatusIcon*, gpointer indicator) {
  GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
  if (menu != nullptr) gtk_menu_popup_at_pointer(menu, nullptr);
}

GtkStatusIcon* xembed_fallback(AppIndicator* indicator) {
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(),
                                    app_indicator_get_icon_theme_path(indicator));
  // No gtk_status_icon_set_name: a new WM_CLASS on the embedded icon is what makes GDK
  // complain (gdk_window_thaw_toplevel_updates) on every start.
  GtkStatusIcon* icon = gtk_status_icon_new_from_icon_name(app_indicator_get_icon(indicator));
  gtk_status_icon_set_title(icon, app_indicator_get_title(indicator));
  gtk_status_icon_set_tooltip_text(icon, app_indicator_get_title(indicator));
  g_signal_connect(icon, "activate", G_CALLBACK(popup_menu), indicator);
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon* icon, guint, guint, gpointer indicator) {
                     popup_menu(icon, indicator);
                   }),
                   indicator);
  return icon;
}

void xembed_unfallback(AppIndicator*, GtkStatusIcon* icon) {
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void xembed_indicator_class_init(XembedIndicatorClass* klass) {
  APP_INDICATOR_CLASS(klass)->fallback = xembed_fallback;
  APP_INDICATOR_CLASS(klass)->unfallback = xembed_unfallback;
}

void xembed_indicator_init(XembedIndicator*) {}

}  // namespace

struct TrayIcon::Impl {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::vector<std::string> images;
  Activated on_activate;
  std::vector<std::unique_ptr<std::string>> ids;  // handed to the entries' signal handlers
};

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const TrayIconSpec& spec,
                                                   const std::vector<IconFile>& sizes,
                                                   Activated on_activate) {
  auto dir = tray_image_directory();
  if (!dir) return fail(dir.error());
  remove_stale_tray_images(dir.value(), process_running);
  std::string name = tray_image_name(getpid());
  auto images = write_tray_images(dir.value(), name, spec.icon, sizes);
  if (!images) return fail(images.error());

  std::unique_ptr<TrayIcon> tray(new TrayIcon());
  tray->impl_ = std::make_unique<Impl>();
  Impl& impl = *tray->impl_;
  impl.images = std::move(images).value();
  impl.on_activate = std::move(on_activate);

  // The title is there from construction on: the fallback may be made before any setter.
  std::string id = "quillbox-" + spec.id;
  impl.indicator =
      APP_INDICATOR(g_object_new(xembed_indicator_get_type(), "id", id.c_str(), "category",
                                 "ApplicationStatus", "icon-name", name.c_str(), "icon-theme-path",
                                 dir.value().c_str(), "title", spec.tooltip.c_str(), nullptr));
  if (impl.indicator == nullptr) {
    tray->remove_images();
    return fail("tray icon: the status notifier item could not be created");
  }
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

void TrayIcon::remove_images() {
  if (!impl_) return;
  for (const std::string& path : impl_->images) unlink(path.c_str());
  impl_->images.clear();
}

TrayIcon::~TrayIcon() {
  if (!impl_) return;
  remove_images();
  if (impl_->indicator) {
    app_indicator_set_status(impl_->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(impl_->indicator);
  }
  if (impl_->menu) g_object_unref(impl_->menu);
}

}  // namespace shell::gtk
