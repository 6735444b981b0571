/* The floor for the memory benchmark: one GtkWindow holding one WebKitWebView, with the web
 * view settings, data folders and sandbox that the program's own window uses, and nothing else
 * (no bridge, tray, badge, single instance or HTTP client). Shows the page at argv[1].
 * Usage: bench_bare_engine URL */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  /* As the program does, before any other thread starts. */
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  gtk_init(NULL, NULL);

  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "bench-bare-engine", NULL);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "bench-bare-engine", NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_free(data_dir);
  g_free(cache_dir);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  gchar* bwrap = g_find_program_in_path("bwrap");
  if (bwrap != NULL) webkit_web_context_set_sandbox_enabled(context, TRUE);
  g_free(bwrap);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                              "user-content-manager", content, NULL));
  g_object_unref(settings);
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quillbox");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
