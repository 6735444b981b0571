// The identities of the local TLS services, made in the build folder's test-tls/ when the
// build adds the test root (QUILLBOX_TEST_ROOT); the programs that ask for it trust `signed`.
#pragma once

#include <string>

#include "tests/support_http/test_http_server.h"

namespace quillbox::testing {

// True when this program was built with the test root in its root list.
inline bool have_test_root() {
#ifdef QUILLBOX_TEST_TLS_DIR
  return true;
#else
  return false;
#endif
}

inline std::string test_tls_file(const char* name) {
#ifdef QUILLBOX_TEST_TLS_DIR
  return std::string(QUILLBOX_TEST_TLS_DIR) + "/" + name;
#else
  return name;
#endif
}

// For 127.0.0.1, signed by the test root.
inline TlsIdentity signed_identity() {
  return {test_tls_file("server.pem"), test_tls_file("server.key")};
}
// For 127.0.0.1, signed by no root.
inline TlsIdentity stranger_identity() {
  return {test_tls_file("stranger.pem"), test_tls_file("stranger.key")};
}

}  // namespace quillbox::testing
