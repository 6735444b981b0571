#include "backend/src/commands.h"

namespace quillbox {

bool dispatch_command(shell::Invoke&) { return false; }

}  // namespace quillbox
