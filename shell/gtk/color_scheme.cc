/*
 * Mirrors GNOME's color-scheme key onto GTK's prefer-dark setting, both at once and on each
 * change, and reports the resulting preference.
 */
#include "shell/gtk/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace shell::gtk {
namespace {

void apply(GSettings* settings) {
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               std::strcmp(scheme, "prefer-dark") == 0, nullptr);
  g_free(scheme);
}

}  // namespace

void follow_desktop_color_scheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return;
  // The schema and key are checked first, because g_settings_new aborts the process for a schema
  // that is not installed, and reading a missing key aborts as well.
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return;
  bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return;
  // Created once and never released, so the change handler stays connected for the life of the
  // process.
  static GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  apply(settings);
  g_signal_connect(settings, "changed::color-scheme",
                   G_CALLBACK(+[](GSettings* s, const gchar*, gpointer) { apply(s); }), nullptr);
}

bool prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (dark) return true;
  const char* theme = g_getenv("GTK_THEME");
  // For example, GTK_THEME=Adwaita:dark counts as dark even when the setting is off.
  return theme != nullptr && g_str_has_suffix(theme, ":dark");
}

}  // namespace shell::gtk
