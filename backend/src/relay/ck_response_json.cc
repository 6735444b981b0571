/*
 * Serializes a CkResponse as the JSON object {"status":N,"body":"…"}, escaping the body byte by
 * byte so that it reads as one JSON string.
 */
#include <cstdio>

#include "backend/src/relay/ck_request.h"

namespace quillbox {

std::string ck_response_json(const CkResponse& response) {
  std::string out = "{\"status\":" + std::to_string(response.status) + ",\"body\":\"";
  // The reservation covers the unescaped body plus the closing quote and brace; each escape only
  // grows the string further.
  out.reserve(out.size() + response.body.size() + 2);
  for (char c : response.body) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);  // non-ASCII UTF-8 and "/" as they are
        }
    }
  }
  out += "\"}";
  return out;
}

}  // namespace quillbox
