#include "shell/gtk/bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/asset_serving.h"

namespace shell::gtk {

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
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

std::string bridge_script(const std::string& key) {
  return R"JS((function () {
  "use strict";
  const key = ")JS" +
         key + R"JS(";
  const handler = window.webkit.messageHandlers.)JS" +
         kBridgeHandlerName + R"JS(;
  function invoke(cmd, args) {
    const message = { key: key, cmd: String(cmd) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message.bytes = Array.from(new Uint8Array(args instanceof ArrayBuffer ? args : args.buffer));
    } else {
      message.args = args === undefined ? {} : args;
    }
    return handler.postMessage(message).then(function (reply) {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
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
  BridgeReplySink(WebKitScriptMessageReply* reply, JSCContext* context, GtkMainThread& main_thread)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        main_thread_(main_thread) {}

  ~BridgeReplySink() override {
    if (reply_ == nullptr) return;
    auto* reply = reply_;
    auto* context = context_;
    main_thread_.run_or_post([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void deliver(bool ok, std::string payload) override {
    std::string envelope =
        ok ? "{\"ok\":true,\"value\":" + payload + "}" : "{\"ok\":false,\"error\":" + payload + "}";
    auto* reply = reply_;
    auto* context = context_;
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

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  if (!is_own_origin(webkit_web_view_get_uri(state->webview))) return TRUE;
  char* json_text = jsc_value_to_json(value, 0);
  if (json_text == nullptr) return TRUE;
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  g_free(json_text);
  if (!message.is_object()) return TRUE;
  auto key = message.find("key");
  auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string() || key->get<std::string>() != state->key)
    return TRUE;
  if (cmd == message.end() || !cmd->is_string()) return TRUE;

  InvokeBody body = nlohmann::json::object();
  if (auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_array()) {
    RawBytes raw;
    for (const auto& b : *bytes) raw.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);
    body = std::move(raw);
  } else if (auto args = message.find("args"); args != message.end()) {
    body = *args;
  }
  Invoke call{cmd->get<std::string>(),
              std::move(body),
              "",
              nullptr,
              nullptr,
              Reply(std::make_shared<BridgeReplySink>(reply, jsc_value_get_context(value),
                                                      *state->main_thread))};
  state->on_call(std::move(call));
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, WebKitWebView* webview,
                    const std::string& key, GtkMainThread& main_thread, CallSink on_call) {
  static const char* const kAllowList[] = {"app://localhost/*", nullptr};
  std::string source = bridge_script(key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowList, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* state = new BridgeState{key, webview, &main_thread, std::move(on_call)};
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_message), state,
      [](gpointer data, GClosure*) { delete static_cast<BridgeState*>(data); }, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

}  // namespace shell::gtk
