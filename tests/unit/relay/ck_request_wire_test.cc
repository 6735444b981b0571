// What the relay puts on the wire: the method, the body and exactly which headers.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

struct WireCase {
  const char* name;
  std::string method;
  std::optional<std::string> body;
  const char* sent_method;
  std::set<std::string> header_names;
};

const std::set<std::string> kPlain = {"host", "accept"};
const std::set<std::string> kWithBody = {"host", "accept", "content-type", "content-length"};
const std::set<std::string> kEmptyPost = {"host", "accept", "content-length"};

TEST(CkRequestWire, MethodBodyAndHeadersTable) {
  testing::ProxyEnvGuard env;
  TestHttpServer server([](const RecordedRequest&) { return http_answer(200, "ok"); });
  const WireCase cases[] = {
      {"POST with a body", "POST", "{\"a\":1}", "POST", kWithBody},
      {"POST without a body", "POST", std::nullopt, "POST", kEmptyPost},
      {"POST with the empty body", "POST", "", "POST", kWithBody},
      {"lower-case post with a body", "post", "{\"b\":2}", "GET", kWithBody},
      {"lower-case post without a body", "post", std::nullopt, "GET", kPlain},
      {"PUT with a body", "PUT", "{\"c\":3}", "GET", kWithBody},
      {"DELETE", "DELETE", std::nullopt, "GET", kPlain},
      {"the empty method", "", std::nullopt, "GET", kPlain},
      {"GET with the empty body", "GET", "", "GET", kWithBody},
      {"POST with a space", "POST ", std::nullopt, "GET", kPlain},
      {"non-ASCII and NUL in the body", "POST", std::string("{\"t\":\"\xE6\x97\xA5\"}\0x", 13),
       "POST", kWithBody},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    shell::Result<CkResponse> answer = ck_request(c.method, server.url("/echo?q=1"), c.body);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& sent = requests.back();
    EXPECT_EQ(sent.method, c.sent_method);
    EXPECT_EQ(sent.target, "/echo?q=1");
    EXPECT_EQ(sent.version, "HTTP/1.1");
    // Nothing else: no user-agent, accept-encoding, expect, cookie or connection header.
    EXPECT_EQ(sent.header_names(), c.header_names);
    EXPECT_EQ(sent.header("accept"), "*/*");
    EXPECT_EQ(sent.body, c.body.value_or(""));
    if (c.body) {
      EXPECT_EQ(sent.header("content-type"), "application/json");
      EXPECT_EQ(sent.header("content-length"), std::to_string(c.body->size()));
    } else if (sent.header("content-length")) {
      EXPECT_EQ(sent.header("content-length"), "0");
    }
  }
}

TEST(CkRequestWire, NoCookieIsKeptBetweenCalls) {
  testing::ProxyEnvGuard env;
  TestHttpServer server([](const RecordedRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: s=1\r\n\r\nok");
  });
  for (int i = 0; i < 3; ++i) {
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
  for (const RecordedRequest& request : server.requests()) {
    EXPECT_FALSE(request.header("cookie")) << "a cookie was kept between calls";
  }
}

}  // namespace
}  // namespace quillbox
