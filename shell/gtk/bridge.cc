/*
 * Makes the per-process key, builds the injected script around it, and wires up the script message
 * handler that turns each page message into an Invoke. A message is first checked against the web
 * view's current address and the key. Only after both pass is a Reply created, and every later
 * path answers it, either by rejecting with a text or by handing the Invoke to `on_call`. Replies
 * reach WebKit through GtkMainThread, and the sink holds its own references to the reply and the
 * JavaScript context until then.
 */
#include "shell/gtk/bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "shell/asset_serving.h"
#include "shell/command_name.h"

namespace shell::gtk {

// Reads until all 16 bytes are filled, because the source may return fewer than asked. A return of
// 0 is taken as failure, so the loop cannot spin forever.
Result<std::string> make_bridge_key(RandomFill fill) {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = fill(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;  // a signal came first; ask again
    } else {
      // No source of randomness (for example a sandbox that refuses the call): no key.
      return fail(std::string("bridge key: no random bytes: ") +
                  (n < 0 ? std::strerror(errno) : "the source gave none"));
    }
  }
  // Two lowercase digits per byte make the key 32 characters of 0-9 and a-f. `buf` holds the two
  // digits plus snprintf's terminating NUL.
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

// The key is spliced into a JavaScript string literal without escaping, so it must hold no quote,
// backslash or line break. Keys from make_bridge_key hold only hexadecimal digits.
std::string bridge_script(const std::string& key) {
  return R"JS((function () {
  "use strict";
  const key = ")JS" +
         key + R"JS(";
  const handler = window.webkit.messageHandlers.)JS" +
         kBridgeHandlerName + R"JS(;
  // Any value as a text; a value that refuses even that (an object without a primitive value)
  // must not turn a rejection into a throw.
  function text(value) {
    try { return String(value); } catch (e) { return "a value that cannot be shown as text"; }
  }
  // The name and the arguments travel as JSON text, so a lone surrogate reaches the shell as
  // it was written, what JSON cannot hold fails here, and every failure reaches the caller as
  // a text: invoke always answers a promise.
  function invoke(cmd, args) {
    let name = "?";
    let sent;
    try {
      name = String(cmd);
      const message = { key: key, cmd: JSON.stringify(name) };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        // Every command refuses a byte payload, so only the fact that it is one is sent: a
        // large one is refused at once instead of being copied and parsed.
        message.bytes = true;
      } else {
        message.args = args === undefined ? "{}" : JSON.stringify(args);
        if (message.args === undefined) throw new TypeError("not a JSON value");
      }
      sent = handler.postMessage(message);
    } catch (e) {
      return Promise.reject("invalid args for command `" + name + "`: " + text(e));
    }
    return sent.then(function (reply) {
      let answer = null;
      try { answer = JSON.parse(reply); } catch (e) {}
      if (answer === null || typeof answer !== "object") throw "the shell's answer cannot be read";
      if (answer.ok) return answer.value;
      throw answer.error;
    }, function (e) { throw text(e); });
  }
  const app = Object.freeze({
    getVersion: function () { return invoke("plugin:app|version", {}); },
    getName: function () { return invoke("plugin:app|name", {}); },
    getIdentifier: function () { return invoke("plugin:app|identifier", {}); },
  });
  const deepLink = Object.freeze({
    getCurrent: function () { return invoke("plugin:deep-link|get_current", {}); },
  });
  const opener = Object.freeze({
    openUrl: function (url) { return invoke("plugin:opener|open_url", { url: url }); },
  });
  Object.defineProperty(window, "shell", {
    value: Object.freeze({ invoke: invoke, app: app, deepLink: deepLink, opener: opener }),
    writable: false, configurable: false, enumerable: true,
  });
})();)JS";
}

