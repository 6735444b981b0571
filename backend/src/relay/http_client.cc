#include "backend/src/relay/http_client.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

extern const unsigned char kQuillboxCaBundle[];
extern const std::size_t kQuillboxCaBundle_size;

namespace quillbox::relay {
namespace {

// libcurl cannot switch its connect time-out off (0 means its 300 s default), and that
// time-out also covers the TLS and proxy handshakes; this is long enough to count as none.
constexpr long kNoConnectTimeoutMs = INT_MAX;
// Probe an idle connection after a minute, then every minute, so a dead peer ends the call.
constexpr long kKeepAliveSeconds = 60;

std::string setup_failure(const char* what, CURLcode code) {
  return std::string("HTTP client set-up failed: ") + what + ": " + curl_easy_strerror(code);
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// libcurl takes a head cut off by the closing connection as complete; the blank line that ends
// a head is what tells. A status line starts a new head (1xx answers, a proxy's CONNECT answer).
size_t watch_head(char* data, size_t size, size_t count, void* head_complete) {
  const std::string_view line(data, size * count);
  bool& complete = *static_cast<bool*>(head_complete);
  if (line.rfind("HTTP/", 0) == 0) complete = false;
  if (line == "\r\n" || line == "\n") complete = true;
  return size * count;
}

// The compiled-in root list; libcurl copies this descriptor, not the bytes.
curl_blob root_list() {
  curl_blob roots{};
  roots.data = const_cast<unsigned char*>(kQuillboxCaBundle);
  roots.len = kQuillboxCaBundle_size;
  roots.flags = CURL_BLOB_NOCOPY;  // static storage
  return roots;
}

bool is_https_proxy(const std::string& proxy) {
  return proxy.size() >= 8 && strncasecmp(proxy.c_str(), "https://", 8) == 0;
}

// Applies every stock setting; the first that libcurl refuses is the failure.
shell::Status apply_stock_settings(CURL* easy) {
  curl_blob roots = root_list();

  struct Setting {
    const char* name;
    CURLcode code;
  };
  const Setting settings[] = {
      // The roots first: a libcurl whose TLS library takes no in-memory list is unusable here.
      {"root certificates", curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots)},
      {"proxy root certificates", curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &roots)},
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
      {"keep-alive", curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L)},
      {"keep-alive idle", curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds)},
      {"keep-alive interval", curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds)},
      // The bytes as received: no Accept-Encoding is sent, and nothing is decoded.
      {"content decoding", curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L)},
      {"body sink", curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body)},
      {"head watch", curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, watch_head)},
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

HttpClient::HttpClient(CurlEasy easy, EnvLookup env)
    : easy_(std::move(easy)), env_(std::move(env)), error_buffer_(new char[CURL_ERROR_SIZE]) {}

shell::Result<HttpClient> HttpClient::create(EnvLookup env) {
  if (shell::Status init = ensure_curl_global_init(); !init) return shell::fail(init.error());
  CurlEasy easy(curl_easy_init());
  if (!easy) return shell::fail("HTTP client set-up failed: curl_easy_init gave no handle");
  if (shell::Status stock = apply_stock_settings(easy.get()); !stock) {
    return shell::fail(stock.error());
  }
  return HttpClient(std::move(easy), std::move(env));
}

shell::Result<std::string> HttpClient::parse_url(const std::string& url) {
  // Parsed here without CURLU_GUESS_SCHEME: libcurl's own URL option would send
  // "example.com/x" as http.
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

  answer_body_.clear();
  head_complete_ = false;
  error_buffer_[0] = '\0';
  const char* body_data = request.body ? request.body->data() : nullptr;
  const curl_off_t body_size = request.body ? static_cast<curl_off_t>(request.body->size()) : -1;

  // libcurl copies a set root list into every new connection, TLS or not (two copies of
  // 220 KB, and a page-table shoot-down each when many calls run at once), so the list is
  // given only to the connections that verify a certificate.
  curl_blob roots = root_list();
  CURLcode set = curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, scheme == "https" ? &roots : nullptr);
  if (!set) {
    set = curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB,
                           is_https_proxy(proxy.proxy) ? &roots : nullptr);
  }
  if (!set) set = curl_easy_setopt(easy, CURLOPT_CURLU, url_.get());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
  // Set even when empty, so that libcurl does not read the environment its own way.
  if (!set) set = curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  if (!set) set = curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer_body_);
  if (!set) set = curl_easy_setopt(easy, CURLOPT_HEADERDATA, &head_complete_);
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

shell::Result<HttpAnswer> HttpClient::send(const HttpRequest& request) {
  CURL* easy = easy_.get();
  shell::Result<std::string> scheme = parse_url(request.url);
  if (!scheme) return shell::fail(scheme.error());
  if (CURLcode set = prepare(request, scheme.value()); set != CURLE_OK) {
    return shell::fail(std::string("HTTP request failed: ") + curl_easy_strerror(set));
  }

  if (CURLcode rc = curl_easy_perform(easy); rc != CURLE_OK) {
    std::string detail = error_buffer_[0] ? error_buffer_.get() : curl_easy_strerror(rc);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return shell::fail("HTTP request failed: " + detail);
  }
  if (!head_complete_) {
    return shell::fail("HTTP request failed: the connection closed inside the response head");
  }

  HttpAnswer answer;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    answer.location = std::string(location);
  }
  answer.body = std::move(answer_body_);
  answer_body_.clear();
  return answer;
}

}  // namespace quillbox::relay
