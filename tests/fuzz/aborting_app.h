// An application handle for fuzz targets whose every operation aborts, so that reaching one
// the code under test must never use is reported as a crash. Targets override what they need.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace fuzz {

class AbortingApp : public shell::App {
 public:
  shell::StateStore& state() override { std::abort(); }
  shell::Runtime& runtime() override { std::abort(); }
  shell::MainThread& main_thread() override { std::abort(); }
  const shell::AppContext& context() const override { std::abort(); }
  shell::Opener& opener() override { std::abort(); }
  std::shared_ptr<shell::Window> get_webview_window(const std::string&) override { std::abort(); }
  void listen(const std::string&, std::function<void(const std::string&)>) override {
    std::abort();
  }
  void emit(const std::string&, const std::string&) override { std::abort(); }
  shell::Result<shell::MenuItem> create_menu_item(const std::string&, const std::string&) override {
    std::abort();
  }
  shell::Result<shell::Menu> create_menu(std::vector<shell::MenuItem>) override { std::abort(); }
  shell::Status create_tray_icon(shell::TrayIconSpec) override { std::abort(); }
  shell::Status request_exit(int) override { std::abort(); }
  [[noreturn]] void exit_now(int) override { std::abort(); }
};

}  // namespace fuzz
