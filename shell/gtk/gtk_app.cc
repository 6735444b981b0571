#include "shell/gtk/gtk_app.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "shell/asset_serving.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/launcher_badge.h"
#include "shell/gtk/shell_application.h"

namespace shell::gtk {
namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void fatal(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalStatus);
}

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

// A text of a launch's platform data, empty when absent.
std::string platform_text(GVariant* platform_data, const char* key) {
  const char* value = nullptr;
  if (platform_data == nullptr || !g_variant_lookup(platform_data, key, "&s", &value)) return "";
  return value;
}

std::vector<std::string> without_program(const std::vector<std::string>& args) {
  return std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end());
}

// The deep-link event's payload: a JSON array of the link texts.
std::string links_payload(const std::vector<std::string>& links) {
  return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool on_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
}

std::vector<char*> c_argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) args.push_back("quillbox");
  return args;
}

GtkShellApp::GtkShellApp(std::shared_ptr<StateStore> state, AppContext context, Hooks hooks)
    : state_(std::move(state)), context_(std::move(context)), hooks_(std::move(hooks)) {
  // WebKit's system memory monitor wakes the UI process every few seconds, which is most of
  // its CPU use while the window is hidden; one small page does not need it. Set here, before
  // any thread of GIO or the run time exists; a value the user set is kept.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  // WM_CLASS and the web view's data directory follow the program name.
  g_set_prgname(context_.identifier.c_str());
  g_set_application_name(context_.product_name.c_str());
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!hooks_.single_instance)
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  gapp_ = new_shell_application(context_.identifier.c_str(), flags);
  g_signal_connect(gapp_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(gapp_, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(gapp_, "activate", G_CALLBACK(on_activate), this);
}

GtkShellApp::~GtkShellApp() {
  if (gapp_) g_object_unref(gapp_);
}

Status GtkShellApp::init() {
  auto key = make_bridge_key();
  if (!key) return fail(key.error());
  bridge_key_ = std::move(key).value();
  // Opened here so that a missing display is a build failure, not GTK's own exit.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = gdk_get_display_arg_name();
    return fail(std::string("cannot open display: ") + (name ? name : "none given"));
  }
  return Status::success();
}

