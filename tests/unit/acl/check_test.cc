/*
 * Tests shell::acl::check, which decides whether a command may run for a window label (and
 * optionally a web view label) and a content origin, and scope_allows_url, which filters URLs
 * against an allow/deny scope. The fixture resolves a small capability before each test: core and
 * opener default sets, granted to the window "main" for own content only. Most tests query that
 * Resolved table, and one builds a table by hand. Every refusal from check carries the text
 * "Command <name> not allowed by ACL".
 */
#include <gtest/gtest.h>

#include "shell/acl/acl.h"

namespace {

using nlohmann::json;

class Check : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capability names the exact window "main" and no web views, so only that label can match.
    // resolve expands the two default sets into per-command grants and the opener's global scope.
    auto r = shell::acl::resolve(json::parse(R"({"windows":["main"],"webviews":[],"local":true,
        "permissions":["core:default","opener:default"]})"));
    // A fatal failure in SetUp keeps the test body from running, so resolved_ is set whenever a
    // body runs.
    ASSERT_TRUE(r.ok()) << r.error();
    resolved_ = r.value();
  }
  std::shared_ptr<const shell::acl::Resolved> resolved_;
};

// The rows show several rules. Window labels match exactly and case-sensitively, so "Main",
// "main2" and "" are refused. Commands need the full "plugin:<plugin>|<command>" form, with no
// trimming or case folding. Remote content is refused because the grant is local. Commands outside
// the two default sets are refused, such as set_title, close, open_path and deep-link.
TEST_F(Check, DecisionTable) {
  struct Case {
    const char* command;
    const char* window;
    bool own_content;
    bool runs;
  };
  const Case cases[] = {
      {"plugin:app|version", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:app|version", "other", true, false},
      {"plugin:app|version", "Main", true, false},
      {"plugin:app|version", "main2", true, false},
      {"plugin:app|version", "", true, false},
      {"plugin:app|version", "main", false, false},  // remote content
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|close", "main", true, false},
      {"plugin:window|hide", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:deep-link|get_current", "main", true, false},
      {"plugin:deep-link|register", "main", true, false},
      {"plugin:nothing|here", "main", true, false},
      {"plugin:app|Version", "main", true, false},
      {"plugin:app|version ", "main", true, false},
      {"app|version", "main", true, false},
      {"version", "main", true, false},
      {"", "main", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window +
                 (c.own_content ? " (own)" : " (remote)"));
    shell::Status st = shell::acl::check(*resolved_, c.command, c.window, c.own_content);
    EXPECT_EQ(st.ok(), c.runs);
    // Only refusals carry an error, and it embeds the command exactly as passed. For example, ""
    // gives "Command  not allowed by ACL" with two spaces.
    if (!c.runs) {
      EXPECT_EQ(st.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

// The Grant fields are the local flag, the window patterns and the web view patterns. The
// five-argument check also passes a web view label, and a match on either pattern list is enough.
// The local flag must agree with the content origin, so a local grant refuses remote content.
TEST_F(Check, GrantPatternsAreGlobsOverWindowOrWebView) {
  shell::acl::Resolved r;
  r.allowed["plugin:app|name"] = {shell::acl::Grant{true, {"ma?n", "tool-*"}, {"panel"}}};
  EXPECT_TRUE(shell::acl::check(r, "plugin:app|name", "main", true).ok());
  EXPECT_TRUE(shell::acl::check(r, "plugin:app|name", "tool-7", true).ok());
  EXPECT_FALSE(shell::acl::check(r, "plugin:app|name", "other", true).ok());
  // "other" misses both window patterns, so this call passes only through the web view pattern
  // "panel".
  EXPECT_TRUE(shell::acl::check(r, "plugin:app|name", "other", "panel", true).ok());
  EXPECT_FALSE(shell::acl::check(r, "plugin:app|name", "other", "panel", false).ok());
  // A grant for remote pages only does not cover the own content.
  r.allowed["plugin:app|name"] = {shell::acl::Grant{false, {"*"}, {}}};
  EXPECT_FALSE(shell::acl::check(r, "plugin:app|name", "main", true).ok());
}

// The opener scope comes from resolving opener:default. Its allow entries match from the very
// start of the URL and are case-sensitive, so an uppercase scheme or a leading space is refused.
TEST_F(Check, UrlScopeOfTheOpener) {
  const shell::acl::Scope& scope = resolved_->global_scopes.at("opener");
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/path?q=1", true}, {"http://example.com", true},
      {"mailto:someone@example.com", true},   {"tel:+81-3-0000-0000", true},
      {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
      {"ftp://example.com", false},           {"HTTPS://example.com", false},
      {" https://example.com", false},        {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(shell::acl::scope_allows_url(scope, c.url), c.allowed);
  }
  // The copy keeps the fixture's scope unchanged for later tests.
  shell::acl::Scope with_deny = scope;
  with_deny.deny.push_back({{"url", "https://evil.example/*"}});
  with_deny.allow.push_back({{"url", 5}});  // not a text: matches nothing
  EXPECT_FALSE(shell::acl::scope_allows_url(with_deny, "https://evil.example/x"));
  // The malformed allow entry does not make the whole check fail, because the other allow entries
  // still admit good.example.
  EXPECT_TRUE(shell::acl::scope_allows_url(with_deny, "https://good.example/x"));
}

}  // namespace
