/*
 * Publishes a badge count for the launcher entry over a session-bus connection. The constructor
 * takes a reference on the connection and exports an object whose Query method answers the current
 * properties. set() stores the count and emits an Update signal, and hide_for_exit() clears a
 * shown count and flushes before the process ends. properties() builds both the Query answer and
 * the signal body from count_, so the two always agree. With a null connection nothing is exported
 * and every set() fails.
 */
#include "shell/gtk/launcher_badge.h"

namespace shell::gtk {
namespace {

constexpr char kPath[] = "/com/canonical/unity/launcherentry/quillbox";
constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
constexpr char kIntrospection[] =
    "<node><interface name='com.canonical.Unity.LauncherEntry'>"
    "<signal name='Update'><arg type='s' name='app_uri'/>"
    "<arg type='a{sv}' name='properties'/></signal>"
    "<method name='Query'><arg type='a{sv}' name='properties' direction='out'/></method>"
    "</interface></node>";

}  // namespace

LauncherBadge::LauncherBadge(GDBusConnection* connection, std::string desktop_id)
    : connection_(connection), uri_("application://" + desktop_id) {
  if (connection_ == nullptr) return;
  g_object_ref(connection_);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Static, so the table outlives the constructor while the registration still points to it. Any
  // method other than Query gets an UnknownMethod error.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
         GDBusMethodInvocation* invocation, gpointer data) {
        if (g_strcmp0(method, "Query") != 0) {
          g_dbus_method_invocation_return_dbus_error(
              invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
          return;
        }
        auto* self = static_cast<LauncherBadge*>(data);
        // properties() returns a floating value, and the "@a{sv}" in g_variant_new takes ownership
        // of it.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@a{sv})", self->properties()));
      },
      nullptr,
      nullptr,
      {}};
  // Without the object docks still get the signals; the badge is not worth failing for.
  registration_ = g_dbus_connection_register_object(connection_, kPath, node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

LauncherBadge::~LauncherBadge() {
  if (connection_ == nullptr) return;
  // registration_ stays 0 when the export failed, and then there is nothing to withdraw.
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

GVariant* LauncherBadge::properties() const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // With no count the badge reports count 0 with count-visible false: set(5) gives 5 and true,
  // set(std::nullopt) gives 0 and false.
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count_.value_or(0)));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count_.has_value()));
  return g_variant_builder_end(&props);
}

Status LauncherBadge::set(std::optional<std::int64_t> count) {
  if (connection_ == nullptr) return fail("launcher badge: no session bus connection");
  count_ = count;
  GError* error = nullptr;
  gboolean sent =
      g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "Update",
                                    g_variant_new("(s@a{sv})", uri_.c_str(), properties()), &error);
  if (!sent) {
    // GDBus sets error whenever the emit returns false.
    std::string message = std::string("launcher badge: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  return Status::success();
}

void LauncherBadge::hide_for_exit() {
  // With no badge shown there is nothing to hide.
  if (connection_ == nullptr || !count_) return;
  (void)set(std::nullopt);
  // Blocks until the queued signal is written, since end_process follows without running the loop
  // again.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

}  // namespace shell::gtk
