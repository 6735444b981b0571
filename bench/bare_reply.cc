// The engine's own floor for a page call: a GTK window whose web view posts messages to a
// handler that answers each at once with a fixed reply, with the program's web-view settings.
// The page times batches of calls as bench/page_calls/ does and the program prints the
// milliseconds per call of each batch as one JSON line, then ends. With a file argument, a
// second series answers every call with that file's text as the body of a request's answer,
// which the page parses. Usage: bench_bare_reply [BODY_FILE].
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kPage[] = R"HTML(<!DOCTYPE html><html><body><p>bare reply</p><script>
"use strict";
const handler = window.webkit.messageHandlers.bench;
const request = JSON.stringify({ method: "POST", url: "http://127.0.0.1/", body: "{}" });
function call(cmd, args) {
  return handler.postMessage({ key: "k", cmd: cmd, args: args }).then((reply) => {
    const answer = JSON.parse(reply);
    if (answer.ok) return answer.value;
    throw answer.error;
  });
}
async function series(size, call) {
  for (let i = 0; i < 20; i++) await call();
  const times = [];
  for (let b = 0; b < 20; b++) {
    const started = performance.now();
    for (let i = 0; i < size; i++) await call();
    times.push((performance.now() - started) / size);
  }
  return times;
}
async function run() {
  const results = { build_epoch: await series(200, () => call("build_epoch", "{}")) };
  if (window.withPage) {
    results.page_reply = await series(20, () =>
      call("page", request).then((answer) => JSON.parse(answer.body)));
  }
  window.webkit.messageHandlers.done.postMessage(JSON.stringify(results));
}
requestAnimationFrame(() => setTimeout(run, 500));
</script></body></html>)HTML";

std::string g_page_reply;

// The JSON text of `text` as a string, for the reply envelope.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
  char* name = jsc_value_to_string(cmd);
  bool page = std::string(name) == "page";
  g_free(name);
  g_object_unref(cmd);
  JSCValue* answer =
      jsc_value_new_string(jsc_value_get_context(value),
                           page ? g_page_reply.c_str() : "{\"ok\":true,\"value\":1785053765}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc > 1) {
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream body;
    body << file.rdbuf();
    g_page_reply =
        "{\"ok\":true,\"value\":{\"status\":200,\"body\":" + json_string(body.str()) + "}}";
  }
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
  std::string page = kPage;
  if (!g_page_reply.empty())
    page.insert(page.find("<script>"), "<script>window.withPage = true;</script>");
  webkit_web_view_load_html(webview, page.c_str(), "http://localhost/");
  gtk_main();
  return 0;
}
