// One libcurl easy handle with the relay's stock settings: http and https only, HTTP/1.1,
// TLS checked against the compiled-in root list, no time-out but TCP keep-alive probes, no
// cookies, no compression, no user-agent, proxies from the environment. Redirects are not
// followed here; the caller follows them so that each hop picks the proxy of its own scheme.
//
// Owned by one call and used by one thread at a time; its connections close when it is
// destroyed. Nothing is shared with other clients (no share handle, no global DNS cache).
#pragma once

#include <optional>
#include <string>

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
};

class HttpClient {
 public:
  // Fails with "HTTP client set-up failed: …" when libcurl cannot make or configure a handle.
  static shell::Result<HttpClient> create(EnvLookup env);

  // Sends `request` and reads the whole answer. Fails with "HTTP request failed: …" (libcurl's
  // description) when no complete answer arrives. Blocks the calling thread meanwhile.
  shell::Result<HttpAnswer> send(const HttpRequest& request);

 private:
  HttpClient(CurlEasy easy, EnvLookup env);
  // Parses `url` into url_ and answers its scheme in lower case.
  shell::Result<std::string> parse_url(const std::string& url);
  // Sets every option of one transfer: method, body, headers, proxy, root list.
  CURLcode prepare(const HttpRequest& request, const std::string& scheme);

  CurlEasy easy_;
  EnvLookup env_;
  // Kept alive for the transfer: libcurl holds pointers to them.
  CurlUrl url_;
  CurlSlist headers_;
  std::string answer_body_;
  bool head_complete_ = false;
  std::unique_ptr<char[]> error_buffer_;
};

}  // namespace quillbox::relay
