#include "shell/plugins.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "backend/src/app_context.h"
#include "backend/src/embedded_context.h"
#include "shell/acl/acl.h"

namespace {

using nlohmann::json;

// Answers window queries from a table; records every request. Main thread only.
class StandInHost : public shell::PluginHost {
 public:
  // The host owns its context. Tests reach ctx_ directly, for example to clear the acl.
  explicit StandInHost(shell::AppContext ctx) : ctx_(std::move(ctx)) {}
  const shell::AppContext& context() const override { return ctx_; }
  // The URL is logged before the outcome is chosen, so a failed open still appears in opened_.
  shell::Status open_url(const std::string& url) override {
    opened_.push_back(url);
    if (!open_error_.empty()) return shell::fail(open_error_);
    return shell::Status::success();
  }
  // Answers are keyed "label/command". A missing key gives the failure text that the page receives
  // unchanged.
  shell::Result<json> window_query(const std::string& label, const std::string& command) override {
    queries_.push_back(label + "/" + command);
    auto it = answers_.find(label + "/" + command);
    if (it == answers_.end()) return shell::fail("window " + label + ": no such window");
    return it->second;
  }

  shell::AppContext ctx_;
  std::map<std::string, json> answers_;
  std::string open_error_;
  std::vector<std::string> opened_;
  std::vector<std::string> queries_;
};

// Captures the reply. The payload arrives as JSON text and is parsed here. count shows how many
// times deliver ran.
struct Answer : shell::ReplySink {
  void deliver(bool ok_, std::string payload_) override {
    ++count;
    ok = ok_;
    payload = json::parse(payload_);
  }
  int count = 0;
  bool ok = false;
  json payload;
};

class PluginCommands : public ::testing::Test {
 protected:
  // These tests depend on the ACL carried by this context, which refuses deep-link and
  // window-changing commands. A null acl would make every call fail.
  void SetUp() override {
    auto ctx = quillbox::build_app_context(generated::kPageTable);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    ASSERT_NE(ctx->acl, nullptr);
    host_ = std::make_unique<StandInHost>(std::move(ctx.value()));
  }

  // Runs one call from the web view `label` and returns its single answer.
  Answer call(const std::string& command, json args = json::object(),
              const std::string& label = "main", bool own_content = true) {
    // The sink is shared so it outlives the Invoke and its Reply and can be read after the block.
    auto sink = std::make_shared<Answer>();
    {
      shell::Invoke invoke{command, std::move(args), label, nullptr, nullptr, shell::Reply(sink)};
      shell::handle_plugin_command(*host_, invoke, own_content);
      EXPECT_TRUE(invoke.reply.answered()) << command;
    }
    EXPECT_EQ(sink->count, 1) << command << " must be answered exactly once";
    return *sink;
  }

  // The same refusal text that check produces.
  static std::string refused(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
  }

