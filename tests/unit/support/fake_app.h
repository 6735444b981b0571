// A stand-in for the shell's application handle and window: records what the backend asks
// for, and lets a test make any operation fail. Override only what a test needs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"

namespace fake {

// Records each window operation as a word ("unminimize", "show", "hide", "focus",
// "badge:5", "badge:none"). Operations named in `failing` report an error but are recorded.
class FakeWindow : public shell::Window {
 public:
  // Each window starts with one web view whose label matches its own, so a lookup by the main
  // label finds it unless a test rewrites webview_labels_.
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {
    webview_labels_ = {label_};
  }
  const std::string& label() const override { return label_; }
  std::vector<std::string> webview_labels() const override { return webview_labels_; }

  shell::Status unminimize() override { return record("unminimize"); }
  shell::Status show() override { return record("show"); }
  shell::Status hide() override { return record("hide"); }
  shell::Status set_focus() override { return record("focus"); }
  // An empty count is recorded as "badge:none" and a count of 5 as "badge:5"; for failures both
  // count as kind "badge" (see record).
  shell::Status set_badge_count(std::optional<int64_t> count) override {
    return record(count ? "badge:" + std::to_string(*count) : "badge:none");
  }

  std::vector<std::string> ops() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ops_;
  }
  // Failures are keyed by the part of an op before any colon, so fail("badge") fails every badge
  // call whatever the count; a name never recorded has no effect.
  void fail(const std::string& op) {
    std::lock_guard<std::mutex> lock(mu_);
    failing_.insert(op);
  }

  // Public so a test can give the window other web views, or none of its own, before calling the
  // code under test.
  std::vector<std::string> webview_labels_;

 private:
  // The op is appended before the failure check, so a failing call still appears in ops(). For
  // "badge:5" the kind is "badge"; with no colon, find returns npos and substr keeps the whole
  // word.
  shell::Status record(const std::string& op) {
    std::lock_guard<std::mutex> lock(mu_);
    ops_.push_back(op);
    std::string kind = op.substr(0, op.find(':'));
    if (failing_.count(kind)) return shell::fail(kind + " failed: window is gone");
    return shell::Status::success();
  }
  std::string label_;
  mutable std::mutex mu_;
  std::vector<std::string> ops_;
  std::set<std::string> failing_;
};

// Runs posted work when the test calls drain(); the "main thread" is the test's thread.
class FakeMainThread : public shell::MainThread {
 public:
  bool is_current() const override { return std::this_thread::get_id() == owner_; }
  // After close() every post returns false and its work is dropped; work queued earlier stays
  // until drain().
  bool post(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(work));
    return true;
  }
  // Runs everything posted so far (and what that posts); returns how many ran.
  int drain() {
    int n = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (queue_.empty()) return n;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // The lock is released before running work, so work that posts more does not deadlock; what
      // it posts joins the same queue and runs in this same call before the count is returned.
      work();
      ++n;
    }
  }
  void close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }

 private:
  // Captured when the fake is built, so is_current() is true only on the thread that constructed
  // it.
  std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

class FakeOpener : public shell::Opener {
 public:
  // The url is recorded even when the call fails; an empty error_ means success, so fail_with("")
  // restores it.
  shell::Status open_url(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mu_);
    opened_.push_back(url);
    if (!error_.empty()) return shell::fail(error_);
    return shell::Status::success();
  }
  std::vector<std::string> opened() {
    std::lock_guard<std::mutex> lock(mu_);
    return opened_;
  }
  void fail_with(std::string error) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = std::move(error);
  }

 private:
  std::mutex mu_;
  std::vector<std::string> opened_;
  std::string error_;
};

class FakeApp : public shell::App {
 public:
  // The app holds one window labelled "main"; get_webview_window returns it only for that exact
  // label, and nullptr for every label after remove_window().
  FakeApp() : window_(std::make_shared<FakeWindow>("main")) {}

  shell::StateStore& state() override { return state_; }
  // Not a member: every FakeApp returns the same shell::shared_runtime().
  shell::Runtime& runtime() override { return shell::shared_runtime(); }
  shell::MainThread& main_thread() override { return main_thread_; }
  const shell::AppContext& context() const override { return context_; }
  shell::Opener& opener() override { return opener_; }

  std::shared_ptr<shell::Window> get_webview_window(const std::string& label) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (window_ && label == window_->label()) return window_;
    return nullptr;
  }

  void listen(const std::string& event, std::function<void(const std::string&)> h) override {
    listeners_[event].push_back(std::move(h));
  }
  // Handlers run synchronously on the emitting thread, in the order they were added; an event
  // nobody listens for calls nothing.
  void emit(const std::string& event, const std::string& payload) override {
    for (auto& h : listeners_[event]) h(payload);
  }

  // Each step is recorded in calls_ before its failure check, so a failing step is the last entry.
  // Menu items fail when fail_step_ is "menu_item:" plus their id, and are created enabled.
  shell::Result<shell::MenuItem> create_menu_item(const std::string& id,
                                                  const std::string& text) override {
    calls_.push_back("menu_item:" + id);
    if (fail_step_ == "menu_item:" + id) return shell::fail("menu item " + id + " failed");
    return shell::MenuItem{id, text, true};
  }
  shell::Result<shell::Menu> create_menu(std::vector<shell::MenuItem> items) override {
    calls_.push_back("menu");
    if (fail_step_ == "menu") return shell::fail("menu failed");
    return shell::Menu{std::move(items)};
  }
  // Recorded as "tray:" plus the spec id, but fails on fail_step_ "tray" whatever the id; tray_ is
  // set only on success, so a failed setup leaves it empty.
  shell::Status create_tray_icon(shell::TrayIconSpec spec) override {
    calls_.push_back("tray:" + spec.id);
    if (fail_step_ == "tray") return shell::fail("tray icon failed");
    tray_ = std::make_unique<shell::TrayIconSpec>(std::move(spec));
    return shell::Status::success();
  }

  // The code is recorded before the refusal, so a test sees the request even when exit_refused_
  // makes it fail.
  shell::Status request_exit(int code) override {
    std::lock_guard<std::mutex> lock(mu_);
    exit_requests_.push_back(code);
    if (exit_refused_) return shell::fail("event loop has ended");
    return shell::Status::success();
  }
  // Throwing keeps the function from returning, as noreturn requires, and lets a test catch the
  // code instead of the process ending.
  [[noreturn]] void exit_now(int code) override { throw ExitNow{code}; }

  // Test controls and records.
  struct ExitNow {
    int code;
  };
  void remove_window() {
    std::lock_guard<std::mutex> lock(mu_);
    window_.reset();
  }
  // After remove_window() this returns nullptr, so a test that removes the window keeps its own
  // copy first.
  std::shared_ptr<FakeWindow> window() { return window_; }
  std::vector<int> exit_requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return exit_requests_;
  }

  // Public so tests set inputs (context_, fail_step_, exit_refused_) and read records (calls_,
  // listeners_, tray_) directly.
  shell::StateStore state_;
  FakeMainThread main_thread_;
  shell::AppContext context_;
  FakeOpener opener_;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners_;
  std::vector<std::string> calls_;
  std::string fail_step_;
  std::unique_ptr<shell::TrayIconSpec> tray_;
  bool exit_refused_ = false;

 private:
  std::mutex mu_;
  std::shared_ptr<FakeWindow> window_;
  std::vector<int> exit_requests_;
};

}  // namespace fake
