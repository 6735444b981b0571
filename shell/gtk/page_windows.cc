// The windows of the configuration, each with its web view on the shell's web context, whose
// "app" scheme serves the embedded page files.
#include "shell/gtk/gtk_app.h"

#include "shell/asset_serving.h"
#include "shell/gtk/bridge.h"

namespace shell::gtk {
namespace {

// Answers every "app" scheme request. With a page table, serve_asset answers for the URI; without
// one, a 500 text answer is sent. The body is copied into GBytes and wrapped in a memory stream;
// the response holds its own references, so the local ones are dropped after finishing.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const PageTable*>(data);
  AssetResponse answer = table ? serve_asset(*table, webkit_uri_scheme_request_get_uri(request))
                               : AssetResponse{500, "text/plain", "asset not found: "};
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// Built on first use and cached in web_context_, so every window shares one context. Its data and
// cache directories are <user data dir>/<identifier> and <user cache dir>/<identifier>.
WebKitWebContext* GtkShellApp::web_context() {
  if (web_context_) return web_context_;
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identifier;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference on the data manager.
  g_object_unref(data);
  // A single small local page: no page cache, no prefetching of resources.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process runs inside bubblewrap when the system has it.
  if (gchar* bwrap = g_find_program_in_path("bwrap")) {
    // The sandbox is switched on only when bwrap is found on PATH; otherwise the context keeps
    // WebKit's default.
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    g_free(bwrap);
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // The scheme is marked secure and CORS-enabled before its handler is registered on the same
  // context.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  webkit_web_context_register_uri_scheme(web_context_, "app", serve_request,
                                         const_cast<PageTable*>(context_.assets), nullptr);
  return web_context_;
}

// Runs through the configured windows in order. The first web view that cannot be made returns the
// failure, and windows created before it stay in windows_.
Status GtkShellApp::create_windows() {
  for (const WindowConfig& config : context_.windows) {
    WebKitSettings* settings = webkit_settings_new();
    // CPU painting, which the constructor's DMA-BUF setting relies on to avoid starting software
    // GL.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "settings",
                                     settings, "user-content-manager", content, nullptr));
    // The web view holds its own references on the settings and, further down, on the content
    // manager.
    g_object_unref(settings);
    if (webview == nullptr) return fail("window " + config.label + ": no web view");
    std::string label = config.label;
    if (context_.with_global_bridge) {
      // The window is looked up by label at each call, because the window does not exist yet when
      // the bridge is installed; a label with no entry passes a null window.
      install_bridge(content, webview, bridge_key_, main_thread_, [this, label](Invoke call) {
        auto it = windows_.find(label);
        handle_call(std::move(call), it == windows_.end() ? nullptr : it->second);
      });
    }
    g_object_unref(content);
    // Captured as a raw pointer; when it is null, every badge change from the window fails.
    LauncherBadge* badge = badge_.get();
    auto window = WebviewWindow::create(
        config, webview, context_.default_window_icon, context_.icon_sizes, gapp_, main_thread_,
        [badge](std::optional<std::int64_t> count) {
          return badge ? badge->set(count) : Status(fail("launcher badge: not available"));
        },
        [this](WebviewWindow& w, const WindowEvent& e) { dispatch_window_event(w, e); });
    // A second configuration with the same label replaces the earlier entry.
    windows_[label] = window;
    // The page address is the own origin, a slash, then config.url.
    webkit_web_view_load_uri(webview, (std::string(kOwnOrigin) + "/" + config.url).c_str());
    gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    gtk_window_present(window->gtk_window());
  }
  return Status::success();
}

}  // namespace shell::gtk
