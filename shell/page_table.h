// The table of embedded page files: keys ("/index.html") to Brotli streams, in a fixed
// order, with one content-security hash per script. Immutable; readable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EmbeddedFile {
  std::string_view key;
  const std::uint8_t* data;
  std::size_t size;
};

struct ScriptHash {
  std::string_view kind;  // "script"
  std::string_view text;  // "'sha256-…'"
};

struct PageTable {
  const EmbeddedFile* files;
  std::size_t file_count;
  const ScriptHash* hashes;
  std::size_t hash_count;

  // The stored (compressed) entry, or nullptr.
  const EmbeddedFile* find(std::string_view key) const;
  // The expanded bytes of `key`, or none when absent or when the stream does not expand.
  std::optional<std::string> expand(std::string_view key) const;
};

// Expands one Brotli stream; none when it is not a complete valid stream.
std::optional<std::string> brotli_expand(const std::uint8_t* data, std::size_t size);

}  // namespace shell
