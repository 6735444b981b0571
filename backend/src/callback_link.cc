#include "backend/src/callback_link.h"

namespace quillbox {

void handle_open_url_event(shell::App&, const std::string&) {}

}  // namespace quillbox
