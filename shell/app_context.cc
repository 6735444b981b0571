/*
 * Formats a SemVer such as 1, 2, 3 with pre "beta" and build "7" as "1.2.3-beta+7", leaving out
 * "-" or "+" when its part is empty.
 */
#include "shell/app_context.h"

namespace shell {

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace shell
