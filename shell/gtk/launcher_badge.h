// The launcher badge through the Unity LauncherEntry interface, on the application's own
// session-bus connection: an Update signal for each change, and the LauncherEntry object at
// the signals' path, whose Query answers the current count and visibility, so that a dock
// started later shows the badge at once. Main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/result.h"

namespace shell::gtk {

class LauncherBadge {
 public:
  // The entry of `desktop_id` ("com.kelm.quillbox.desktop.desktop"), exported on
  // `connection`; with no connection every change fails.
  LauncherBadge(GDBusConnection* connection, std::string desktop_id);
  ~LauncherBadge();  // withdraws the object
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;

  // Shows `count`, or hides the badge for none.
  Status set(std::optional<std::int64_t> count);
  // Part of the exit work: a shown badge is hidden, and the signal is on the wire before the
  // process ends.
  void hide_for_exit();

 private:
  GVariant* properties() const;  // floating a{sv}

  GDBusConnection* connection_;
  std::string uri_;
  guint registration_ = 0;
  std::optional<std::int64_t> count_;
};

}  // namespace shell::gtk
