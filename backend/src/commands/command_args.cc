/*
 * Reads each command's arguments through shell::ArgReader in a fixed order. It returns the first
 * failing argument's error unchanged and moves the values it read into the plain argument structs.
 */
#include "backend/src/commands/command_args.h"

#include "shell/args.h"

namespace quillbox {

shell::Result<shell::App*> take_app_handle(const shell::Invoke& call) {
  // The error names the command, as in "sign_in: the application handle is gone".
  if (call.app == nullptr) return shell::fail(call.command + ": the application handle is gone");
  return call.app;
}

// method, url and body are read in that order; the first one to fail decides the error.
shell::Result<CkRequestArgs> take_ck_request_args(const shell::Invoke& call) {
  shell::ArgReader args(call);
  auto method = args.text("method");
  if (!method) return shell::fail(method.error());
  auto url = args.text("url");
  if (!url) return shell::fail(url.error());
  auto body = args.optional_text("body");
  if (!body) return shell::fail(body.error());
  return CkRequestArgs{std::move(method).value(), std::move(url).value(), std::move(body).value()};
}

shell::Result<SignInArgs> take_sign_in_args(const shell::Invoke& call) {
  // The handle is checked before authUrl, so a call lacking both reports the missing handle.
  auto app = take_app_handle(call);
  if (!app) return shell::fail(app.error());
  shell::ArgReader args(call);
  auto auth_url = args.text("authUrl");
  if (!auth_url) return shell::fail(auth_url.error());
  return SignInArgs{app.value(), std::move(auth_url).value()};
}

shell::Result<SetBadgeArgs> take_set_badge_args(const shell::Invoke& call) {
  shell::ArgReader args(call);
  // The calling window comes first, so a call from a foreign web view fails on that before count
  // is looked at.
  auto window = args.calling_window();
  if (!window) return shell::fail(window.error());
  auto count = args.i64("count");
  if (!count) return shell::fail(count.error());
  return SetBadgeArgs{std::move(window).value(), count.value()};
}

shell::Result<SetOverlayArgs> take_set_overlay_args(const shell::Invoke& call) {
  shell::ArgReader args(call);
  auto window = args.calling_window();
  if (!window) return shell::fail(window.error());
  auto rgba = args.bytes("rgba");
  if (!rgba) return shell::fail(rgba.error());
  auto width = args.u32("width");
  if (!width) return shell::fail(width.error());
  auto height = args.u32("height");
  if (!height) return shell::fail(height.error());
  auto clear = args.boolean("clear");
  if (!clear) return shell::fail(clear.error());
  return SetOverlayArgs{std::move(window).value(), std::move(rgba).value(), width.value(),
                        height.value(), clear.value()};
}

}  // namespace quillbox
