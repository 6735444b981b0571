// https through the relay against a local TLS service: a certificate signed by a root of the
// compiled-in list is verified and answered; one that no root signs is refused before any
// request goes out, however many calls have shared the parsed list before. An https proxy is
// verified against the same list.
#include <gtest/gtest.h>

#include <string>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_tls.h"
#include "tests/unit/relay/proxy_env_guard.h"

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

// Three rounds check that the outcome for each server stays the same after the root list has
// already been used by earlier calls.
TEST(CkRequestHttps, SignedByARootIsAnsweredSignedByNoneIsRefused) {
  if (!testing::have_test_root()) GTEST_SKIP() << "built without QUILLBOX_TEST_ROOT";
  testing::ProxyEnvGuard env;
  auto answer_path = [](const RecordedRequest& request) {
    return http_answer(200, "{\"path\":\"" + request.target + "\"}");
  };
  TestHttpServer trusted(answer_path, TestHttpServer::Connections::kOneRequest,
                         testing::signed_identity());
  // Same handler as `trusted`, but it presents an identity no compiled-in root signs.
  TestHttpServer stranger(answer_path, TestHttpServer::Connections::kOneRequest,
                          testing::stranger_identity());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    shell::Result<CkResponse> answer = ck_request("POST", trusted.url("/records"), "{}");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "{\"path\":\"/records\"}");

    shell::Result<CkResponse> refused = ck_request("GET", stranger.url("/"), std::nullopt);
    ASSERT_FALSE(refused.ok()) << "answered with status " << refused->status;
    // The error must begin with this prefix, so it is the certificate check that fails and not
    // some later step.
    EXPECT_EQ(refused.error().rfind("HTTP request failed: SSL certificate problem: ", 0), 0u)
        << refused.error();
  }
  // One request per round reached the trusted server. The stranger's handshake fails before any
  // request bytes are sent, so it records none.
  EXPECT_EQ(trusted.requests().size(), 3u);
  EXPECT_TRUE(stranger.requests().empty()) << "a request went out to an unverified host";
}

TEST(CkRequestHttps, HttpsProxyIsVerifiedAgainstTheSameRoots) {
  if (!testing::have_test_root()) GTEST_SKIP() << "built without QUILLBOX_TEST_ROOT";
  auto act_as_proxy = [](const RecordedRequest& request) {
    return http_answer(200, "via " + request.target);
  };
  TestHttpServer trusted(act_as_proxy, TestHttpServer::Connections::kOneRequest,
                         testing::signed_identity());
  TestHttpServer stranger(act_as_proxy, TestHttpServer::Connections::kOneRequest,
                          testing::stranger_identity());
  // The .invalid host is never resolved; the request goes to the proxy, which echoes the absolute
  // URL it was asked for.
  const std::string address = "http://quillbox.invalid/tasks";

  testing::ProxyEnvGuard env;
  // The proxy's origin is an https address, so the link to the proxy itself is TLS and must pass
  // the same certificate check.
  env.set("HTTP_PROXY", trusted.origin());
  shell::Result<CkResponse> answer = ck_request("GET", address, std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->body, "via " + address);

  env.set("HTTP_PROXY", stranger.origin());
  shell::Result<CkResponse> refused = ck_request("GET", address, std::nullopt);
  ASSERT_FALSE(refused.ok()) << "answered with status " << refused->status;
  // Only "certificate" is required here, since the failure happens on the link to the proxy.
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  EXPECT_TRUE(stranger.requests().empty());
}

}  // namespace
}  // namespace quillbox
