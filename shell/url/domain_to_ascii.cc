/*
 * Converts a UTF-8 domain to ASCII with one shared ICU UTS #46 processor. If the first buffer is
 * too small, it retries once at the size ICU reports. ICU failures, UTS #46 errors outside the
 * ignored set, and an empty result all become failures.
 */
#include "shell/url/domain_to_ascii.h"

#include <unicode/uidna.h>

#include <cstdint>

namespace shell::url {
namespace {

// Errors that the URL Standard's options leave out: hyphen placement (CheckHyphens false) and
// label and name lengths (VerifyDnsLength false).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One processor for the process: ICU's UTS #46 instances are immutable, safe to share.
const UIDNA* processor() {
  // The processor is opened once. If opening fails, the null is kept and every call fails with "no
  // IDNA processing available".
  static const UIDNA* const kProcessor = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return kProcessor;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  const UIDNA* idna = processor();
  if (idna == nullptr) return fail("url: no IDNA processing available");
  if (domain.size() > INT32_MAX / 4) return fail("url: host too long");
  // The first guess is four output bytes per input byte, plus 16.
  std::string out(domain.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // ICU reports the needed length, the buffer grows to it, and the second attempt fills it; a
    // second overflow ends at the final failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status))
      return fail(std::string("url: IDNA processing failed: ") + u_errorName(status));
    // Only errors outside kIgnoredErrors refuse the domain.
    if ((info.errors & ~kIgnoredErrors) != 0) return fail("url: invalid domain in host");
    out.resize(static_cast<std::size_t>(length));
    if (out.empty()) return fail("url: empty host");
    return out;
  }
  return fail("url: IDNA processing failed: the answer did not fit");
}

}  // namespace shell::url
