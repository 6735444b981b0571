// One call from the page: a command name, its arguments (a JSON object, or a raw byte
// payload), the calling web view and the reply. The reply is answered exactly once; a reply
// dropped unanswered rejects the page's call, so no promise is left hanging.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/window.h"

namespace shell {

class App;

// The JSON text of a string; ill-formed UTF-8 is replaced rather than refused.
inline std::string json_string_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Where a reply goes. The shell's bridge implements it; tests record into it. Thread-safe:
// `deliver` may be called on any thread and must hand the answer to the page on the main thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // ok: `payload` is the JSON text of the value. !ok: `payload` is the JSON text of the error
  // value (for the six commands always a JSON string).
  virtual void deliver(bool ok, std::string payload) = 0;
};

class Reply {
 public:
  explicit Reply(std::shared_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::move(other.sink_);
    }
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { drop(); }

  // Each answers the call; an already answered reply ignores later answers.
  void resolve_json(std::string json_text) {
    if (auto sink = take()) sink->deliver(true, std::move(json_text));
  }
  void resolve(const nlohmann::json& value) {
    resolve_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void resolve_null() { resolve_json("null"); }
  void reject(const std::string& error_text) {
    if (auto sink = take()) sink->deliver(false, json_string_text(error_text));
  }
  bool answered() const { return !sink_; }

 private:
  std::shared_ptr<ReplySink> take() { return std::move(sink_); }
  void drop() {
    if (auto sink = take())
      sink->deliver(false, json_string_text("the call was dropped unanswered"));
  }
  std::shared_ptr<ReplySink> sink_;
};

using RawBytes = std::vector<std::uint8_t>;
using InvokeBody = std::variant<nlohmann::json, RawBytes>;

struct Invoke {
  std::string command;
  InvokeBody body;
  // The web view that made the call: its label and its window (nullptr when gone).
  std::string webview_label;
  std::shared_ptr<Window> window;
  App* app = nullptr;
  Reply reply;
};

}  // namespace shell
