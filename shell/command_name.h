// The command name of a page call. The bridge sends it as the JSON text of the page's string,
// as it sends the arguments: a JavaScript string is UTF-16 and may hold lone surrogates, which
// no UTF-8 text can, and a conversion that stopped or skipped at one would hand on another name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct CommandName {
  // UTF-8; a lone surrogate of the page's string stands here as U+FFFD, for display only.
  std::string text;
  // False when the page's string held a lone surrogate: such a name matches no command.
  bool well_formed = true;
};

// Reads `json_text`, the JSON text of one string and nothing else. nullopt when it is not.
std::optional<CommandName> read_command_name(std::string_view json_text);

}  // namespace shell
