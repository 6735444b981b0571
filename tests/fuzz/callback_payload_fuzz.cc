// Feeds arbitrary payloads to the callback-link handler with one sign-in pending, and checks
// what must hold for every input: at most one token, never empty, always valid UTF-8; the
// sender taken exactly when a token went out; the window shown exactly then, once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/src/callback_link.h"
#include "backend/src/url/url.h"
#include "shell/utf8.h"
#include "tests/fuzz/fuzz_app.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* app = new fuzz::FuzzApp();
  const std::string payload(reinterpret_cast<const char*>(data), size);

  // The URL parser alone, on bytes that JSON would never let through.
  if (auto url = quillbox::url::parse_absolute_url(payload); url.ok()) {
    check(!url->scheme.empty());
    for (char c : url->scheme) check(!(c >= 'A' && c <= 'Z'));
  }

  auto& pending = quillbox::auth_callback_state(*app).pending_sign_in;
  auto [sender, receiver] = quillbox::text_channel();
  pending.lock().value() = std::move(sender);
  app->window->shows = 0;

  quillbox::handle_open_url_event(*app, payload);

  const bool taken = pending.lock().value() == nullptr;
  std::string token;
  const auto past = std::chrono::steady_clock::time_point::min();
  const bool got_token = receiver.receive(past, token) == quillbox::ReceiveStatus::kText;
  check(taken == got_token);
  check(app->window->shows == (got_token ? 1 : 0));
  if (got_token) {
    check(!token.empty());
    check(shell::utf8_lossy(token) == token);
    std::string more;
    check(receiver.receive(past, more) == quillbox::ReceiveStatus::kDisconnected);
  }
  pending.lock().value().reset();
  return 0;
}
