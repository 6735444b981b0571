// Redirects: followed up to ten in a row from their head, each hop with the method the status
// calls for.
#include <gtest/gtest.h>

#include <string>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers 200 with "arrived".
std::optional<std::string> chain(const RecordedRequest& request) {
  const std::string prefix = "/hop/";
  // The digits after "/hop/" count the hops still to go. For example, /hop/2 redirects to /hop/1,
  // then to /hop/0, which answers; that is three requests in all.
  int left = std::stoi(request.target.substr(prefix.size()));
  if (left == 0) return http_answer(200, "arrived");
  return http_answer(302, "moved", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
}

TEST(CkRequestRedirect, TenInARowAreFollowedTheEleventhIsRefused) {
  testing::ProxyEnvGuard env;
  TestHttpServer server(chain);

  // Ten redirects plus the first request make 11 requests, ending at /hop/0.
  shell::Result<CkResponse> ten = ck_request("GET", server.url("/hop/10"), std::nullopt);
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "arrived");
  EXPECT_EQ(server.requests().size(), 11u);

  // From /hop/11 the relay follows ten redirects down to /hop/1, then refuses the eleventh
  // redirect that /hop/1 sends, and fails with "redirect" in the text.
  shell::Result<CkResponse> eleven = ck_request("GET", server.url("/hop/11"), std::nullopt);
  ASSERT_FALSE(eleven.ok());
  EXPECT_NE(eleven.error().find("redirect"), std::string::npos) << eleven.error();
  // The first request and its ten followed redirects; /hop/0 is never asked for.
  EXPECT_EQ(server.requests().size(), 11u + 11u);
  EXPECT_EQ(server.requests().back().target, "/hop/1");
}

TEST(CkRequestRedirect, FollowedToAnotherServerWithTheLastStatus) {
  testing::ProxyEnvGuard env;
  TestHttpServer target([](const RecordedRequest&) { return http_answer(404, "not here"); });
  // A 301 with an absolute Location on another server; the final hop's 404 is returned as the
  // answer, not turned into a failure.
  TestHttpServer origin([&](const RecordedRequest&) {
    return http_answer(301, "", "Location: " + target.url("/moved") + "\r\n");
  });
  shell::Result<CkResponse> answer = ck_request("GET", origin.url("/start"), std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(answer->body, "not here");
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(target.requests()[0].target, "/moved");
}

// One redirect status and starting method, with the method and body expected on the hop that
// follows.
struct HopCase {
  int status;
  const char* method;
  const char* next_method;
  bool next_has_body;
};

TEST(CkRequestRedirect, MethodAndBodyOfTheNextHopTable) {
  testing::ProxyEnvGuard env;
  // After POST, 301, 302 and 303 switch to GET and drop the body, while 307 and 308 keep POST and
  // the body. A 302 after PUT switches to GET but keeps the body.
  const HopCase cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
      {307, "POST", "POST", true}, {308, "POST", "POST", true}, {302, "PUT", "GET", true},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " after " + c.method);
    int status = c.status;
    // The status is captured by value, so the handler does not depend on the loop variable.
    TestHttpServer server([status](const RecordedRequest& request) {
      if (request.target == "/done") return http_answer(200, "done");
      return http_answer(status, "", "Location: /done\r\n");
    });
    shell::Result<CkResponse> answer = ck_request(c.method, server.url("/form"), "{\"x\":1}");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->body, "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, c.next_method);
    EXPECT_EQ(requests[1].body, c.next_has_body ? "{\"x\":1}" : "");
    // A Content-Type header goes out exactly when the body does.
    EXPECT_EQ(requests[1].header("content-type").has_value(), c.next_has_body);
  }
}

TEST(CkRequestRedirect, OnlyToHttpAndHttps) {
  testing::ProxyEnvGuard env;
  // Locations with any scheme other than http or https make the call fail rather than be followed.
  for (const char* location : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(location);
    TestHttpServer server([&](const RecordedRequest&) {
      return http_answer(302, "", std::string("Location: ") + location + "\r\n");
    });
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
    EXPECT_FALSE(answer.ok());
  }
}

// A redirect's body is never part of the answer: one cut short by the closing connection and
// one that never comes are both followed from the head.
TEST(CkRequestRedirect, FollowedFromTheHeadWhateverBecomesOfItsBody) {
  testing::ProxyEnvGuard env;
  struct BodyCase {
    const char* name;
    TestHttpServer::Connections connections;
  };
  const BodyCase cases[] = {
      {"3 of 100 bytes, then the close", TestHttpServer::Connections::kOneRequest},
      {"3 of 100 bytes, then nothing more", TestHttpServer::Connections::kHeldAfterAnswer},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server(
        [](const RecordedRequest& request) -> std::optional<std::string> {
          if (request.target == "/done") return http_answer(200, "done");
          // The head promises 100 bytes but only "abc" follows. The relay must move on to /done
          // without waiting for the missing 97 bytes, whether the connection then closes or stays
          // open.
          return std::string(
              "HTTP/1.1 302 Found\r\nContent-Length: 100\r\nLocation: /done\r\n\r\nabc");
        },
        c.connections);
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/start"), std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "done");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/done");
  }
}

TEST(CkRequestRedirect, A3xxWithoutLocationIsTheAnswer) {
  testing::ProxyEnvGuard env;
  // A 3xx with no Location is not followed; its status and body are the result.
  TestHttpServer server([](const RecordedRequest&) { return http_answer(302, "stay"); });
  shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->body, "stay");
}

}  // namespace
}  // namespace quillbox