Status GtkShellApp::register_instance() {
  GError* error = nullptr;
  // Without a bus GLib registers nothing and says nothing: two instances would run.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string message = std::string("single-instance: no session bus: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  g_object_unref(bus);
  if (!g_application_register(G_APPLICATION(gapp_), nullptr, &error)) {
    std::string message = std::string("single-instance: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  if (g_application_get_dbus_connection(G_APPLICATION(gapp_)) == nullptr)
    return fail("single-instance: not registered on the session bus");
  if (g_application_get_is_remote(G_APPLICATION(gapp_))) {
    // Another instance runs: hand it this command line and working directory, and end.
    std::vector<std::string> args = process_arguments();
    std::vector<char*> argv = c_argv(args);
    g_application_run(G_APPLICATION(gapp_), static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::_Exit(0);
  }
  return Status::success();
}

void GtkShellApp::run(RunEventHook on_run_event) {
  run_hook_ = std::move(on_run_event);
  // A log-out, `kill` or a service manager ends the program as the tray's quit does.
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signum,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkShellApp*>(data);
          if (!self->request_exit(0)) self->exit_now(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  // The first thing the loop does once it runs.
  main_thread_.post([this] { start(); });
  std::vector<std::string> args = process_arguments();
  std::vector<char*> argv = c_argv(args);
  g_application_run(G_APPLICATION(gapp_), static_cast<int>(args.size()), argv.data());
  clean_up();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exit_code_);
}

void GtkShellApp::on_startup(GApplication* app, gpointer) {
  g_application_hold(app);  // the application lives on with its window hidden
}

void GtkShellApp::on_activate(GApplication*, gpointer) {}

int GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string dir = cwd ? cwd : "";
  bool first = self->first_command_line_ && !g_application_command_line_get_is_remote(command_line);
  self->first_command_line_ = false;
  if (first) {
    // Links this process was started with are announced once the setup hook listens.
    auto links = deep_link_arguments(without_program(args), self->hooks_.deep_link_schemes);
    if (!links.empty())
      self->main_thread_.post(
          [self, links] { self->emit("deep-link://new-url", links_payload(links)); });
    return 0;
  }
  GVariant* platform = g_application_command_line_get_platform_data(command_line);
  StartupIdentity identity{platform_text(platform, "desktop-startup-id"),
                           platform_text(platform, "activation-token")};
  if (platform) g_variant_unref(platform);
  self->later_launch(std::move(args), std::move(dir), std::move(identity));
  return 0;
}

// A later launch that carries links of our schemes only announces them: the window comes
// forward when a handler of the links asks for it. Any other later launch shows the window.
void GtkShellApp::later_launch(std::vector<std::string> args, std::string cwd,
                               StartupIdentity identity) {
  pending_startup_id_ = identity_for_display(identity, on_wayland());
  auto links = deep_link_arguments(without_program(args), hooks_.deep_link_schemes);
  if (!links.empty()) {
    emit("deep-link://new-url", links_payload(links));
    // Handlers ran just now; an identity none of them used must not focus a later show.
    pending_startup_id_.clear();
    return;
  }
  if (hooks_.second_instance)
    runtime().spawn([this, args = std::move(args), cwd = std::move(cwd)] {
      hooks_.second_instance(*this, args, cwd);
    });
}

std::string GtkShellApp::take_startup_id() { return std::exchange(pending_startup_id_, ""); }

void GtkShellApp::start() {
  follow_desktop_color_scheme();
  if (Status windows = create_windows(); !windows) fatal("Failed to setup app: " + windows.error());
  for (auto& [label, window] : windows_)
    window->set_startup_id_source([this] { return take_startup_id(); });
  started_ = true;
  if (hooks_.setup) {
    if (Status setup = hooks_.setup(*this); !setup)
      fatal("Failed to setup app: error encountered during setup hook: " + setup.error());
  }
  run_event(RunEvent{RunEventKind::kReady});
}

WebKitWebContext* GtkShellApp::web_context() {
  if (web_context_) return web_context_;
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identifier;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // A single small local page: no page cache, no prefetching of resources.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process runs inside bubblewrap when the system has it.
  if (gchar* bwrap = g_find_program_in_path("bwrap")) {
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    g_free(bwrap);
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  webkit_web_context_register_uri_scheme(web_context_, "app", serve_request,
                                         const_cast<PageTable*>(context_.assets), nullptr);
  return web_context_;
}

Status GtkShellApp::create_windows() {
  for (const WindowConfig& config : context_.windows) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "settings",
                                     settings, "user-content-manager", content, nullptr));
    g_object_unref(settings);
    if (webview == nullptr) return fail("window " + config.label + ": no web view");
    std::string label = config.label;
    if (context_.with_global_bridge) {
      install_bridge(content, webview, bridge_key_, main_thread_, [this, label](Invoke call) {
        auto it = windows_.find(label);
        handle_call(std::move(call), it == windows_.end() ? nullptr : it->second);
      });
    }
    g_object_unref(content);
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gapp_));
    std::string desktop_id = context_.identifier + ".desktop";
    auto window = WebviewWindow::create(
        config, webview, context_.default_window_icon, gapp_, main_thread_,
        [bus, desktop_id](std::optional<std::int64_t> count) {
          return send_launcher_badge(bus, desktop_id, count);
        },
        [this](WebviewWindow& w, const WindowEvent& e) { dispatch_window_event(w, e); });
    windows_[label] = window;
    webkit_web_view_load_uri(webview, (std::string(kOwnOrigin) + "/" + config.url).c_str());
    gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    gtk_window_present(window->gtk_window());
  }
  return Status::success();
}

void GtkShellApp::handle_call(Invoke call, const std::shared_ptr<WebviewWindow>& window) {
  call.app = this;
  call.window = window;
  call.webview_label = window ? window->label() : "";
  if (call.command.starts_with("plugin:")) {
    handle_plugin_command(*this, call, true);
    return;
  }
  if (hooks_.invoke && hooks_.invoke(call)) return;
  call.reply.reject("Command " + call.command + " not found");
}

