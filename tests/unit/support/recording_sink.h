// A ReplySink that records every answer with the thread it came from, and lets a test wait a
// bounded time for answers that a task delivers later.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invoke.h"

namespace fake {

struct Answer {
  bool ok = false;
  std::string payload;  // JSON text
  std::thread::id thread;

  // The error text of a rejection (the payload is a JSON string).
  std::string error_text() const {
    auto value = nlohmann::json::parse(payload, nullptr, false);
    return value.is_string() ? value.get<std::string>() : "<not a JSON string: " + payload + ">";
  }
};

class RecordingSink : public shell::ReplySink {
 public:
  void deliver(bool ok, std::string payload) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      answers_.push_back(Answer{ok, std::move(payload), std::this_thread::get_id()});
    }
    cv_.notify_all();
  }

  std::vector<Answer> answers() const {
    std::lock_guard<std::mutex> lock(mu_);
    return answers_;
  }

  // Waits until at least `count` answers arrived or `limit` passed; true when they arrived.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

// A call from web view `webview_label` of `window`, answering into `sink`.
inline shell::Invoke make_call(std::string command, shell::InvokeBody body,
                               std::shared_ptr<shell::Window> window, shell::App* app,
                               std::shared_ptr<RecordingSink> sink,
                               std::string webview_label = "main") {
  return shell::Invoke{std::move(command),
                       std::move(body),
                       std::move(webview_label),
                       std::move(window),
                       app,
                       shell::Reply(std::move(sink))};
}

}  // namespace fake
