// Owning handles for libcurl objects, and libcurl's one-time global set-up.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "shell/result.h"

namespace quillbox::relay {

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Runs curl_global_init once for the process, whichever thread comes first; later calls
// answer the outcome of that one. Any thread.
shell::Status ensure_curl_global_init();

}  // namespace quillbox::relay
