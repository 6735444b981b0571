// Proxies from the environment, with the test server standing in as an HTTP proxy.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

// Plain proxied requests get "via proxy"; CONNECT gets a 403, so an https call fails but the
// tunnel request is still recorded.
std::optional<std::string> act_as_proxy(const RecordedRequest& request) {
  // Tunnels are refused: enough to see that the request came here.
  if (request.method == "CONNECT") return std::string("HTTP/1.1 403 Forbidden\r\n\r\n");
  return http_answer(200, "via proxy");
}

struct ProxyCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;  // "PROXY" stands for the proxy's address
  bool via_proxy;
};

// For http addresses, HTTP_PROXY, http_proxy, ALL_PROXY and all_proxy all route through the proxy,
// and http_proxy wins over ALL_PROXY. HTTPS_PROXY and empty values are ignored. A NO_PROXY or
// no_proxy entry that matches the host, or "*", goes direct, while a non-matching entry keeps the
// proxy.
TEST(CkRequestProxy, HttpAddressTable) {
  const ProxyCase cases[] = {
      {"HTTP_PROXY", {{"HTTP_PROXY", "PROXY"}}, true},
      {"http_proxy", {{"http_proxy", "PROXY"}}, true},
      {"ALL_PROXY", {{"ALL_PROXY", "PROXY"}}, true},
      {"all_proxy", {{"all_proxy", "PROXY"}}, true},
      {"http_proxy before ALL_PROXY", {{"http_proxy", "PROXY"}, {"ALL_PROXY", "DEAD"}}, true},
      {"HTTPS_PROXY is not for http", {{"HTTPS_PROXY", "PROXY"}}, false},
      {"an empty value counts as unset", {{"HTTP_PROXY", ""}}, false},
      {"NO_PROXY names the host", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
      {"no_proxy names the host",
       {{"ALL_PROXY", "PROXY"}, {"no_proxy", "localhost,127.0.0.1"}},
       false},
      {"NO_PROXY *", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "*"}}, false},
      {"NO_PROXY names another host", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "example.org"}}, true},
  };
  TestHttpServer proxy(act_as_proxy);
  TestHttpServer origin([](const RecordedRequest&) { return http_answer(200, "direct"); });
  TestHttpServer dead([](const RecordedRequest&) { return http_answer(200, "wrong proxy"); });
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProxyEnvGuard env;
    for (const auto& [name, value] : c.env) {
      const std::string v = value;
      // "DEAD" maps to a server that must never be contacted; any other value is set as written.
      env.set(name, v == "PROXY" ? proxy.origin() : v == "DEAD" ? dead.origin() : v);
    }
    // Counting before each row lets the check below see exactly this row's proxied request.
    const std::size_t proxied_before = proxy.requests().size();
    shell::Result<CkResponse> answer = ck_request("GET", origin.url("/tasks?x=1"), std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->body, c.via_proxy ? "via proxy" : "direct");
    if (c.via_proxy) {
      ASSERT_EQ(proxy.requests().size(), proxied_before + 1);
      // A proxied http request carries the absolute URL, query included, as its target.
      EXPECT_EQ(proxy.requests().back().target, origin.url("/tasks?x=1"));
    }
  }
  // The http_proxy-before-ALL_PROXY row never touched the dead server, which checks the
  // precedence.
  EXPECT_EQ(dead.connection_count(), 0u);
}

// For https addresses, HTTPS_PROXY, https_proxy or ALL_PROXY makes the relay ask the proxy for a
// tunnel with CONNECT.
TEST(CkRequestProxy, HttpsAddressTunnelsThroughHttpsProxyOrAllProxy) {
  TestHttpServer proxy(act_as_proxy);
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(name);
    testing::ProxyEnvGuard env;
    env.set(name, proxy.origin());
    const std::size_t before = proxy.requests().size();
    // Never resolved here: the proxy is asked for the tunnel by name.
    shell::Result<CkResponse> answer =
        ck_request("GET", "https://quillbox.invalid/database", std::nullopt);
    EXPECT_FALSE(answer.ok());  // the tunnel was refused
    ASSERT_EQ(proxy.requests().size(), before + 1);
    EXPECT_EQ(proxy.requests().back().method, "CONNECT");
    // The tunnel target is host:port, with 443 filled in because the URL gives no port.
    EXPECT_EQ(proxy.requests().back().target, "quillbox.invalid:443");
  }
}

// The first hop is http and HTTPS_PROXY does not apply, so it goes direct; the https redirect
// target is then reached through a CONNECT to the proxy.
TEST(CkRequestProxy, EachRedirectHopTakesTheProxyOfItsScheme) {
  testing::ProxyEnvGuard env;
  TestHttpServer proxy(act_as_proxy);
  TestHttpServer origin([](const RecordedRequest&) {
    return http_answer(302, "", "Location: https://quillbox.invalid/next\r\n");
  });
  env.set("HTTPS_PROXY", proxy.origin());
  shell::Result<CkResponse> answer = ck_request("GET", origin.url("/"), std::nullopt);
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(origin.requests().size(), 1u);  // the http hop went direct
  ASSERT_EQ(proxy.requests().size(), 1u);   // the https hop through the proxy
  EXPECT_EQ(proxy.requests()[0].target, "quillbox.invalid:443");
}

}  // namespace
}  // namespace quillbox
