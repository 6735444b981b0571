/*
 * Defines a GtkApplication subclass that changes two class hooks: GLib's local command-line
 * handling is turned off, and a launch that forwards to the running instance adds its activation
 * token to the platform data. new_shell_application is the only way to build one.
 */
#include "shell/gtk/shell_application.h"

namespace shell::gtk {
namespace {

struct ShellApplication {
  GtkApplication parent;
};
struct ShellApplicationClass {
  GtkApplicationClass parent_class;
};

G_DEFINE_TYPE(ShellApplication, shell_application, GTK_TYPE_APPLICATION)

// Not handled here: g_application_run then registers and hands the arguments, as they are,
// to the command line of the first instance.
gboolean keep_command_line(GApplication*, gchar***, int*) { return FALSE; }

void add_platform_data(GApplication* app, GVariantBuilder* builder) {
  // The parent runs first, so GTK's own entries stay in the builder.
  G_APPLICATION_CLASS(shell_application_parent_class)->add_platform_data(app, builder);
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  // g_variant_new_string accepts only valid UTF-8, so an empty or ill-formed token is left out
  // rather than sent.
  if (token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr))
    g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
}

void shell_application_class_init(ShellApplicationClass* klass) {
  GApplicationClass* app_class = G_APPLICATION_CLASS(klass);
  app_class->local_command_line = keep_command_line;
  app_class->add_platform_data = add_platform_data;
}

void shell_application_init(ShellApplication*) {}

}  // namespace

GtkApplication* new_shell_application(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(shell_application_get_type(), "application-id", id, "flags", flags, nullptr));
}

}  // namespace shell::gtk
