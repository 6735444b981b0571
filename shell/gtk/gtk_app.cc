#include "shell/gtk/gtk_app.h"

#include <utility>

#include "shell/display_attempt.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/exit_path.h"
#include "shell/gtk/shell_application.h"
#include "shell/tray_images.h"

namespace shell::gtk {

GtkShellApp::GtkShellApp(std::shared_ptr<StateStore> state, AppContext context, Hooks hooks)
    : state_(std::move(state)), context_(std::move(context)), hooks_(std::move(hooks)) {
  // WebKit's system memory monitor wakes the UI process every few seconds, which is most of
  // its CPU use while the window is hidden; one small page does not need it. Set here, before
  // any thread of GIO or the run time exists; a value the user set is kept.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  // With hardware acceleration off the page is painted by the CPU; the DMA-BUF renderer would
  // still make this process start Mesa's software GL (a context and its rasterizer threads,
  // about 4 MB) only to show those pixels.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // WM_CLASS and the web view's data directory follow the program name.
  g_set_prgname(context_.identifier.c_str());
  g_set_application_name(context_.product_name.c_str());
  gapp_ = new_application();
}

GtkShellApp::~GtkShellApp() {
  if (gapp_) g_object_unref(gapp_);
}

GtkApplication* GtkShellApp::new_application() {
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!hooks_.single_instance)
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* app = new_shell_application(context_.identifier.c_str(), flags);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), this);
  return app;
}

Status GtkShellApp::init() {
  auto key = make_bridge_key();
  if (!key) return fail(key.error());
  bridge_key_ = std::move(key).value();
  // Opened here so that a missing display is a build failure, not GTK's own exit.
  if (!gtk_init_check(nullptr, nullptr))
    return fail("cannot open display: " + display_attempt(g_getenv("GDK_BACKEND"),
                                                          g_getenv("WAYLAND_DISPLAY"),
                                                          g_getenv("DISPLAY")));
  // The web view's sandbox aborts the process when it cannot write there.
  return check_runtime_folder(runtime_folder());
}

void GtkShellApp::run(RunEventHook on_run_event) {
  run_hook_ = std::move(on_run_event);
  take_exit_signals();
  watch_display();
  // The loop's first work; this launch's own command line comes before it, at once, from
  // g_application_run below, and keeps its links for start() to announce.
  main_thread_.post([this] { start(); });
  run_with_process_arguments(G_APPLICATION(gapp_));
  leave(exit_code_);  // an exit request quit the loop
}

void GtkShellApp::start() {
  follow_desktop_color_scheme();
  badge_ = std::make_unique<LauncherBadge>(g_application_get_dbus_connection(G_APPLICATION(gapp_)),
                                           context_.identifier + ".desktop");
  if (Status windows = create_windows(); !windows)
    fail_setup("Failed to setup app: " + windows.error());
  for (auto& [label, window] : windows_)
    window->set_startup_id_source([this] { return take_startup_id(); });
  started_ = true;
  if (hooks_.setup) {
    if (Status setup = hooks_.setup(*this); !setup)
      fail_setup("Failed to setup app: error encountered during setup hook: " + setup.error());
  }
  run_event(RunEvent{RunEventKind::kReady});
  // The setup hook listens now.
  if (!first_launch_links_.empty())
    emit("deep-link://new-url", std::exchange(first_launch_links_, ""));
  ready_ = true;
  for (LaterLaunch& launch : std::exchange(early_launches_, {})) later_launch(std::move(launch));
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
  // The drawn sizes belong to the default icon's picture only.
  bool default_picture = spec.icon.rgba == context_.default_window_icon.rgba;
  auto tray =
      TrayIcon::create(spec, default_picture ? context_.icon_sizes : std::vector<IconFile>{},
                       [this, handler](const std::string& id) {
                         if (handler) handler(*this, MenuEvent{id});
                       });
  if (!tray) return fail(tray.error());
  trays_.push_back(std::move(tray).value());
  return Status::success();
}

void GtkShellApp::run_event(const RunEvent& event) {
  if (run_hook_) run_hook_(*this, event);
}

}  // namespace shell::gtk
