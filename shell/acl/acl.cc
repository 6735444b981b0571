#include "shell/acl/acl.h"

namespace shell::acl {

Result<std::shared_ptr<const Resolved>> resolve(const nlohmann::json&) {
  return std::shared_ptr<const Resolved>(std::make_shared<Resolved>());
}

Status check(const Resolved& resolved, std::string_view command, std::string_view window_label,
             bool own_content) {
  (void)resolved;
  (void)window_label;
  (void)own_content;
  return fail("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace shell::acl
