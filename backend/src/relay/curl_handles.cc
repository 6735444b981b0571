/*
 * Wraps curl_global_init in std::call_once with a static result, so the set-up runs a single time
 * and a failure is never retried.
 */
#include "backend/src/relay/curl_handles.h"

#include <mutex>
#include <string>

namespace quillbox::relay {

shell::Status ensure_curl_global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    return shell::fail(std::string("HTTP client set-up failed: ") + curl_easy_strerror(result));
  }
  return shell::Status::success();
}

}  // namespace quillbox::relay
