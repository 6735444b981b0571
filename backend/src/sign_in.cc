/*
 * A sign_in command that always rejects with a fixed text.
 */
#include "backend/src/commands.h"

namespace quillbox {

void sign_in_task(shell::Invoke call) { call.reply.reject("sign_in is not available"); }

}  // namespace quillbox