  std::unique_ptr<StandInHost> host_;
};

TEST_F(PluginCommands, ApplicationPluginAnswers) {
  // Payloads are JSON values: bundle_type answers null and supports_multiple_windows answers
  // false.
  const std::pair<const char*, json> cases[] = {
      {"plugin:app|version", "1.0.0"},
      {"plugin:app|name", "Quillbox"},
      {"plugin:app|identifier", "com.kelm.quillbox.desktop"},
      {"plugin:app|shell_version", shell::kShellVersion},
      {"plugin:app|bundle_type", nullptr},
      {"plugin:app|supports_multiple_windows", false},
  };
  for (const auto& [command, expected] : cases) {
    SCOPED_TRACE(command);
    Answer a = call(command);
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(a.payload, expected);
  }
}

// The ACL allows both commands, since they are in core:app's default set, but the shell refuses
// them with a reason instead of pretending to register.
TEST_F(PluginCommands, ListenersAreRefusedNotFaked) {
  for (const char* command : {"plugin:app|register_listener", "plugin:app|remove_listener"}) {
    SCOPED_TRACE(command);
    Answer a = call(command, {{"event", "theme"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "Command " + std::string(command) +
                             " is not served by this shell: application listeners are not "
                             "supported");
  }
}

// Every row is refused by the ACL: commands outside the default sets, a window other than "main",
// or remote content. The arguments carry a url and a path, so any handler that reached the host
// would leave a trace.
TEST_F(PluginCommands, RefusedCallsRunNothing) {
  struct Case {
    const char* command;
    const char* label;
    bool own_content;
  };
  const Case cases[] = {
      {"plugin:deep-link|get_current", "main", true},
      {"plugin:deep-link|register", "main", true},
      {"plugin:deep-link|unregister", "main", true},
      {"plugin:deep-link|is_registered", "main", true},
      {"plugin:window|set_title", "main", true},
      {"plugin:window|close", "main", true},
      {"plugin:window|hide", "main", true},
      {"plugin:opener|open_path", "main", true},
      {"plugin:app|version", "other", true},
      {"plugin:window|title", "other", true},
      {"plugin:app|version", "main", false},
      {"plugin:opener|open_url", "main", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.label);
    Answer a = call(c.command, {{"url", "https://example.com"}, {"path", "/etc/passwd"}}, c.label,
                    c.own_content);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, refused(c.command));
  }
  // Both logs stay empty, so every refusal stops before the host is touched.
  EXPECT_TRUE(host_->opened_.empty());
  EXPECT_TRUE(host_->queries_.empty());
}

TEST_F(PluginCommands, WindowQueriesGoToTheHost) {
  host_->answers_["main/title"] = "Quillbox";
  host_->answers_["main/inner_size"] = {{"width", 420}, {"height", 640}};
  host_->answers_["main/is_visible"] = true;

  Answer title = call("plugin:window|title", {{"label", "main"}});
  EXPECT_TRUE(title.ok);
  EXPECT_EQ(title.payload, "Quillbox");
  // Without a "label" argument, the query uses the calling web view's label, here "main".
  Answer size = call("plugin:window|inner_size");  // no label: the calling window
  EXPECT_TRUE(size.ok);
  EXPECT_EQ(size.payload, json::parse(R"({"width":420,"height":640})"));
  EXPECT_TRUE(call("plugin:window|is_visible").payload.get<bool>());

  // The host's failure reaches the page unchanged; a named window is asked about, not "main".
  Answer gone = call("plugin:window|is_focused", {{"label", "settings"}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.payload, "window settings: no such window");
  // The query log follows call order and shows which label each call asked about.
  EXPECT_EQ(host_->queries_, (std::vector<std::string>{"main/title", "main/inner_size",
                                                       "main/is_visible", "settings/is_focused"}));
}

// Each command is allowed by the ACL but has no handler. The answer names the command, and no
// window query is made, not even for the window commands.
TEST_F(PluginCommands, AllowedButUnservedCommandsSayWhich) {
  for (const char* command :
       {"plugin:menu|new", "plugin:image|new", "plugin:event|listen", "plugin:path|join",
        "plugin:tray|set_tooltip", "plugin:webview|webview_size", "plugin:resources|close",
        "plugin:window|current_monitor", "plugin:window|internal_toggle_maximize",
        "plugin:opener|reveal_item_in_dir"}) {
    SCOPED_TRACE(command);
    Answer a = call(command);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "Command " + std::string(command) + " is not served by this shell");
  }
  EXPECT_TRUE(host_->queries_.empty());
}

// Allowed URLs answer null and reach the host in call order.
TEST_F(PluginCommands, OpenUrlHonoursTheScope) {
  Answer ok = call("plugin:opener|open_url", {{"url", "https://example.com/help"}});
  EXPECT_TRUE(ok.ok) << ok.payload;
  EXPECT_EQ(ok.payload, nullptr);
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@example.com"}}).ok, true);
  EXPECT_EQ(host_->opened_,
            (std::vector<std::string>{"https://example.com/help", "mailto:a@example.com"}));

  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host",
                          "https://example.com/\nx", "https://a.example/\x7f"}) {
    SCOPED_TRACE(url);
    Answer a = call("plugin:opener|open_url", {{"url", url}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "Not allowed to open url " + std::string(url));
  }
  // Still two: none of the refused URLs reached the host.
  EXPECT_EQ(host_->opened_.size(), 2u);
}

TEST_F(PluginCommands, OpenUrlArgumentsAndHostFailure) {
  struct Case {
    const char* name;
    shell::InvokeBody body;
    const char* error;
  };
  // Argument errors name the key and the command. A RawBytes body is not a JSON object, and a
  // non-null "with" is refused. None of these cases reach the host.
  const Case cases[] = {
      {"missing url", json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"url not a text", json{{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: number, expected a string"},
      {"bytes payload", shell::RawBytes{1, 2},
       "invalid args `url` for command `open_url`: command open_url expected a value for key url "
       "but the IPC call used a bytes payload"},
      {"chosen application", json{{"url", "https://example.com"}, {"with", "firefox"}},
       "Command plugin:opener|open_url: opening with a chosen application is not supported by "
       "this shell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sink = std::make_shared<Answer>();
    // Built directly rather than through call() because the body is an InvokeBody, which can hold
    // bytes.
    shell::Invoke invoke{"plugin:opener|open_url", c.body, "main", nullptr, nullptr,
                         shell::Reply(sink)};
    shell::handle_plugin_command(*host_, invoke, true);
    ASSERT_EQ(sink->count, 1);
    EXPECT_FALSE(sink->ok);
    EXPECT_EQ(sink->payload, c.error);
  }
  EXPECT_TRUE(host_->opened_.empty());

  host_->open_error_ = "open url: no handler for https";
  // "with": null counts as no chosen application. The host's own failure text then reaches the
  // page unchanged.
  Answer a = call("plugin:opener|open_url", {{"url", "https://example.com"}, {"with", nullptr}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "open url: no handler for https");
}

TEST_F(PluginCommands, NoPermissionSetRefusesEverything) {
  // With no permission set at all, every command is refused with the ACL text.
  host_->ctx_.acl = nullptr;
  Answer a = call("plugin:app|version");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, refused("plugin:app|version"));
}

}  // namespace
