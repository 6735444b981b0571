// Building the compiled-in application configuration.
#pragma once

#include "shell/app_context.h"
#include "shell/page_table.h"
#include "shell/result.h"

namespace quillbox {

// Assembles the configuration from the compiled-in sources and `pages`. Fails only when the
// version is not a semantic version or the permission set does not resolve. Called once, on
// the configuration thread.
shell::Result<shell::AppContext> build_app_context(const shell::PageTable& pages);

// The same from the given sources: fails, never throws, when a source is not JSON or holds a
// value of the wrong type.
shell::Result<shell::AppContext> build_app_context_from(const char* config_source,
                                                        const char* capability_source,
                                                        const shell::PageTable& pages);

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" by the Semantic Versioning rules.
shell::Result<shell::SemVer> parse_semver(const std::string& text);

}  // namespace quillbox
