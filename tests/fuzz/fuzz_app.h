// The smallest application handle the callback-link handler needs: managed state with
// AuthCallbackState and a window `main` that counts how often it is shown. Everything the
// handler must never reach aborts, so the fuzzer reports it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backend/src/auth_callback_state.h"
#include "shell/app.h"
#include "tests/fuzz/aborting_app.h"

namespace fuzz {

class CountingWindow : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  std::vector<std::string> webview_labels() const override { return {label_}; }
  shell::Status unminimize() override { return shell::Status::success(); }
  shell::Status show() override {
    ++shows;
    return shell::Status::success();
  }
  shell::Status hide() override { std::abort(); }
  shell::Status set_focus() override { return shell::Status::success(); }
  shell::Status set_badge_count(std::optional<int64_t>) override { std::abort(); }

  int shows = 0;

 private:
  std::string label_ = "main";
};

class FuzzApp : public AbortingApp {
 public:
  FuzzApp() { state_.manage(std::make_shared<quillbox::AuthCallbackState>()); }

  shell::StateStore& state() override { return state_; }
  const shell::AppContext& context() const override { return context_; }
  std::shared_ptr<shell::Window> get_webview_window(const std::string& label) override {
    return label == "main" ? window : nullptr;
  }
  void listen(const std::string&, std::function<void(const std::string&)>) override {}
  void emit(const std::string&, const std::string&) override {}

  std::shared_ptr<CountingWindow> window = std::make_shared<CountingWindow>();

 private:
  shell::StateStore state_;
  shell::AppContext context_;
};

}  // namespace fuzz
