#include "shell/gtk/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include "shell/tray_images.h"

namespace shell::gtk {
namespace {

// The library's XEmbed fallback, a GtkStatusIcon, gets no tooltip of its own: the item's
// title, which StatusNotifier hosts show on hover, is set on it here.
struct TitledIndicator {
  AppIndicator parent;
};
struct TitledIndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TitledIndicator, titled_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* fallback_with_tooltip(AppIndicator* indicator) {
  GtkStatusIcon* icon = APP_INDICATOR_CLASS(titled_indicator_parent_class)->fallback(indicator);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the fallback is a GtkStatusIcon, deprecated as a whole
      if (icon != nullptr)
          gtk_status_icon_set_tooltip_text(icon, app_indicator_get_title(indicator));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return icon;
}

void titled_indicator_class_init(TitledIndicatorClass* klass) {
  APP_INDICATOR_CLASS(klass)->fallback = fallback_with_tooltip;
}

void titled_indicator_init(TitledIndicator*) {}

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
      APP_INDICATOR(g_object_new(titled_indicator_get_type(), "id", id.c_str(), "category",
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
