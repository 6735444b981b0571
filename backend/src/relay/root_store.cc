#include "backend/src/relay/root_store.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <mutex>

extern const unsigned char kQuillboxCaBundle[];
extern const std::size_t kQuillboxCaBundle_size;

namespace quillbox::relay {
namespace {

// Every certificate of the PEM list, or none when a piece of it cannot be read.
X509_STORE* parse_root_list() {
  if (kQuillboxCaBundle_size > INT_MAX) return nullptr;
  BIO* pem = BIO_new_mem_buf(kQuillboxCaBundle, static_cast<int>(kQuillboxCaBundle_size));
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509_INFO)* items =
      pem && store ? PEM_X509_INFO_read_bio(pem, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(pem);
  int roots = 0;
  bool complete = items != nullptr;
  for (int i = 0; complete && i < sk_X509_INFO_num(items); ++i) {
    X509_INFO* item = sk_X509_INFO_value(items, i);
    if (!item->x509) continue;
    complete = X509_STORE_add_cert(store, item->x509) == 1;
    ++roots;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  if (!complete || roots == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  // What libcurl sets on a store it fills itself: a root of the list may end a chain.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

X509_STORE* shared_store() {
  static std::mutex mu;
  static X509_STORE* store = nullptr;  // guarded by mu; kept for the life of the process
  std::lock_guard<std::mutex> lock(mu);
  if (!store) store = parse_root_list();
  return store;
}

}  // namespace

CURLcode use_shared_root_store(CURL*, void* ssl_ctx, void*) {
  X509_STORE* store = shared_store();
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  // Takes a reference of its own and drops the empty store libcurl made for this context.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

}  // namespace quillbox::relay
