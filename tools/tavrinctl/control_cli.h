// What the transform, rewrite and patch commands share: parsing their
// arguments, naming the box's values, and writing tables and JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

namespace tavrinctl::control {

// "x", "y", "wheel", "pan", or "button:N", "key:N", "media:N".
std::optional<TavrinLockTarget> parse_target(std::string_view text);
// Hex bytes, with or without separators (":", " ", "-"): "01ff", "01:ff".
std::optional<std::vector<uint8_t>> parse_hex(std::string_view text);
// "both", "in" or "out".
std::optional<uint8_t> parse_flow(std::string_view text);

// "x" or "button:0x01".
std::string target_text(const TavrinLockTarget& t);
// Lower-case hex, no separators; at most `limit` bytes, then "…" and the
// full count.
std::string hex(const uint8_t* bytes, std::size_t n, std::size_t limit = SIZE_MAX);

// Takes a leading "--json" off the arguments; true when it was there.
bool take_json_flag(Args& args);

// Builds one JSON value as text: objects and arrays are opened and closed
// explicitly; commas and string escapes are handled here.
class Json {
 public:
  Json& open_object();
  Json& close_object();
  Json& open_array();
  Json& close_array();
  Json& key(std::string_view name);
  Json& value(std::string_view text);
  Json& value(const char* text) { return value(std::string_view(text)); }
  Json& value(long long number);
  // For counters that may use all 64 bits.
  Json& unsigned_value(unsigned long long number);
  Json& value(bool flag);
  const std::string& text() const { return out_; }

 private:
  void before_value();
  std::string out_;
  bool need_comma_ = false;
};

// The target as a JSON object: {"axis":"x"} or {"class":"button","id":1}.
void json_target(Json& json, const TavrinLockTarget& t);

}  // namespace tavrinctl::control
