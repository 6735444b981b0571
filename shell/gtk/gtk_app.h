// The running application on GtkApplication: windows with their web views, the bridge, the
// tray icon, the launcher badge, application events and the exit path.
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

class GtkShellApp : public App, public RunningApp, public PluginHost {
 public:
  GtkShellApp(std::shared_ptr<StateStore> state, AppContext context, Hooks hooks);
  ~GtkShellApp() override;

  // The shell's own start, before any facility: the key for page calls and the display.
  Status init();
  // Registers on the session bus; a second launch forwards its command line and exits 0.
  // Fails without a session bus, which would otherwise leave the application non-unique.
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
  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static void on_activate(GApplication*, gpointer self);

  void start();  // the event loop is ready: windows, setup hook, ready event
  Status create_windows();
  WebKitWebContext* web_context();
  void handle_call(Invoke call, const std::shared_ptr<WebviewWindow>& window);
  void dispatch_window_event(WebviewWindow& window, const WindowEvent& event);
  void later_launch(std::vector<std::string> args, std::string cwd, StartupIdentity identity);
  std::string take_startup_id();
  void run_event(const RunEvent& event);
  void clean_up();

  std::shared_ptr<StateStore> state_;
  AppContext context_;
  Hooks hooks_;
  GtkMainThread main_thread_;
  DesktopOpener opener_;
  GtkApplication* gapp_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::string bridge_key_;
  std::map<std::string, std::shared_ptr<WebviewWindow>> windows_;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners_;
  std::vector<std::unique_ptr<TrayIcon>> trays_;
  RunEventHook run_hook_;
  std::atomic<bool> started_{false};  // windows_ is complete and fixed once set
  bool first_command_line_ = true;
  // The startup identity of the latest later launch, for the next presentation of a window.
  std::string pending_startup_id_;
  std::atomic<bool> exit_requested_{false};  // exit work runs once
  int exit_code_ = 0;
};

// The process's own command line, as the kernel has it.
std::vector<std::string> process_arguments();

}  // namespace shell::gtk
