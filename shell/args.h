// The argument reader: takes the named arguments of a page call one kind at a time. Every
// failure is the whole invalid-argument text:
//   "invalid args `KEY` for command `NAME`: " + reason
// Arguments that are JSON but not an object count as an empty object; a raw byte payload makes
// every keyed argument fail.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invoke.h"
#include "shell/result.h"

namespace shell {

class ArgReader {
 public:
  // `call` must outlive the reader.
  explicit ArgReader(const Invoke& call);

  Result<std::string> text(std::string_view key);
  Result<std::optional<std::string>> optional_text(std::string_view key);
  Result<std::int64_t> i64(std::string_view key);
  Result<std::uint32_t> u32(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::vector<std::uint8_t>> bytes(std::string_view key);
  // The calling window; fails when the calling web view is not its window's own web view.
  Result<std::shared_ptr<Window>> calling_window();

 private:
  const Invoke& call_;
};

}  // namespace shell
