// A small threaded HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: one thread per
// connection, one request per connection (or, kept alive, every request the client sends on
// it), every request recorded. The handler decides the raw answer, or holds the connection
// open unanswered until the server stops. Given a certificate and key, it speaks https.
//
// Header-only so that both the unit tests and the benchmarks can use it without a library.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillbox::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case, in order
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
  std::set<std::string> header_names() const {
    std::set<std::string> names;
    for (const auto& header : headers) names.insert(header.first);
    return names;
  }
};

// The raw bytes to answer with, or none to keep the connection open without an answer.
using Handler = std::function<std::optional<std::string>(const RecordedRequest&)>;

// "HTTP/1.1 <status> X" with Content-Length, Connection: close, `extra_headers` (each line
// ending in "\r\n") and `body`.
inline std::string http_answer(int status, std::string_view body,
                               std::string_view extra_headers = "") {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n";
  out += extra_headers;
  out += "\r\n";
  out += body;
  return out;
}

// PEM files of the certificate (chain) an https server presents and of its key.
struct TlsIdentity {
  std::string certificate;
  std::string key;
};

class TestHttpServer {
 public:
  enum class Connections { kOneRequest, kKeptAlive, kHeldAfterAnswer };

  // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot. Kept alive,
  // a connection stays open after each answer for the client's next request; held after the
  // answer, it stays open, unread, until the server stops. With `tls`, every connection
  // speaks TLS with that identity.
  explicit TestHttpServer(Handler handler, Connections connections = Connections::kOneRequest,
                          std::optional<TlsIdentity> tls = std::nullopt)
      : handler_(std::move(handler)), connections_mode_(connections) {
    if (tls) start_tls(*tls);
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 256) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("bind");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestHttpServer() {
    stop();
    SSL_CTX_free(tls_);
  }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
  }
  std::string url(std::string_view path) const { return origin() + std::string(path); }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t connection_count() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }

  // Closes every connection, unanswered ones included, and joins the threads. Idempotent.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    held_.notify_all();
    char wake = 0;
    [[maybe_unused]] ssize_t written = ::write(wake_[1], &wake, 1);
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

 private:
  // One connection's bytes, in the clear or through TLS.
  struct Channel {
    int fd;
    SSL* ssl = nullptr;
    ssize_t receive(char* data, std::size_t size) const {
      return ssl ? SSL_read(ssl, data, static_cast<int>(size)) : ::recv(fd, data, size, 0);
    }
    ssize_t send(const char* data, std::size_t size) const {
      return ssl ? SSL_write(ssl, data, static_cast<int>(size))
                 : ::send(fd, data, size, MSG_NOSIGNAL);
    }
  };

  void start_tls(const TlsIdentity& identity) {
    // A client that hangs up mid-answer must not end the process through SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, identity.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, identity.key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TLS identity " + identity.certificate);
    }
  }

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      ++connections_;
      open_fds_.insert(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  static bool read_request(const Channel& channel, RecordedRequest& request) {
    std::string data;
    char buffer[16384];
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = channel.receive(buffer, sizeof buffer);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string_view head(data.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) return false;
    request.method = line.substr(0, s1);
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    request.version = line.substr(s2 + 1);
    std::size_t content_length = 0;
    while (line_end != std::string_view::npos) {
      std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      std::string_view field = head.substr(start, line_end - start);
      std::size_t colon = field.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(field.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = field.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      if (name == "content-length") content_length = std::stoul(std::string(value));
      request.headers.emplace_back(std::move(name), std::string(value));
    }
    request.body = data.substr(head_end + 4);
    while (request.body.size() < content_length) {
      ssize_t n = channel.receive(buffer, sizeof buffer);
      if (n <= 0) return false;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  void serve(int fd) {
    Channel channel{fd};
    if (tls_) {
      channel.ssl = SSL_new(tls_);
      if (!channel.ssl || SSL_set_fd(channel.ssl, fd) != 1 || SSL_accept(channel.ssl) != 1) {
        ERR_clear_error();  // a client that refused the certificate, or hung up
        return close_connection(channel);
      }
    }
    for (bool more = true; more;) {
      more = false;
      RecordedRequest request;
      if (!read_request(channel, request)) break;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      std::optional<std::string> answer = handler_(request);
      if (answer) {
        std::size_t sent = 0;
        while (sent < answer->size()) {
          ssize_t n = channel.send(answer->data() + sent, answer->size() - sent);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        more = connections_mode_ == Connections::kKeptAlive;
      }
      if (!answer || connections_mode_ == Connections::kHeldAfterAnswer) {
        std::unique_lock lock(mutex_);
        held_.wait(lock, [this] { return stopping_; });
      } else if (!more) {
        if (channel.ssl) SSL_shutdown(channel.ssl);
        ::shutdown(fd, SHUT_WR);
      }
    }
    close_connection(channel);
  }

  void close_connection(const Channel& channel) {
    SSL_free(channel.ssl);
    ERR_clear_error();
    std::lock_guard lock(mutex_);
    open_fds_.erase(channel.fd);
    ::close(channel.fd);
  }

  Handler handler_;
  const Connections connections_mode_;
  SSL_CTX* tls_ = nullptr;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable held_;
  bool stopping_ = false;                  // guarded by mutex_
  std::set<int> open_fds_;                 // guarded by mutex_
  std::vector<std::thread> workers_;       // guarded by mutex_ until the acceptor has ended
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
  std::size_t connections_ = 0;            // guarded by mutex_
};

}  // namespace quillbox::testing
