/*
 * Looks up embedded files by key and decompresses their contents with Brotli into a string.
 */
#include "shell/page_table.h"

#include <brotli/decode.h>

namespace shell {

const EmbeddedFile* PageTable::find(std::string_view key) const {
  // A linear scan in table order, where the first matching key wins.
  for (std::size_t i = 0; i < file_count; ++i)
    if (files[i].key == key) return &files[i];
  return nullptr;
}

std::optional<std::string> PageTable::expand(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  return brotli_expand(file->data, file->size);
}

std::optional<std::string> brotli_expand(const std::uint8_t* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = size;
  const std::uint8_t* next_in = data;
  BrotliDecoderResult result;
  do {
    std::uint8_t buffer[16384];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends as NEEDS_MORE_INPUT, and bytes left over after the stream's end also
  // count as failure, so both give nullopt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

}  // namespace shell
