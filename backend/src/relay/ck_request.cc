#include "backend/src/relay/ck_request.h"

namespace quillbox {

shell::Result<CkResponse> ck_request(const std::string&, const std::string&,
                                     const std::optional<std::string>&) {
  return shell::fail("ck_request is not available");
}

std::string ck_response_json(const CkResponse&) { return "{}"; }

}  // namespace quillbox
