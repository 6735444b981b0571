#include "backend/src/relay/http_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "backend/src/relay/redirect_rule.h"
#include "backend/src/relay/root_store.h"

namespace quillbox::relay {
namespace {

// libcurl cannot switch its connect time-out off (0 means its 300 s default), and that
// time-out also covers the TLS and proxy handshakes; this is long enough to count as none.
constexpr long kNoConnectTimeoutMs = INT_MAX;
// A peer that vanished without a word (its packets dropped) is found by keep-alive probes:
// after 60 s without traffic the kernel probes every 10 s and gives up after 6 unanswered
// probes, so a waiting call ends about two minutes (60 + 6 x 10 s) after the peer's last
// packet. Data sent and never acknowledged is left to the kernel's retransmission limit.
constexpr long kKeepAliveIdleSeconds = 60;
constexpr long kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;

std::string setup_failure(const char* what, CURLcode code) {
  return std::string("HTTP client set-up failed: ") + what + ": " + curl_easy_strerror(code);
}

// libcurl sets no probe count of its own; the kernel's default is 9.
int set_probe_count(void*, curl_socket_t socket, curlsocktype) {
  // A socket without the option keeps the kernel's count; the call goes ahead all the same.
  (void)setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
  return CURL_SOCKOPT_OK;
}

// Applies every stock setting; the first that libcurl refuses is the failure.
shell::Status apply_stock_settings(CURL* easy) {
  struct Setting {
    const char* name;
    CURLcode code;
  };
  const Setting settings[] = {
      // The roots first: a libcurl whose TLS library takes no store of ours is unusable here.
      // The callback serves the server's and an https proxy's handshakes alike.
      {"root certificates",
       curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, use_shared_root_store)},
      // No certificate file or directory of the system beside the compiled-in list.
      {"certificate file", curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr)},
      {"proxy certificate file", curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr)},
      {"certificate directory", curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr)},
      {"proxy certificate directory", curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr)},
      {"peer verification", curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L)},
      {"host verification", curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)},
      {"proxy peer verification", curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L)},
      {"proxy host verification", curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L)},
      // Worker threads: no SIGALRM for name resolution, no SIGPIPE handling.
      {"no signals", curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)},
      {"protocols", curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")},
      {"redirect protocols", curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")},
      {"HTTP version", curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1)},
      {"redirects", curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L)},
      {"connect time-out", curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kNoConnectTimeoutMs)},
      // A connection of its own for every transfer, closed at its end, and no DNS answer kept:
      // all clients share the relay's multi handle, whose caches would pass them on.
      {"fresh connection", curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L)},
      {"no connection reuse", curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L)},
      {"no DNS cache", curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L)},
      {"keep-alive", curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L)},
      {"keep-alive idle", curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds)},
      {"keep-alive interval",
       curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds)},
      {"keep-alive probes", curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, set_probe_count)},
      // The bytes as received: no Accept-Encoding is sent, and nothing is decoded.
      {"content decoding", curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L)},
  };
  for (const Setting& setting : settings) {
    if (setting.code != CURLE_OK) return shell::fail(setup_failure(setting.name, setting.code));
  }
  return shell::Status::success();
}

std::string url_failure(CURLUcode code) {
  return std::string("HTTP request failed: invalid URL: ") + curl_url_strerror(code);
}

}  // namespace

HttpClient::HttpClient(CurlEasy easy, ClientHooks hooks)
    : easy_(std::move(easy)),
      env_(std::move(hooks.env)),
      received_(std::make_unique<Received>()),
      error_buffer_(new char[CURL_ERROR_SIZE]) {
  received_->append = hooks.append_body;
  received_->easy = easy_.get();
}

// Called from libcurl's C frames: nothing may be thrown through them.
size_t HttpClient::receive_body(char* data, size_t size, size_t count, void* sink) {
  Received& received = *static_cast<Received*>(sink);
  received.heard += size * count;
  try {
    received.append(received.bytes, std::string_view(data, size * count));
  } catch (const std::bad_alloc&) {
    received.failure = "out of memory while reading the response body";
    return 0;  // anything but the count ends the transfer
  } catch (...) {
    received.failure = "the response body could not be stored";
    return 0;
  }
  return size * count;
}

