// The tray icon: a StatusNotifierItem (libayatana-appindicator) with a menu of plain text
// entries. The icon image is written as a PNG into a directory only the user can read, under
// $XDG_RUNTIME_DIR, and removed again when the icon goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/app.h"

namespace shell::gtk {

class TrayIcon {
 public:
  using Activated = std::function<void(const std::string& id)>;

  // Builds and shows the icon; `on_activate` gets the id of each chosen entry.
  static Result<std::unique_ptr<TrayIcon>> create(const TrayIconSpec& spec, Activated on_activate);
  ~TrayIcon();

 private:
  TrayIcon() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The private directory for the icon image: $XDG_RUNTIME_DIR/quillbox-tray, mode 0700.
Result<std::string> tray_image_directory();

}  // namespace shell::gtk
