// The application handle that hooks, handlers and commands receive. The real shell (GTK,
// WebKit, D-Bus) implements it in shell/gtk/; unit tests hand the backend a stand-in
// (tests/unit/support/fake_app.h). Unless stated otherwise, methods are called on the main
// thread; state(), runtime(), main_thread(), context(), opener() and get_window() are safe on
// any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/main_thread.h"
#include "shell/result.h"
#include "shell/runtime.h"
#include "shell/state_store.h"
#include "shell/window.h"

namespace shell {

// The URL opener: the user's default handler for an address.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens `url` with the desktop's default application; the error text on failure.
  virtual Status open_url(const std::string& url) = 0;
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct Menu {
  std::vector<MenuItem> items;
};

struct MenuEvent {
  std::string id;
};

class App;
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

struct TrayIconSpec {
  std::string id;
  Icon icon;
  std::string tooltip;
  std::optional<std::string> title;
  bool icon_as_template = false;
  Menu menu;
  bool menu_on_left_click = true;
  MenuEventHandler on_menu_event;
};

class App {
 public:
  virtual ~App() = default;

  virtual StateStore& state() = 0;
  virtual Runtime& runtime() = 0;
  virtual MainThread& main_thread() = 0;
  virtual const AppContext& context() const = 0;
  virtual Opener& opener() = 0;

  // The window that holds the web view labelled `webview_label`, or nullptr.
  virtual std::shared_ptr<Window> get_webview_window(const std::string& webview_label) = 0;

  // Application events (for example "deep-link://new-url"). Handlers run on the main thread,
  // once per emitted event, for the life of the application.
  virtual void listen(const std::string& event,
                      std::function<void(const std::string&)> handler) = 0;
  virtual void emit(const std::string& event, const std::string& payload) = 0;

  // Tray and menu, built in steps so that each can fail on its own.
  virtual Result<MenuItem> create_menu_item(const std::string& id, const std::string& text) = 0;
  virtual Result<Menu> create_menu(std::vector<MenuItem> items) = 0;
  // Builds the tray icon and registers it with the application, which keeps it until exit.
  virtual Status create_tray_icon(TrayIconSpec spec) = 0;

  // Posts an exit request with `code` to the event loop; a failure when the loop takes no more
  // requests. Callable on any thread; takes effect after the current handler returns.
  virtual Status request_exit(int code) = 0;
  // Runs the shell's clean-up and ends the process with `code` at once.
  [[noreturn]] virtual void exit_now(int code) = 0;
};

}  // namespace shell
