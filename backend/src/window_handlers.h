// The window `main`, the tray icon and the hooks that start-up installs. All run on the main
// thread except on_second_instance (a worker of the run time) and show_main_window (any).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/window.h"

namespace quillbox {

inline constexpr char kMainLabel[] = "main";

shell::Status setup_app(shell::App& app);
void handle_menu_event(shell::App& app, const shell::MenuEvent& event);
void handle_window_event(shell::Window& window, const shell::WindowEvent& event);
void handle_run_event(shell::App& app, const shell::RunEvent& event);
void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

// Un-minimises, shows and focuses the window `main`; each step tried, failures ignored.
void show_main_window(shell::App& app);
// The window `main` when it holds only its own web view, else nullptr.
std::shared_ptr<shell::Window> main_webview_window(shell::App& app);
// Ends the process with status 0: posted exit request, or at once when posting fails.
void exit_app(shell::App& app);

}  // namespace quillbox
