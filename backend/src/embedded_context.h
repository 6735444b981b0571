// What the build-time generator compiles in: the page table with its script hashes, the
// configuration and capability sources, the default window icon as raw RGBA pixels and the
// icon's other drawn sizes as PNG files.
// Each program build links exactly one generated definition of these.
#pragma once

#include <cstddef>

#include "shell/app_context.h"
#include "shell/page_table.h"

namespace generated {
extern const shell::PageTable kPageTable;
extern const char* const kAppConfigSource;
extern const char* const kCapabilitySource;
extern const unsigned char* const kDefaultIconRgba;
extern const unsigned kDefaultIconWidth;
extern const unsigned kDefaultIconHeight;
extern const shell::IconFile* const kIconSizes;
extern const std::size_t kIconSizeCount;
}  // namespace generated
