// One libcurl easy handle with the relay's stock settings: http and https only, HTTP/1.1,
// TLS checked against the compiled-in root list (parsed once for all clients), no time-out but
// TCP keep-alive probes, no cookies, no compression, no user-agent, proxies from the
// environment. Redirects are not followed here; a followed redirect's transfer ends with its
// head, and the caller follows it so that each hop picks the proxy of its own scheme.
//
// Owned by one call and used by one thread at a time (handed between threads only under a
// lock). Every transfer opens a connection of its own and closes it at its end, and no DNS
// answer is kept, so nothing passes to another client even through a shared multi handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/src/relay/curl_handles.h"
#include "backend/src/relay/proxy_env.h"
#include "shell/result.h"

namespace quillbox::relay {

struct HttpRequest {
  std::string url;                  // absolute; parsed without guessing a scheme
  bool post = false;                // else GET
  std::optional<std::string> body;  // sent with "content-type: application/json"
};

struct HttpAnswer {
  long status = 0;
  std::string body;                     // the bytes as received
  std::optional<std::string> location;  // absolute redirect target of a 3xx, if any
  // The transfer ended with the head of a followed redirect; `body` is empty, never read.
};

// Adds received body bytes to `body`; may throw std::bad_alloc, which ends the transfer.
using BodyAppend = void (*)(std::string& body, std::string_view bytes);
inline void append_bytes(std::string& body, std::string_view bytes) { body.append(bytes); }

// What a client takes from outside; tests replace either to inject faults.
struct ClientHooks {
  EnvLookup env = process_env();
  BodyAppend append_body = append_bytes;
};

class HttpClient {
 public:
  // Fails with "HTTP client set-up failed: …" when libcurl cannot make or configure a handle.
  static shell::Result<HttpClient> create(ClientHooks hooks = {});

  HttpClient(HttpClient&&) = default;
  HttpClient& operator=(HttpClient&&) = default;

  // Sets up the transfer of `request` on easy(), which the caller then performs. Fails with
  // "HTTP request failed: …" for an address that is not absolute http or https (nothing is
  // sent) or a setting libcurl refuses.
  shell::Status begin(const HttpRequest& request);

  CURL* easy() const { return easy_.get(); }
  // Bytes of heads and bodies received so far, over every transfer of this client.
  std::uint64_t bytes_heard() const { return received_->heard; }

  // The answer of the transfer that begin() set up, once it ended with `code`. Fails with
  // "HTTP request failed: …" (libcurl's description) when no complete answer arrived.
  shell::Result<HttpAnswer> end(CURLcode code);

 private:
  // What the head and body callbacks record; they record instead of throwing into libcurl.
  struct Received {
    std::string bytes;  // the body
    BodyAppend append = append_bytes;
    const char* failure = nullptr;  // set when an append threw
    bool head_complete = false;
    // Where a followed redirect goes, set when its head ended the transfer.
    CurlText redirect_target;
    std::uint64_t heard = 0;
    CURL* easy = nullptr;
    CURLU* base = nullptr;  // the address of the transfer under way
  };

  HttpClient(CurlEasy easy, ClientHooks hooks);
  // Parses `url` into url_ and answers its scheme in lower case.
  shell::Result<std::string> parse_url(const std::string& url);
  // Sets every option of one transfer: method, body, headers, proxy, root list.
  CURLcode prepare(const HttpRequest& request, const std::string& scheme);
  static size_t receive_body(char* data, size_t size, size_t count, void* sink);
  static size_t watch_head(char* data, size_t size, size_t count, void* sink);

  CurlEasy easy_;
  EnvLookup env_;
  // Kept alive for the transfer: libcurl holds pointers to them, so they stay put when the
  // client moves.
  CurlUrl url_;
  CurlSlist headers_;
  std::unique_ptr<Received> received_;
  std::unique_ptr<char[]> error_buffer_;
};

}  // namespace quillbox::relay
