// How the relay turns what the server answers into CkResponse, and when it fails instead.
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

// One row: the raw bytes the server writes back, and the status and body ck_request must report
// for them.
struct AnswerCase {
  const char* name;
  std::string raw_answer;
  int status;
  std::string body;
};

TEST(CkRequestAnswer, StatusAndBodyTable) {
  testing::ProxyEnvGuard env;
  // Any complete answer counts as success, 500 included. Invalid bytes become the three-byte
  // sequence shown, whatever charset is announced, while valid sequences stay as they are.
  // Content-Encoding is not decoded. Chunks are joined, and a body without a length runs to the
  // close. An interim 100 is skipped. A NUL byte survives because the body is a length-carrying
  // std::string.
  const AnswerCase cases[] = {
      {"421 with a JSON body", http_answer(421, R"({"serverErrorCode":"AUTHENTICATION_REQUIRED"})"),
       421, R"({"serverErrorCode":"AUTHENTICATION_REQUIRED"})"},
      {"500 is an answer too", http_answer(500, "oops"), 500, "oops"},
      {"an empty body", http_answer(204, ""), 204, ""},
      {"0xFF between multi-byte characters", http_answer(200, "\xC3\xA9\xFF\xE6\x97\xA5"), 200,
       "\xC3\xA9\xEF\xBF\xBD\xE6\x97\xA5"},
      {"ISO-8859-1 announced, read as UTF-8",
       http_answer(200, "caf\xE9 \xC3\xA9", "Content-Type: text/plain; charset=ISO-8859-1\r\n"),
       200, "caf\xEF\xBF\xBD \xC3\xA9"},
      {"content encoding left alone", http_answer(200, "not gzip", "Content-Encoding: gzip\r\n"),
       200, "not gzip"},
      {"chunked transfer put together",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       200, "abcde"},
      {"body up to the close, without a length",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close", 200, "until close"},
      {"after an interim 100 Continue", "HTTP/1.1 100 Continue\r\n\r\n" + http_answer(200, "final"),
       200, "final"},
      {"a NUL byte kept", http_answer(200, std::string("a\0b", 3)), 200, std::string("a\0b", 3)},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per row keeps one row's connection from serving another.
    TestHttpServer server([&](const RecordedRequest&) { return c.raw_answer; });
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
  }
}

TEST(CkRequestAnswer, FailsWithoutACompleteAnswer) {
  testing::ProxyEnvGuard env;
  // Every row cuts the exchange short or is not HTTP at all, so none yields a status line and a
  // complete body.
  const std::pair<const char*, std::string> cases[] = {
      {"closed in the middle of the body",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part"},
      {"closed before the head is complete", "HTTP/1.1 200 OK\r\nContent-"},
      {"closed inside the head after a 100 Continue",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"},
      {"closed without a byte", ""},
      {"not HTTP", "hello\r\n\r\n"},
  };
  for (const auto& [name, raw] : cases) {
    SCOPED_TRACE(name);
    TestHttpServer server([&](const RecordedRequest&) { return raw; });
    shell::Result<CkResponse> answer = ck_request("GET", server.url("/"), std::nullopt);
    ASSERT_FALSE(answer.ok());
    // rfind with position 0 tests for the prefix; the next check requires the error to fit on a
    // single line.
    EXPECT_EQ(answer.error().rfind("HTTP request failed: ", 0), 0u) << answer.error();
    EXPECT_EQ(answer.error().find('\n'), std::string::npos) << answer.error();
  }
}

TEST(CkRequestAnswer, FailsWhenNothingListens) {
  testing::ProxyEnvGuard env;
  std::string url;
  {
    TestHttpServer server([](const RecordedRequest&) { return http_answer(200, ""); });
    url = server.url("/");
  }  // the port is closed again
  // The server has been destroyed, so the connection is refused; this time the prefix only has to
  // appear somewhere in the error.
  shell::Result<CkResponse> answer = ck_request("GET", url, std::nullopt);
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("HTTP request failed: "), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace quillbox
