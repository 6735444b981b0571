#include "backend/src/url/url_list.h"

#include <string>

#include <nlohmann/json.hpp>

namespace quillbox::url {
namespace {

// Accepts exactly one array of strings; any other value stops the parse at once, so deep or
// large payloads are never built up in memory.
class StringArrayReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> strings;

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t& s) override {
    if (depth_ != 1) return false;
    strings.push_back(std::move(s));
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool start_array(std::size_t) override { return depth_++ == 0; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

}  // namespace

std::optional<std::vector<Url>> parse_url_array(std::string_view json) {
  // nlohmann skips a leading byte-order mark; JSON does not allow one.
  if (json.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  StringArrayReader reader;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(json, &reader, nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  std::vector<Url> urls;
  urls.reserve(reader.strings.size());
  for (const auto& text : reader.strings) {
    auto parsed = parse_absolute_url(text);
    if (!parsed) return std::nullopt;
    urls.push_back(std::move(parsed).value());
  }
  return urls;
}

}  // namespace quillbox::url
