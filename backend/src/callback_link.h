// The sign-in callback link: "cloudkit-icloud.com.kelm.quillbox://callback?ckWebAuthToken=…".
#pragma once

#include <string>

#include "shell/app.h"

namespace quillbox {

// Handles one "deep-link://new-url" event: `payload` is a JSON array of URL texts. Hands the
// first token found to the pending sign-in and shows the window. Main thread; reports nothing.
void handle_open_url_event(shell::App& app, const std::string& payload);

}  // namespace quillbox
