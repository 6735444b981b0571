// The tray icon: a StatusNotifierItem (libayatana-appindicator) with a menu of plain text
// entries, or, with no StatusNotifier host on the bus, the library's XEmbed fallback, which
// carries the same tooltip. Its images are written by shell/tray_images.h and removed again
// when the icon goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell::gtk {

class TrayIcon {
 public:
  using Activated = std::function<void(const std::string& id)>;

  // Builds and shows the icon; `sizes` are other drawn sizes of `spec.icon`'s picture.
  // `on_activate` gets the id of each chosen entry. Images that processes which no longer
  // run left behind are removed first.
  static Result<std::unique_ptr<TrayIcon>> create(const TrayIconSpec& spec,
                                                  const std::vector<IconFile>& sizes,
                                                  Activated on_activate);
  ~TrayIcon();  // withdraws the icon and removes its images

  // Removes the image files only: for an exit that can no longer reach the display.
  void remove_images();

 private:
  TrayIcon() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::gtk
