// libFuzzer target for the argument reader. The input is a command name, a newline, and the
// argument text: JSON when it parses, else taken as a raw byte payload. Every keyed command's
// argument taking runs on it, once from the window's own web view and once from a foreign one,
// and what it answers is checked against the input. A violation aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/src/commands/command_args.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "tests/fuzz/aborting_app.h"

namespace {

using nlohmann::json;

class StubWindow : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  std::vector<std::string> webview_labels() const override { return {label_}; }
  shell::Status unminimize() override { return {}; }
  shell::Status show() override { return {}; }
  shell::Status hide() override { return {}; }
  shell::Status set_focus() override { return {}; }
  shell::Status set_badge_count(std::optional<int64_t>) override { return {}; }

 private:
  std::string label_ = "main";
};

// The takers only pass the handle on; any use of it here is a fault.
class StubApp : public fuzz::AbortingApp {};

void require(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A failure is the invalid-argument text of one of the command's keys, or (for the commands
// that take the calling window) the window's refusal.
void check_failure(const std::string& error, const std::string& name,
                   std::initializer_list<const char*> keys, bool takes_window) {
  bool framed = false;
  for (const char* key : keys)
    framed = framed || starts_with(error, std::string("invalid args `") + key + "` for command `" +
                                              name + "`: ");
  require(framed || (takes_window && starts_with(error, "calling window: ")));
  (void)shell::json_string_text(error);  // the reply's encoding must not throw
}

const json* member(const shell::Invoke& call, const char* key) {
  const json* args = std::get_if<json>(&call.body);
  if (!args || !args->is_object() || !args->contains(key)) return nullptr;
  return &(*args)[key];
}

void take_all(const shell::Invoke& call, bool own_webview) {
  const std::string& name = call.command;

  if (auto ck = quillbox::take_ck_request_args(call)) {
    require(member(call, "method") && *member(call, "method") == ck->method);
    require(member(call, "url") && *member(call, "url") == ck->url);
    const json* body = member(call, "body");
    require(ck->body ? (body && *body == *ck->body) : (!body || body->is_null()));
  } else {
    check_failure(ck.error(), name, {"method", "url", "body"}, false);
  }

  if (auto sign_in = quillbox::take_sign_in_args(call)) {
    require(sign_in->app == call.app);
    require(member(call, "authUrl") && *member(call, "authUrl") == sign_in->auth_url);
  } else {
    check_failure(sign_in.error(), name, {"authUrl"}, false);
  }

  if (auto badge = quillbox::take_set_badge_args(call)) {
    require(own_webview && badge->window == call.window);
    const json* count = member(call, "count");
    require(count && count->is_number_integer() && *count == badge->count);
  } else {
    check_failure(badge.error(), name, {"count"}, true);
  }

  if (auto overlay = quillbox::take_set_overlay_args(call)) {
    require(own_webview);
    const json* rgba = member(call, "rgba");
    require(rgba && rgba->is_array() && rgba->size() == overlay->rgba.size());
    for (std::size_t i = 0; i < overlay->rgba.size(); ++i) require((*rgba)[i] == overlay->rgba[i]);
    require(*member(call, "width") == overlay->width);
    require(*member(call, "height") == overlay->height);
    require(*member(call, "clear") == overlay->clear);
  } else {
    check_failure(overlay.error(), name, {"rgba", "width", "height", "clear"}, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string name(input.substr(0, newline));
  std::string text(newline == std::string_view::npos ? "" : input.substr(newline + 1));

  json parsed = json::parse(text, nullptr, false);
  shell::InvokeBody body = parsed.is_discarded()
                               ? shell::InvokeBody(shell::RawBytes(text.begin(), text.end()))
                               : shell::InvokeBody(std::move(parsed));
  auto window = std::make_shared<StubWindow>();
  static StubApp app;

  for (bool own : {true, false}) {
    shell::Invoke call{name, body, own ? "main" : "foreign", window, &app, shell::Reply(nullptr)};
    take_all(call, own);
  }
  return 0;
}
