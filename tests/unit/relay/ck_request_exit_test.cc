// A program that links the relay and returns from main while https calls are under way ends
// cleanly: the relay thread must not be inside the TLS library while its exit handler runs.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "tests/support_http/test_tls.h"

extern char** environ;

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

// The exit status of one driver run, as waitpid gives it; -1 when it did not start.
int run_driver(const std::string& url, int calls, int delay_ms) {
  const std::string count = std::to_string(calls), delay = std::to_string(delay_ms);
  const char* argv[] = {QUILLBOX_EXIT_DRIVER, url.c_str(), count.c_str(), delay.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, QUILLBOX_EXIT_DRIVER, nullptr, nullptr, const_cast<char**>(argv),
                  environ) != 0) {
    return -1;
  }
  int status = -1;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

TEST(CkRequestExit, ReturnFromMainWithHttpsCallsUnderWayEndsCleanly) {
  if (!testing::have_test_root()) GTEST_SKIP() << "built without QUILLBOX_TEST_ROOT";
  TestHttpServer server([](const RecordedRequest&) { return http_answer(200, "{}"); },
                        TestHttpServer::Connections::kOneRequest, testing::signed_identity());
  // Exits land in every phase: before the first handshake, amid handshakes, amid answers.
  for (int run = 0; run < 40; ++run) {
    const int delay_ms = (run * 7) % 60;
    SCOPED_TRACE("run " + std::to_string(run) + ", exit after " + std::to_string(delay_ms) + " ms");
    const int status = run_driver(server.url("/"), 40, delay_ms);
    ASSERT_TRUE(WIFEXITED(status))
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace quillbox
