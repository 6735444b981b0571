// Addresses the relay refuses before sending anything, and TLS it does not trust.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "backend/src/relay/ck_request.h"
#include "tests/support_http/test_http_server.h"
#include "tests/unit/relay/proxy_env_guard.h"

extern char** environ;

namespace quillbox {
namespace {

using testing::http_answer;
using testing::RecordedRequest;
using testing::TestHttpServer;

TEST(CkRequestRefusal, AddressesThatAreNotAbsoluteHttpSendNothing) {
  testing::ProxyEnvGuard env;
  TestHttpServer server([](const RecordedRequest&) { return http_answer(200, "sent"); });
  const std::string port = std::to_string(server.port());
  const std::string cases[] = {
      "127.0.0.1:" + port + "/x",  // would be taken as http:// if a scheme were guessed
      "localhost:" + port,
      "/records/query",
      "",
      "http//127.0.0.1:" + port + "/",
      "ftp://127.0.0.1:" + port + "/file",
      "file:///etc/hostname",
      "gopher://127.0.0.1:" + port + "/",
      "dict://127.0.0.1:" + port + "/",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    shell::Result<CkResponse> answer = ck_request("GET", url, "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().rfind("HTTP request failed: ", 0), 0u) << answer.error();
  }
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST(CkRequestRefusal, AddressHoldingUPlus0000IsRefusedNotCutShort) {
  testing::ProxyEnvGuard env;
  TestHttpServer server([](const RecordedRequest&) { return http_answer(200, "sent"); });
  // Cut at the U+0000, what is left is a valid address of the server.
  const std::string url = server.url("/ok") + std::string("\0/../elsewhere", 14);
  shell::Result<CkResponse> answer = ck_request("GET", url, std::nullopt);
  ASSERT_FALSE(answer.ok()) << "answered with status " << answer->status;
  EXPECT_EQ(answer.error(),
            "HTTP request failed: invalid URL: the address holds the character U+0000");
  EXPECT_EQ(server.connection_count(), 0u);
}

// A throw-away certificate for 127.0.0.1 and an `openssl s_server` that presents it.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer() {
    char dir_template[] = "/tmp/quillbox_tls_XXXXXX";
    if (!::mkdtemp(dir_template)) return;
    dir_ = dir_template;
    const std::string make_cert =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        dir_ + "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) return;
    port_ = free_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const std::string cert = dir_ + "/cert.pem", key = dir_ + "/key.pem";
    const char* argv[] = {"openssl", "s_server",   "-quiet", "-www",      "-accept", accept.c_str(),
                          "-cert",   cert.c_str(), "-key",   key.c_str(), nullptr};
    if (::posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ)) {
      pid_ = -1;
      return;
    }
    ready_ = wait_until_listening();
  }
  ~SelfSignedTlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  bool ready() const { return ready_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  static int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  // Start-up of s_server, not a timing check: give up after about ten seconds.
  bool wait_until_listening() const {
    for (int attempt = 0; attempt < 500; ++attempt) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port_));
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

bool have_openssl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

TEST(CkRequestRefusal, CertificateOutsideTheRootListIsRefused) {
  if (!have_openssl()) GTEST_SKIP() << "no openssl command";
  testing::ProxyEnvGuard env;
  SelfSignedTlsServer server;
  ASSERT_TRUE(server.ready()) << "openssl s_server did not start";
  shell::Result<CkResponse> answer = ck_request("GET", server.url(), std::nullopt);
  ASSERT_FALSE(answer.ok()) << "answered with status " << answer->status;
  EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace quillbox
