/*
 * Rejects any call given to ck_request_task with a fixed not-available text.
 */
#include "backend/src/commands.h"

namespace quillbox {

void ck_request_task(shell::Invoke call) { call.reply.reject("ck_request is not available"); }

}  // namespace quillbox
