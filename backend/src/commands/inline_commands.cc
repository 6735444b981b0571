#include "backend/src/commands/inline_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "backend/src/commands/command_args.h"
#include "backend/src/window_handlers.h"

namespace generated {
// The moment of this build in seconds since the epoch (the generated build_time.cc).
extern const std::int64_t kBuildEpoch;
}  // namespace generated

namespace quillbox {

void run_set_badge(shell::Invoke& call) {
  auto args = take_set_badge_args(call);
  if (!args) return call.reply.reject(args.error());
  std::optional<std::int64_t> badge;
  if (args->count > 0) badge = args->count;
  // A badge that cannot be shown is not the page's concern.
  (void)args->window->set_badge_count(badge);
  call.reply.resolve_null();
}

void run_set_overlay(shell::Invoke& call) {
  // Taken only so that ill-formed calls are refused; there is no overlay icon here.
  auto args = take_set_overlay_args(call);
  if (!args) return call.reply.reject(args.error());
  call.reply.resolve_null();
}

void run_build_epoch(shell::Invoke& call) {
  call.reply.resolve_json(std::to_string(generated::kBuildEpoch));
}

void run_quit_app(shell::Invoke& call) {
  auto app = take_app_handle(call);
  if (!app) return call.reply.reject(app.error());
  exit_app(*app.value());
  call.reply.resolve_null();
}

}  // namespace quillbox
