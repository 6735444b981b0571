// What the build-time generator compiles in: the page table with its script hashes, the
// configuration and capability sources, and the default window icon as raw RGBA pixels.
// Each program build links exactly one generated definition of these.
#pragma once

#include "shell/page_table.h"

namespace generated {
extern const shell::PageTable kPageTable;
extern const char* const kAppConfigSource;
extern const char* const kCapabilitySource;
extern const unsigned char* const kDefaultIconRgba;
extern const unsigned kDefaultIconWidth;
extern const unsigned kDefaultIconHeight;
}  // namespace generated
