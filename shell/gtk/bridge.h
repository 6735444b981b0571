// The bridge between the page and the shell: a script injected at document start into the top
// frame of the shell's own pages, defining the global object `shell`, and the script message
// handler that receives its calls. A call must carry the shell's per-process key and come from
// a page of the shell's own origin; anything else is dropped unanswered. A call that passes is
// always answered: arguments that cannot be read as JSON reject it with a text. A byte payload
// reaches `on_call` without its bytes, which no command takes. Main thread.
#pragma once

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/gtk/gtk_main_thread.h"
#include "shell/invoke.h"
#include "shell/result.h"

namespace shell::gtk {

inline constexpr char kBridgeHandlerName[] = "shellInvoke";

// The system's random source, as getrandom(2).
using RandomFill = ssize_t (*)(void* buffer, std::size_t length, unsigned flags);

// The per-process key: 16 bytes from `fill`, as hexadecimal. Fails when the source fails
// (other than by an interrupting signal) or gives nothing; it is never asked again after that.
Result<std::string> make_bridge_key(RandomFill fill = ::getrandom);

// The script that defines `shell` for a page; `key` is embedded in its closure.
std::string bridge_script(const std::string& key);

using CallSink = std::function<void(Invoke call)>;

// Installs the script and the handler on `manager`. `on_call` receives each accepted call
// with its command, body and reply set; the caller fills in the web view and window.
void install_bridge(WebKitUserContentManager* manager, WebKitWebView* webview,
                    const std::string& key, GtkMainThread& main_thread, CallSink on_call);

// Whether `uri` is a page of the shell's own origin.
bool is_own_origin(const char* uri);

}  // namespace shell::gtk
