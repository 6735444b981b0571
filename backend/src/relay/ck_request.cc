#include "backend/src/relay/ck_request.h"

#include <utility>

#include "backend/src/relay/http_client.h"
#include "backend/src/relay/redirect_rule.h"
#include "shell/utf8.h"

namespace quillbox {

shell::Result<CkResponse> ck_request(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body) {
  // A client of its own: no connection, cookie, DNS or TLS session outlives this call.
  shell::Result<relay::HttpClient> client = relay::HttpClient::create(relay::process_env());
  if (!client) return shell::fail(client.error());

  relay::HttpRequest request;
  request.url = url;
  request.post = method == "POST";  // exactly; "post", "PUT" and "" are GETs
  request.body = body;

  for (int redirects = 0;; ++redirects) {
    shell::Result<relay::HttpAnswer> answer = client->send(request);
    if (!answer) return shell::fail(answer.error());
    if (relay::is_followed_redirect(answer->status) && answer->location) {
      if (redirects == relay::kMaxRedirects) {
        return shell::fail("HTTP request failed: more than " +
                           std::to_string(relay::kMaxRedirects) + " redirects in a row");
      }
      request = relay::next_hop(std::move(request), answer->status, std::move(*answer->location));
      continue;
    }
    // The bytes as UTF-8 whatever charset the answer names.
    return CkResponse{static_cast<std::uint16_t>(answer->status), shell::utf8_lossy(answer->body)};
  }
}

}  // namespace quillbox
