// Fuzzes the page serving rule: any address must be answered (200 with a file, or 500 with
// "asset not found: "), with a path that is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <brotli/encode.h>

#include "shell/asset_serving.h"
#include "shell/utf8.h"

namespace {

struct Table {
  std::uint8_t page[64];
  std::size_t page_size = sizeof page;
  shell::EmbeddedFile files[2];
  shell::PageTable table;
  Table() {
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, 2,
                          reinterpret_cast<const std::uint8_t*>("ok"), &page_size, page);
    files[0] = {"/index.html", page, page_size};
    files[1] = {"/main.js", page, page_size};
    table = {files, 2, nullptr, 0};
  }
};
const Table kPages;
const shell::PageTable& kTable = kPages.table;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string uri = "app://localhost" + std::string(reinterpret_cast<const char*>(data), size);
  std::string path = shell::asset_path(uri);
  if (shell::utf8_lossy(path) != path) std::abort();
  shell::AssetResponse r = shell::serve_asset(kTable, uri);
  if (r.status != 200) std::abort();  // index.html is always there to fall back on
  std::string garbage(reinterpret_cast<const char*>(data), size);
  shell::AssetResponse none = shell::serve_asset(kTable, garbage);
  if (none.status != 200) std::abort();
  return 0;
}
