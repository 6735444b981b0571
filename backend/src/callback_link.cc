#include "backend/src/callback_link.h"

#include <memory>
#include <optional>
#include <utility>

#include "backend/src/auth_callback_state.h"
#include "backend/src/url/form_urlencoded.h"
#include "backend/src/url/url_list.h"
#include "backend/src/window_handlers.h"

namespace quillbox {
namespace {

constexpr char kCallbackScheme[] = "cloudkit-icloud.com.kelm.quillbox";
constexpr char kCallbackHost[] = "callback";
constexpr char kTokenName[] = "ckWebAuthToken";

// The token of a callback link: the first ckWebAuthToken pair decides, and an empty value
// means no token.
std::optional<std::string> callback_token(const url::Url& link) {
  if (link.scheme != kCallbackScheme) return std::nullopt;
  if (link.host != kCallbackHost) return std::nullopt;
  if (!link.query) return std::nullopt;
  for (auto& pair : url::parse_form_urlencoded(*link.query)) {
    if (pair.name != kTokenName) continue;
    if (pair.value.empty()) return std::nullopt;
    return std::move(pair.value);
  }
  return std::nullopt;
}

}  // namespace

void handle_open_url_event(shell::App& app, const std::string& payload) {
  // One bad element voids the whole event, so every URL is parsed before any is used.
  auto links = url::parse_url_array(payload);
  if (!links) return;
  for (const url::Url& link : *links) {
    auto token = callback_token(link);
    if (!token) continue;
    std::unique_ptr<TextSender> sender;
    {
      auto guard = auth_callback_state(app).pending_sign_in.lock();
      if (guard.poisoned()) continue;
      sender = std::move(guard.value());
    }
    if (!sender) continue;  // nothing pending: the token is dropped, the window stays
    // A failed send means the wait has already ended; the window is shown all the same.
    (void)sender->send(std::move(*token));
    show_main_window(app);
    sender.reset();
  }
}

}  // namespace quillbox
