// The running application on GtkApplication: windows with their web views, the bridge, the
// tray icon, the launcher badge, application events and the way out.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/builder.h"
#include "shell/gtk/desktop_opener.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/gtk/launcher_badge.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/webview_window.h"
#include "shell/launch_args.h"
#include "shell/plugins.h"

namespace shell::gtk {

struct Hooks {
  InvokeHandler invoke;
  SetupHook setup;
  std::vector<WindowEventHook> window_events;
  SecondInstanceCallback second_instance;
  std::vector<std::string> deep_link_schemes;
  bool single_instance = false;
};

// Start-up, in this order: the constructor (GtkApplication), init() (the bridge key, the
// display, the runtime folder), register_instance() (first instance, or hand-over and end),
// run(): the loop takes the exit signals and watches the display, g_application_run hands
// over this launch's own command line (its links are kept), and the loop's first work is
// start(): the windows, the setup hook, the ready event, this launch's links, then the later
// launches that came meanwhile. Every end of a running instance goes through leave().
class GtkShellApp : public App, public RunningApp, public PluginHost {
 public:
  GtkShellApp(std::shared_ptr<StateStore> state, AppContext context, Hooks hooks);
  ~GtkShellApp() override;

  // The shell's own start, before any facility: the key for page calls, the display and the
  // runtime folder that the web view's sandbox and the tray image need.
  Status init();
  // Registers on the session bus. A later launch hands its command line to the running
  // instance and ends with 0 when that instance took it; when it did not, this launch is the
  // first instance if the name is free by then, and fails otherwise. Fails without a session
  // bus, which would otherwise leave the application non-unique.
  Status register_instance();
  void set_deep_link_schemes(std::vector<std::string> schemes) {
    hooks_.deep_link_schemes = std::move(schemes);
  }

  // App
  StateStore& state() override { return *state_; }
  Runtime& runtime() override { return shared_runtime(); }
  MainThread& main_thread() override { return main_thread_; }
  const AppContext& context() const override { return context_; }
  Opener& opener() override { return opener_; }
  std::shared_ptr<Window> get_webview_window(const std::string& label) override;
  void listen(const std::string& event, std::function<void(const std::string&)> handler) override;
  void emit(const std::string& event, const std::string& payload) override;
  Result<MenuItem> create_menu_item(const std::string& id, const std::string& text) override;
  Result<Menu> create_menu(std::vector<MenuItem> items) override;
  Status create_tray_icon(TrayIconSpec spec) override;
  Status request_exit(int code) override;
  [[noreturn]] void exit_now(int code) override;

  // RunningApp
  [[noreturn]] void run(RunEventHook on_run_event) override;

  // PluginHost
  Status open_url(const std::string& url) override { return opener_.open_url(url); }
  Result<nlohmann::json> window_query(const std::string& window_label,
                                      const std::string& command) override;

 private:
  struct LaterLaunch {
    std::vector<std::string> args;
    std::string cwd;
    StartupIdentity identity;
  };

  GtkApplication* new_application();
  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static void on_activate(GApplication*, gpointer self);

  void start();  // the event loop is ready: windows, setup hook, ready event, links
  Status create_windows();
  WebKitWebContext* web_context();
  void handle_call(Invoke call, const std::shared_ptr<WebviewWindow>& window);
  void dispatch_window_event(WebviewWindow& window, const WindowEvent& event);
  void later_launch(LaterLaunch launch);
  std::string take_startup_id();
  void run_event(const RunEvent& event);

  // exit_path.cc: the loop's exit signals, the display's loss and the one way out.
  void take_exit_signals();
  void watch_display();
  // The exit work, once: the badge hidden, the tray withdrawn and its images removed, the
  // windows destroyed; with the display gone only the parts that need none. Then the process
  // ends with `code`.
  [[noreturn]] void leave(int code, bool display_alive = true);
  [[noreturn]] void fail_setup(const std::string& report);

  std::shared_ptr<StateStore> state_;
  AppContext context_;
  Hooks hooks_;
  GtkMainThread main_thread_;
  DesktopOpener opener_;
  GtkApplication* gapp_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::string bridge_key_;
  std::unique_ptr<LauncherBadge> badge_;
  std::map<std::string, std::shared_ptr<WebviewWindow>> windows_;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners_;
  std::vector<std::unique_ptr<TrayIcon>> trays_;
  RunEventHook run_hook_;
  std::atomic<bool> started_{false};  // windows_ is complete and fixed once set
  bool first_command_line_ = true;
  bool ready_ = false;  // start() has run; later launches are taken at once (main thread)
  std::string first_launch_links_;           // this launch's links (a payload), for start()
  std::vector<LaterLaunch> early_launches_;  // came before start(); taken after it
  // The startup identity of the latest later launch, for the next presentation of a window.
  std::string pending_startup_id_;
  std::atomic<bool> exit_requested_{false};  // exit work runs once
  bool left_ = false;                        // leave() has begun (main thread)
  int exit_code_ = 0;
};

// The process's own command line, as the kernel has it.
std::vector<std::string> process_arguments();

// g_application_run with the process's own command line; its answer.
int run_with_process_arguments(GApplication* app);

}  // namespace shell::gtk