// libcurl takes a head cut off by the closing connection as complete; the blank line that ends
// a head is what tells. A status line starts a new head (1xx answers, a proxy's CONNECT
// answer). A redirect is followed from its head: its body is never part of the answer, and
// it may be cut short or never come. It calls C functions only, so nothing can be thrown
// through libcurl's C frames.
size_t HttpClient::watch_head(char* data, size_t size, size_t count, void* sink) {
  Received& received = *static_cast<Received*>(sink);
  received.heard += size * count;
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) received.head_complete = false;
  if (line != "\r\n" && line != "\n") return size * count;
  received.head_complete = true;
  // The server's status only: a proxy's CONNECT answer leaves it 0.
  long status = 0;
  curl_header* location = nullptr;
  if (curl_easy_getinfo(received.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
      !is_followed_redirect(status) ||
      curl_easy_header(received.easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) {
    return size * count;
  }
  // Resolved as libcurl resolves a redirect it does not follow; a Location it cannot resolve
  // leaves the 3xx as the answer, body and all.
  CurlUrl target(curl_url_dup(received.base));
  char* resolved = nullptr;
  if (!target ||
      curl_url_set(target.get(), CURLUPART_URL, location->value,
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_get(target.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    return size * count;
  }
  received.redirect_target.reset(resolved);
  return 0;  // ends the transfer here
}

shell::Result<HttpClient> HttpClient::create(ClientHooks hooks) {
  if (shell::Status init = ensure_curl_global_init(); !init) return shell::fail(init.error());
  CurlEasy easy(curl_easy_init());
  if (!easy) return shell::fail("HTTP client set-up failed: curl_easy_init gave no handle");
  if (shell::Status stock = apply_stock_settings(easy.get()); !stock) {
    return shell::fail(stock.error());
  }
  if (CURLcode rc = curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, receive_body)) {
    return shell::fail(setup_failure("body sink", rc));
  }
  if (CURLcode rc = curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, watch_head)) {
    return shell::fail(setup_failure("head watch", rc));
  }
  return HttpClient(std::move(easy), std::move(hooks));
}

shell::Result<std::string> HttpClient::parse_url(const std::string& url) {
  // Parsed here without CURLU_GUESS_SCHEME: libcurl's own URL option would send
  // "example.com/x" as http. libcurl reads a C string, which would end at a U+0000 and send
  // another address than the one given.
  if (url.find('\0') != std::string::npos) {
    return shell::fail("HTTP request failed: invalid URL: the address holds the character U+0000");
  }
  url_.reset(curl_url());
  if (!url_) return shell::fail("HTTP request failed: out of memory");
  if (CURLUcode rc = curl_url_set(url_.get(), CURLUPART_URL, url.c_str(), 0)) {
    return shell::fail(url_failure(rc));
  }
  char* scheme = nullptr;
  if (CURLUcode rc = curl_url_get(url_.get(), CURLUPART_SCHEME, &scheme, 0)) {
    return shell::fail(url_failure(rc));
  }
  std::string lower_case_scheme(scheme);
  curl_free(scheme);
  return lower_case_scheme;
}

CURLcode HttpClient::prepare(const HttpRequest& request, const std::string& scheme) {
  CURL* easy = easy_.get();
  const ProxyChoice proxy = proxy_for_scheme(scheme, env_);

  // "Expect:" keeps libcurl from waiting for a 100 Continue before a large body; an empty
  // "Content-Type:" removes the form type libcurl gives a POST of its own accord.
  headers_.reset(curl_slist_append(nullptr, "Expect:"));
  if (!headers_) return CURLE_OUT_OF_MEMORY;
  const char* content_type = request.body ? "content-type: application/json" : "Content-Type:";
  if (!curl_slist_append(headers_.get(), content_type)) return CURLE_OUT_OF_MEMORY;

  received_->bytes.clear();
  received_->failure = nullptr;
  received_->head_complete = false;
  received_->redirect_target.reset();
  received_->base = url_.get();
  error_buffer_[0] = '\0';
  const char* body_data = request.body ? request.body->data() : nullptr;
  const curl_off_t body_size = request.body ? static_cast<curl_off_t>(request.body->size()) : -1;

  CURLcode set = curl_easy_setopt(easy, CURLOPT_CURLU, url_.get());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
  // Set even when empty, so that libcurl does not read the environment its own way.
  if (!set) set = curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_WRITEDATA, received_.get());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_HEADERDATA, received_.get());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_.get());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // resets an earlier hop's POST
  if (!set) set = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  if (!set) set = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
  if (!set && body_data) set = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_data);
  if (!set && request.post && !body_data) {
    // A POST without a body: Content-Length 0, and libcurl must not read standard input.
    set = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    if (!set) set = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
  }
  // POSTFIELDS makes libcurl send POST; a GET that carries a body keeps the GET verb.
  if (!set && !request.post && body_data) {
    set = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return set;
}

shell::Status HttpClient::begin(const HttpRequest& request) {
  shell::Result<std::string> scheme = parse_url(request.url);
  if (!scheme) return shell::fail(scheme.error());
  if (CURLcode set = prepare(request, scheme.value()); set != CURLE_OK) {
    return shell::fail(std::string("HTTP request failed: ") + curl_easy_strerror(set));
  }
  return shell::Status::success();
}

shell::Result<HttpAnswer> HttpClient::end(CURLcode code) {
  CURL* easy = easy_.get();
  if (received_->failure) {
    return shell::fail(std::string("HTTP request failed: ") + received_->failure);
  }
  // A redirect ended on its head by watch_head: its code is the write error that stopped it.
  const bool redirect_on_head = received_->redirect_target != nullptr;
  if (code != CURLE_OK && !redirect_on_head) {
    std::string detail = error_buffer_[0] ? error_buffer_.get() : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return shell::fail("HTTP request failed: " + detail);
  }
  if (!received_->head_complete) {
    return shell::fail("HTTP request failed: the connection closed inside the response head");
  }

  HttpAnswer answer;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  char* location = nullptr;
  if (redirect_on_head) {
    answer.location = std::string(received_->redirect_target.get());
  } else if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    answer.location = std::string(location);
  }
  if (!redirect_on_head) answer.body = std::move(received_->bytes);
  received_->bytes.clear();
  return answer;
}

}  // namespace quillbox::relay