// The character after the origin must end it, so only the origin itself, or the origin followed by
// a path, query or fragment, passes. A longer host that merely starts with the same text is
// refused.
bool is_own_origin(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view address(uri);
  if (!address.starts_with(kOwnOrigin)) return false;
  std::string_view rest = address.substr(kOwnOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

namespace {

// Answers one page call on the main thread; the page's promise settles with the envelope.
class BridgeReplySink : public ReplySink {
 public:
  // Takes its own references on the reply and the context, so both outlive the signal emission
  // that delivered them.
  BridgeReplySink(WebKitScriptMessageReply* reply, JSCContext* context, GtkMainThread& main_thread)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        main_thread_(main_thread) {}

  // A null reply means deliver already moved the references into its posted task. Otherwise the
  // sink is being dropped unanswered, and it only releases them, inside run_or_post.
  ~BridgeReplySink() override {
    if (reply_ == nullptr) return;
    auto* reply = reply_;
    auto* context = context_;
    main_thread_.run_or_post([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // `payload` is inserted unchanged, so it must already be JSON text; the script reads `ok` and
  // then `value` or `error`. For example deliver(true, "42") gives {"ok":true,"value":42}.
  void deliver(bool ok, std::string payload) override {
    std::string envelope =
        ok ? "{\"ok\":true,\"value\":" + payload + "}" : "{\"ok\":false,\"error\":" + payload + "}";
    auto* reply = reply_;
    auto* context = context_;
    // Clearing the members hands the references to the task and tells the destructor not to
    // release them a second time.
    reply_ = nullptr;
    context_ = nullptr;
    main_thread_.run_or_post([reply, context, envelope = std::move(envelope)] {
      JSCValue* value = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  GtkMainThread& main_thread_;
};

struct BridgeState {
  std::string key;
  WebKitWebView* webview;
  GtkMainThread* main_thread;
  CallSink on_call;
};

// The message's member `name` when it is a string, as UTF-8 with any U+0000 kept.
std::optional<std::string> string_member(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  JSCValue* value = jsc_value_object_get_property(message, name);
  std::optional<std::string> text;
  // Reading through a length-carrying byte buffer instead of a C string keeps an embedded U+0000
  // from cutting the text short. A missing member is undefined, not a string, so it yields
  // nullopt.
  if (GBytes* utf8 = jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(utf8, &size));
    text.emplace(data == nullptr ? "" : data, size);
    g_bytes_unref(utf8);
  }
  g_object_unref(value);
  return text;
}

// Only the boolean true counts. A `bytes` member of 1 or "true" is not a byte payload, and the
// call goes on to the JSON arguments.
bool is_true_member(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) return false;
  JSCValue* value = jsc_value_object_get_property(message, name);
  bool is_true = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  return is_true;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  // A call from another address, or one whose key is missing or differs, returns here without any
  // answer.
  if (!is_own_origin(webkit_web_view_get_uri(state->webview))) return TRUE;
  if (string_member(value, "key") != state->key) return TRUE;
  // From here on the call is our page's own: it is answered whatever it holds.
  Reply answer(
      std::make_shared<BridgeReplySink>(reply, jsc_value_get_context(value), *state->main_thread));
  std::optional<std::string> cmd_json = string_member(value, "cmd");
  // `cmd` must be a string holding the JSON text of one string. A missing member and malformed
  // text end in the same rejection.
  std::optional<CommandName> name = cmd_json ? read_command_name(*cmd_json) : std::nullopt;
  if (!name) {
    answer.reject("invalid call: no command name");
    return TRUE;
  }
  // No command's name holds a lone surrogate: such a name is none of them, whatever it holds.
  if (!name->well_formed) {
    answer.reject("Command " + name->text + " not found");
    return TRUE;
  }
  std::string cmd = std::move(name->text);
  if (is_true_member(value, "bytes")) {
    state->on_call(Invoke{std::move(cmd), RawBytes{}, "", nullptr, nullptr, std::move(answer)});
    return TRUE;
  }
  // A lone surrogate arrives as an escape that no JSON reader may accept.
  nlohmann::json json =
      nlohmann::json::parse(string_member(value, "args").value_or("{}"), nullptr, false);
  if (json.is_discarded()) {
    answer.reject("invalid args for command `" + cmd + "`: the arguments cannot be read as JSON");
    return TRUE;
  }
  state->on_call(Invoke{std::move(cmd), std::move(json), "", nullptr, nullptr, std::move(answer)});
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, WebKitWebView* webview,
                    const std::string& key, GtkMainThread& main_thread, CallSink on_call) {
  // The script is injected at document start, and only into top frames whose address matches this
  // pattern, so `shell` exists before the page's own scripts run.
  static const char* const kAllowList[] = {"app://localhost/*", nullptr};
  std::string source = bridge_script(key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowList, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  // The state lives as long as the signal connection: the destroy notify passed below deletes it
  // when the handler is disconnected.
  auto* state = new BridgeState{key, webview, &main_thread, std::move(on_call)};
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), state,
      [](gpointer data, GClosure*) { delete static_cast<BridgeState*>(data); }, G_CONNECT_DEFAULT);
  // The handler is registered in the default script world (null world name), the same world the
  // user script is created in.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

}  // namespace shell::gtk
