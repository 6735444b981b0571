#include "shell/gtk/launcher_badge.h"

namespace shell::gtk {

Status send_launcher_badge(GDBusConnection* connection, const std::string& desktop_id,
                           std::optional<std::int64_t> count) {
  if (connection == nullptr) return fail("launcher badge: no session bus connection");
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  std::string uri = "application://" + desktop_id;
  GError* error = nullptr;
  gboolean sent = g_dbus_connection_emit_signal(
      connection, nullptr, "/com/canonical/unity/launcherentry/quillbox",
      "com.canonical.Unity.LauncherEntry", "Update", g_variant_new("(sa{sv})", uri.c_str(), &props),
      &error);
  if (!sent) {
    std::string message = std::string("launcher badge: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  return Status::success();
}

}  // namespace shell::gtk
