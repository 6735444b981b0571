// The engine's own floor for a page call: a GTK window whose web view posts messages to a
// handler that answers each at once with a fixed reply, with the program's web-view settings.
// The page times batches of calls as bench/page_calls/ does and the program prints the
// milliseconds per call of each batch as one JSON line, then ends. Usage: bench_bare_reply.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kPage[] = R"HTML(<!DOCTYPE html><html><body><p>bare reply</p><script>
"use strict";
const handler = window.webkit.messageHandlers.bench;
function call() {
  return handler.postMessage({ key: "k", cmd: "build_epoch", args: "{}" }).then((reply) => {
    const answer = JSON.parse(reply);
    if (answer.ok) return answer.value;
    throw answer.error;
  });
}
async function run() {
  for (let i = 0; i < 20; i++) await call();
  const times = [];
  for (let b = 0; b < 20; b++) {
    const started = performance.now();
    for (let i = 0; i < 200; i++) await call();
    times.push((performance.now() - started) / 200);
  }
  window.webkit.messageHandlers.done.postMessage(JSON.stringify(times));
}
requestAnimationFrame(() => setTimeout(run, 500));
</script></body></html>)HTML";

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  JSCValue* answer =
      jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"value\":1785053765}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("{\"build_epoch\":%s}\n", text);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (gchar* bwrap = g_find_program_in_path("bwrap")) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_free(bwrap);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_call),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  auto* webview =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                   settings, "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(webview, kPage, "http://localhost/");
  gtk_main();
  return 0;
}
