/*
 * Reads the typed arguments of a page call and turns every mismatch into the one invalid-argument
 * text. Each ArgReader method finds its key through look_up, checks the JSON type, and bounds
 * integers through integer_in_range. frame wraps each reason with the key and the command.
 * describe, escape_debug and float_text name the offending value. The reader holds only a
 * reference to the Invoke.
 */
#include "shell/args.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace shell {
namespace {

using nlohmann::json;

// How a mismatching value is named in a reason: "integer `5`", "string \"x\"", "null".
std::string escape_debug(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Shortest text that reads back as the same double, always with a decimal point or exponent,
// so that 2.0 is not mistaken for an integer in the message.
std::string float_text(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars gives the shortest round-trip text, and std::to_string is used only if it fails.
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(value);
  // 2.0 prints as "2" and becomes "2.0". "1e+20" keeps its exponent, and "nan" and "inf" contain
  // an "n" so they get no ".0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + escape_debug(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type(const json& value, const char* expected) {
  return "invalid type: " + describe(value) + ", expected " + expected;
}

std::string invalid_value(const json& value, const char* expected) {
  return "invalid value: " + describe(value) + ", expected " + expected;
}

// An integer in [lo, hi], or the reason it is not one. nlohmann keeps non-negative integers as
// number_unsigned and 2.0 as number_float, so both are told apart by type, never by value.
template <class Int>
Result<Int> integer_in_range(const json& value, const char* expected) {
  // With Int = uint8_t, 300 fails as "invalid value: integer `300`, expected u8". 2.0 fails as
  // "invalid type: floating point `2.0`, expected u8".
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return fail(invalid_value(value, expected));
    return static_cast<Int>(v);
  }
  if (value.is_number_integer()) {
    std::int64_t v = value.get<std::int64_t>();
    // A negative value is checked against the lower bound only for a signed Int; an unsigned Int
    // rejects it outright.
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
        return fail(invalid_value(value, expected));
    } else {
      if (v < 0) return fail(invalid_value(value, expected));
    }
    // Only a positive value can exceed the maximum, and both sides are compared as uint64.
    if (v > 0 &&
        static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return fail(invalid_value(value, expected));
    return static_cast<Int>(v);
  }
  return fail(invalid_type(value, expected));
}

// The member `key` of the call's arguments, or the whole invalid-argument text when it cannot
// be had. Arguments that are JSON but not an object have no members.
struct Lookup {
  // Points into call.body, so it stays valid only while the Invoke does.
  const json* value = nullptr;  // nullptr: absent
  std::optional<std::string> error;
};

std::string frame(const Invoke& call, std::string_view key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + reason;
}

Lookup look_up(const Invoke& call, std::string_view key) {
  // A bytes payload fails every keyed argument with the framed text, whether the key would exist
  // or not.
  if (std::holds_alternative<RawBytes>(call.body)) {
    return {nullptr, frame(call, key,
                           "command " + call.command + " expected a value for key " +
                               std::string(key) + " but the IPC call used a bytes payload")};
  }
  const json& args = std::get<json>(call.body);
  // Non-object JSON and a missing key both come back absent, which callers report as missing or as
  // an empty optional.
  if (!args.is_object()) return {};
  auto it = args.find(key);
  if (it == args.end()) return {};
  return {&*it, std::nullopt};
}

// For key "url" of command "c" this reads "invalid args `url` for command `c`: command c missing
// required key url".
std::string missing(const Invoke& call, std::string_view key) {
  return frame(call, key, "command " + call.command + " missing required key " + std::string(key));
}

}  // namespace

ArgReader::ArgReader(const Invoke& call) : call_(call) {}

Result<std::string> ArgReader::text(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(call_, key));
  if (!found.value->is_string())
    return fail(frame(call_, key, invalid_type(*found.value, "a string")));
  return found.value->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  // Absent and JSON null both give an empty optional. text() instead fails on an absent key and
  // reports null as a type mismatch.
  if (!found.value || found.value->is_null()) return std::optional<std::string>();
  if (!found.value->is_string())
    return fail(frame(call_, key, invalid_type(*found.value, "a string")));
  return std::optional<std::string>(found.value->get<std::string>());
}

Result<std::int64_t> ArgReader::i64(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(call_, key));
  auto number = integer_in_range<std::int64_t>(*found.value, "i64");
  if (!number) return fail(frame(call_, key, number.error()));
  return number.value();
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(call_, key));
  auto number = integer_in_range<std::uint32_t>(*found.value, "u32");
  if (!number) return fail(frame(call_, key, number.error()));
  return number.value();
}

Result<bool> ArgReader::boolean(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(call_, key));
  if (!found.value->is_boolean())
    return fail(frame(call_, key, invalid_type(*found.value, "a boolean")));
  return found.value->get<bool>();
}

Result<std::vector<std::uint8_t>> ArgReader::bytes(std::string_view key) {
  Lookup found = look_up(call_, key);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(call_, key));
  if (!found.value->is_array())
    return fail(frame(call_, key, invalid_type(*found.value, "a sequence")));
  std::vector<std::uint8_t> out;
  out.reserve(found.value->size());
  // Each element must be an integer from 0 to 255, and the first one that is not fails the whole
  // argument. For example, [1, 256] fails on 256 with "expected u8".
  for (const json& element : *found.value) {
    auto byte = integer_in_range<std::uint8_t>(element, "u8");
    if (!byte) return fail(frame(call_, key, byte.error()));
    out.push_back(byte.value());
  }
  return out;
}

Result<std::shared_ptr<Window>> ArgReader::calling_window() {
  if (!call_.window) {
    return fail("calling window: web view `" + call_.webview_label + "` has no window");
  }
  // The window is returned only when the calling web view's label equals the window's label. Any
  // other web view of that window fails.
  if (call_.window->label() != call_.webview_label) {
    return fail("calling window: web view `" + call_.webview_label +
                "` is not the own web view of window `" + call_.window->label() + "`");
  }
  return call_.window;
}

}  // namespace shell
