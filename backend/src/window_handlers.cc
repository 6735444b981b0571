/*
 * Wires the app's shell hooks. setup_app subscribes to deep-link URL events and builds a tray icon
 * whose two-item menu feeds handle_menu_event. Closing the main window only hides it. A reopen
 * event, a second launch and the tray's "show" item bring it back through main_webview_window, and
 * "quit" goes through exit_app.
 */
#include "backend/src/window_handlers.h"

#include "backend/src/callback_link.h"

namespace quillbox {

shell::Status setup_app(shell::App& app) {
  app.listen("deep-link://new-url",
             [&app](const std::string& payload) { handle_open_url_event(app, payload); });

  auto show = app.create_menu_item("show", "Quillboxを表示");
  // Each step returns the shell's error at once, so no tray is created from a partial menu.
  if (!show) return shell::fail(show.error());
  auto quit = app.create_menu_item("quit", "終了");
  if (!quit) return shell::fail(quit.error());
  auto menu = app.create_menu({std::move(show).value(), std::move(quit).value()});
  if (!menu) return shell::fail(menu.error());

  shell::TrayIconSpec tray;
  tray.id = "main";
  tray.icon = app.context().default_window_icon;
  tray.tooltip = "Quillbox";
  tray.icon_as_template = false;
  tray.menu = std::move(menu).value();
  tray.menu_on_left_click = true;
  tray.on_menu_event = handle_menu_event;
  return app.create_tray_icon(std::move(tray));
}

void handle_menu_event(shell::App& app, const shell::MenuEvent& event) {
  if (event.id == "show") {
    show_main_window(app);
  } else if (event.id == "quit") {
    exit_app(app);
  }
}

void handle_window_event(shell::Window& window, const shell::WindowEvent& event) {
  // Every other window event keeps its default handling. A close request is cancelled and becomes
  // a hide, so the window stays available to be shown again.
  if (event.kind != shell::WindowEventKind::kCloseRequested) return;
  event.prevent_default();
  (void)window.hide();
}

void handle_run_event(shell::App& app, const shell::RunEvent& event) {
  if (event.kind != shell::RunEventKind::kReopen) return;
  auto window = main_webview_window(app);
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
}

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) {
  show_main_window(app);
}

void show_main_window(shell::App& app) {
  auto window = main_webview_window(app);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

std::shared_ptr<shell::Window> main_webview_window(shell::App& app) {
  auto window = app.get_webview_window(kMainLabel);
  if (!window) return nullptr;
  // Any web view whose label differs from the window's own disqualifies it, so such a window is
  // never shown or focused here.
  for (const std::string& label : window->webview_labels())
    if (label != window->label()) return nullptr;
  return window;
}

void exit_app(shell::App& app) {
  if (app.request_exit(0)) return;
  app.exit_now(0);
}

}  // namespace quillbox
