// The URL opener on the desktop's default handlers (GIO). Opens only http and https
// addresses: what it is given may come from the network.
#pragma once

#include "shell/app.h"

namespace shell::gtk {

class DesktopOpener : public Opener {
 public:
  // Any thread: the launch itself runs on the main loop, and the caller waits for its outcome
  // (never call it from the main thread while holding it up).
  Status open_url(const std::string& url) override;
};

// The opener's rule, pure: success for an absolute http or https address whose host the URL
// Standard's host parser takes (IDNA included), with a valid port and no space or control
// character; the path, query and fragment are taken as written, never decoded.
Status check_openable(const std::string& url);

}  // namespace shell::gtk
