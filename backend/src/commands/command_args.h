// The arguments of each keyed command, taken from a call in the order the command takes them.
// Each taker stops at the first argument that fails and answers its whole error text (the
// invalid-argument text, or the shell's text for a foreign calling web view). Pure: no reply
// is touched, so the tasks, the inline commands and the fuzzer share these. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/invoke.h"
#include "shell/result.h"

namespace quillbox {

struct CkRequestArgs {
  std::string method;
  std::string url;
  std::optional<std::string> body;
};

struct SignInArgs {
  shell::App* app = nullptr;  // not owned; lives as long as the application
  std::string auth_url;
};

struct SetBadgeArgs {
  std::shared_ptr<shell::Window> window;
  std::int64_t count = 0;
};

struct SetOverlayArgs {
  std::shared_ptr<shell::Window> window;
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool clear = false;
};

// The application handle of a call; fails only when the shell handed none.
shell::Result<shell::App*> take_app_handle(const shell::Invoke& call);

shell::Result<CkRequestArgs> take_ck_request_args(const shell::Invoke& call);
shell::Result<SignInArgs> take_sign_in_args(const shell::Invoke& call);
shell::Result<SetBadgeArgs> take_set_badge_args(const shell::Invoke& call);
shell::Result<SetOverlayArgs> take_set_overlay_args(const shell::Invoke& call);

}  // namespace quillbox