void GtkShellApp::dispatch_window_event(WebviewWindow& window, const WindowEvent& event) {
  for (auto& hook : hooks_.window_events) hook(window, event);
  run_event(RunEvent{RunEventKind::kWindowEvent});
}

std::shared_ptr<Window> GtkShellApp::get_webview_window(const std::string& label) {
  // Windows are created once at start and never removed before exit, so reading the map from
  // another thread after start-up is safe.
  if (!started_) return nullptr;
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void GtkShellApp::listen(const std::string& event,
                         std::function<void(const std::string&)> handler) {
  main_thread_.run_or_post([this, event, handler = std::move(handler)]() mutable {
    listeners_[event].push_back(std::move(handler));
  });
}

void GtkShellApp::emit(const std::string& event, const std::string& payload) {
  main_thread_.run_or_post([this, event, payload] {
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    for (auto& handler : it->second) handler(payload);
  });
}

Result<MenuItem> GtkShellApp::create_menu_item(const std::string& id, const std::string& text) {
  if (id.empty()) return fail("menu item: empty id");
  return MenuItem{id, text, true};
}

Result<Menu> GtkShellApp::create_menu(std::vector<MenuItem> items) {
  return Menu{std::move(items)};
}

Status GtkShellApp::create_tray_icon(TrayIconSpec spec) {
  MenuEventHandler handler = spec.on_menu_event;
  auto tray = TrayIcon::create(spec, [this, handler](const std::string& id) {
    if (handler) handler(*this, MenuEvent{id});
  });
  if (!tray) return fail(tray.error());
  trays_.push_back(std::move(tray).value());
  return Status::success();
}

Status GtkShellApp::request_exit(int code) {
  // Later requests find the exit on its way: the exit work must not run twice.
  if (exit_requested_.exchange(true)) return Status::success();
  bool posted = main_thread_.post([this, code] {
    RunEvent requested{RunEventKind::kExitRequested};
    requested.exit_code = code;
    run_event(requested);  // an exit request is never prevented
    main_thread_.close();
    exit_code_ = code;
    run_event(RunEvent{RunEventKind::kExit});
    g_application_release(G_APPLICATION(gapp_));
    g_application_quit(G_APPLICATION(gapp_));
  });
  if (!posted) return fail("exit request: the event loop takes no more requests");
  return Status::success();
}

void GtkShellApp::exit_now(int code) {
  clean_up();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void GtkShellApp::run_event(const RunEvent& event) {
  if (run_hook_) run_hook_(*this, event);
}

void GtkShellApp::clean_up() {
  trays_.clear();
  for (auto& [label, window] : windows_)
    if (window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

Result<nlohmann::json> GtkShellApp::window_query(const std::string& label,
                                                 const std::string& command) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail("window " + label + " not found");
  GtkWindow* w = it->second->gtk_window();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  using nlohmann::json;
  if (command == "title") return json(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  if (command == "is_visible")
    return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
  if (command == "is_focused") return json(static_cast<bool>(gtk_window_is_active(w)));
  if (command == "is_minimized") return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_maximized") return json(static_cast<bool>(gtk_window_is_maximized(w)));
  if (command == "is_fullscreen") return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_decorated") return json(static_cast<bool>(gtk_window_get_decorated(w)));
  if (command == "is_resizable") return json(static_cast<bool>(gtk_window_get_resizable(w)));
  if (command == "is_closable") return json(static_cast<bool>(gtk_window_get_deletable(w)));
  if (command == "scale_factor") return json(static_cast<double>(scale));
  if (command == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return json{{"width", width * scale}, {"height", height * scale}};
  }
  if (command == "inner_position" || command == "outer_position" || command == "outer_size") {
    if (!gdk) return fail("window " + label + " is not realized");
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    if (command == "outer_size")
      return json{{"width", frame.width * scale}, {"height", frame.height * scale}};
    int x = frame.x, y = frame.y;
    if (command == "inner_position") gdk_window_get_origin(gdk, &x, &y);
    return json{{"x", x * scale}, {"y", y * scale}};
  }
  if (command == "theme") return json(prefers_dark() ? "dark" : "light");
  return fail("Command plugin:window|" + command + " is not served by this shell");
}

}  // namespace shell::gtk
