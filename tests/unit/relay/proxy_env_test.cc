#include "backend/src/relay/proxy_env.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillbox::relay {
namespace {

EnvLookup fake_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ProxyForScheme, PrecedenceTable) {
  const struct {
    const char* name;
    const char* scheme;
    std::map<std::string, std::string> env;
    std::string proxy;
    std::string no_proxy;
  } cases[] = {
      {"nothing set", "http", {}, "", ""},
      {"lower case first", "http", {{"http_proxy", "a"}, {"HTTP_PROXY", "b"}}, "a", ""},
      {"upper-case HTTP_PROXY", "http", {{"HTTP_PROXY", "b"}, {"ALL_PROXY", "c"}}, "b", ""},
      {"scheme before all", "https", {{"HTTPS_PROXY", "s"}, {"all_proxy", "c"}}, "s", ""},
      {"all_proxy before ALL_PROXY", "https", {{"all_proxy", "c"}, {"ALL_PROXY", "d"}}, "c", ""},
      {"other scheme's proxy ignored", "https", {{"http_proxy", "a"}}, "", ""},
      {"empty skipped", "http", {{"http_proxy", ""}, {"ALL_PROXY", "d"}}, "d", ""},
      {"no_proxy before NO_PROXY", "http", {{"no_proxy", "x"}, {"NO_PROXY", "y"}}, "", "x"},
      {"NO_PROXY", "http", {{"NO_PROXY", "y"}, {"HTTP_PROXY", "b"}}, "b", "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyChoice choice = proxy_for_scheme(c.scheme, fake_env(c.env));
    EXPECT_EQ(choice.proxy, c.proxy);
    EXPECT_EQ(choice.no_proxy, c.no_proxy);
  }
}

}  // namespace
}  // namespace quillbox::relay
