// A window of the application together with its web views, as the backend sees it.
// Operations may be called on any thread: on the main thread they run at once and report
// their outcome; elsewhere they are posted to the main loop in order, the caller does not wait,
// and the answer is success once posted (or a failure when the loop takes no more work).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Labels of the web views that the window holds (normally just its own label).
  virtual std::vector<std::string> webview_labels() const = 0;

  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // Shows `count` on the launcher badge, or removes the badge for none.
  virtual Status set_badge_count(std::optional<int64_t> count) = 0;
};

enum class WindowEventKind { kCloseRequested, kFocused, kUnfocused, kResized, kMoved, kDestroyed };

struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;  // kFocused / kUnfocused
  // Set by a handler of kCloseRequested to keep the window alive.
  bool* prevent_close = nullptr;
  void prevent_default() const {
    if (prevent_close != nullptr) *prevent_close = true;
  }
};

enum class RunEventKind { kReady, kExitRequested, kExit, kReopen, kWindowEvent, kOther };

struct RunEvent {
  RunEventKind kind;
  std::optional<int> exit_code = std::nullopt;  // kExitRequested
  bool has_visible_windows = false;             // kReopen
};

}  // namespace shell
