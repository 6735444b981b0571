/*
 * Parses launch arguments and startup identities with plain string work: filtering deep links by
 * scheme, choosing the identity for the display, and reading an X server time out of a startup id.
 */
#include "shell/launch_args.h"

#include <algorithm>

namespace shell {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string> deep_link_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const std::string& arg : args) {
    const std::size_t colon = arg.find(':');
    // No colon, or one at the very start, means there is no scheme, so the argument is skipped.
    if (colon == std::string::npos || colon == 0) continue;
    std::string scheme = arg.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ascii_lower);
    // With schemes {"myapp"}, "MyApp:open" is kept as written, while "other:x" is not.
    if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) links.push_back(arg);
  }
  return links;
}

std::string identity_for_display(const StartupIdentity& identity, bool wayland) {
  if (wayland && !identity.activation_token.empty()) return identity.activation_token;
  return identity.desktop_startup_id;
}

std::optional<std::uint32_t> startup_id_time(const std::string& startup_id) {
  constexpr char kMark[] = "_TIME";
  const std::size_t at = startup_id.rfind(kMark);
  if (at == std::string::npos) return std::nullopt;
  const std::string digits = startup_id.substr(at + sizeof kMark - 1);
  // Ten digits keep the 64-bit sum from overflowing; the check below then rejects values past
  // UINT32_MAX, such as 4294967296.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t time = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    time = time * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (time > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(time);
}

}  // namespace shell
