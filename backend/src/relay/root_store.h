// The compiled-in root list, parsed once into one certificate store that every TLS connection
// of the relay verifies against: to the server and to an https proxy alike.
#pragma once

#include <curl/curl.h>

namespace quillbox::relay {

// A CURLOPT_SSL_CTX_FUNCTION: makes the shared store the one that libcurl's TLS context
// verifies against. Parses the list on first use (any later use finds it parsed; a failed
// parse is tried again next time) and fails the handshake when it cannot be parsed. The store
// is never freed: connections of any call may hold it until the process ends.
CURLcode use_shared_root_store(CURL* easy, void* ssl_ctx, void* unused);

}  // namespace quillbox::relay
