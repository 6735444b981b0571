// What a launch's command line and startup data tell the running shell: which arguments are
// links of the deep-link facility's schemes, and which startup-notification identity the
// desktop gave it. Pure logic, no display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// The arguments (without the program name) whose scheme, compared without letter case, is one
// of `schemes` (lower case), in their order and unchanged.
std::vector<std::string> deep_link_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes);

// The identities a launch may carry: DESKTOP_STARTUP_ID (X11 startup notification) and
// XDG_ACTIVATION_TOKEN (Wayland activation); empty when absent.
struct StartupIdentity {
  std::string desktop_startup_id;
  std::string activation_token;
};

// The identity to present a window with on this display: on Wayland the activation token
// (else the startup id, where launchers put the token too); on X11 only the startup id.
std::string identity_for_display(const StartupIdentity& identity, bool wayland);

// The X server time in a startup id of the form "..._TIME<decimal>", if it has one.
std::optional<std::uint32_t> startup_id_time(const std::string& startup_id);

}  // namespace shell
