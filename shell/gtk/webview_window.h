// A GTK toplevel window holding one WebKit web view of the same label. Created and destroyed
// on the main thread; its Window operations may be called from any thread (see window.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/app_context.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/window.h"

namespace shell::gtk {

class WebviewWindow : public Window, public std::enable_shared_from_this<WebviewWindow> {
 public:
  using BadgeSender = std::function<Status(std::optional<std::int64_t>)>;
  using EventSink = std::function<void(WebviewWindow&, const WindowEvent&)>;

  // Builds the window from `config` with `webview` inside; nothing is shown until show().
  // Its icons: `icon` (the default) and the other drawn `sizes` of the same picture.
  static std::shared_ptr<WebviewWindow> create(const WindowConfig& config, WebKitWebView* webview,
                                               const Icon& icon, const std::vector<IconFile>& sizes,
                                               GtkApplication* app, GtkMainThread& main_thread,
                                               BadgeSender badge, EventSink events);
  ~WebviewWindow() override;

  const std::string& label() const override { return label_; }
  std::vector<std::string> webview_labels() const override { return {label_}; }
  Status unminimize() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status set_badge_count(std::optional<std::int64_t> count) override;

  // Where set_focus() takes the startup identity to present the window with (main thread):
  // the identity of the launch that asked for the window, or empty.
  void set_startup_id_source(std::function<std::string()> take) { startup_ids_ = std::move(take); }

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }

 private:
  WebviewWindow(std::string label, GtkMainThread& main_thread)
      : label_(std::move(label)), main_thread_(main_thread) {}
  // Runs `op` on the main thread: at once there, else posted (success once posted).
  Status on_main(std::function<Status(WebviewWindow&)> op);

  std::string label_;
  GtkMainThread& main_thread_;
  GtkWindow* window_ = nullptr;  // owned by GTK; valid until destroyed
  WebKitWebView* webview_ = nullptr;
  BadgeSender badge_;
  EventSink events_;
  std::function<std::string()> startup_ids_;
};

}  // namespace shell::gtk
