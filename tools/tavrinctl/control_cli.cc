/*
 * Parses lock targets, hex byte strings and flow directions from argument text, and turns targets
 * and bytes back into text. Json builds one JSON document by appending to a single string,
 * tracking only whether the next value needs a leading comma. Callers pair the open and close
 * calls themselves, because Json never checks their balance.
 */
#include "control_cli.h"

#include <cstdio>

#include "report.h"

namespace tavrinctl::control {

namespace {

// Indexed by usage_class; json_target prints "?" for class 3 and above instead of reading past the
// end.
const char* const kClassNames[] = {"button", "key", "media"};

// Returns -1 for any non-hex character, which parse_hex treats as a rejection of the whole text.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<TavrinLockTarget> parse_target(std::string_view text) {
  // Axis names are tried before usage text.
  if (const auto axis = try_parse_axis(text)) return tavrin_lock_target_axis(*axis);
  if (const auto usage = parse_usage_text(text)) return tavrin_lock_target_usage(*usage);
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> parse_hex(std::string_view text) {
  std::vector<uint8_t> out;
  // high holds a pending high nibble, or -1 when the next digit starts a new byte.
  int high = -1;
  for (char c : text) {
    if (c == ':' || c == ' ' || c == '-') {
      // Separators may only fall between whole bytes: "01:ff" gives {0x01, 0xff}, while "0:1ff" is
      // rejected. Leading or repeated separators are accepted, and empty text yields an empty
      // vector rather than nullopt.
      if (high >= 0) return std::nullopt;  // a lone digit before a separator
      continue;
    }
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  // An odd number of digits, such as "1ff", is rejected.
  if (high >= 0) return std::nullopt;
  return out;
}

std::optional<uint8_t> parse_flow(std::string_view text) {
  if (text == "both") return TAVRIN_DIRECTION_BOTH;
  if (text == "in") return TAVRIN_DIRECTION_IN;
  if (text == "out") return TAVRIN_DIRECTION_OUT;
  return std::nullopt;
}

std::string target_text(const TavrinLockTarget& t) {
  // Values below 4 are axes; anything else is read from the usage field, the same test json_target
  // uses.
  if (t.target < 4) return axis_name(t.target);
  return usage_text(t.usage);
}

std::string hex(const uint8_t* bytes, std::size_t n, std::size_t limit) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < n && i < limit; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  // With n = 600 and limit = 4, this gives eight hex digits followed by "… (600 bytes)"; the
  // default limit prints every byte.
  if (n > limit) out += "… (" + std::to_string(n) + " bytes)";
  return out;
}

bool take_json_flag(Args& args) {
  // Only the first argument is checked, so a --json appearing later is left in args.
  if (args.empty() || args[0] != "--json") return false;
  args = args.subspan(1);
  return true;
}

// ---- Json ----

void Json::before_value() {
  // need_comma_ is true after every complete value; open_object, open_array and key clear it, so
  // the first member, or the value after a key, gets no comma.
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

Json& Json::open_object() {
  before_value();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

Json& Json::close_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

Json& Json::open_array() {
  before_value();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

Json& Json::close_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

// The name is written as a string value followed by a colon; exactly one value call must come
// next.
Json& Json::key(std::string_view name) {
  value(name);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

Json& Json::value(std::string_view text) {
  before_value();
  out_ += json_string(text);
  return *this;
}

Json& Json::value(long long number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

Json& Json::unsigned_value(unsigned long long number) {
  before_value();
  out_ += std::to_string(number);
  return *this;
}

Json& Json::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
  return *this;
}

void json_target(Json& json, const TavrinLockTarget& t) {
  json.open_object();
  if (t.target < 4) {
    json.key("axis").value(axis_name(t.target));
  } else {
    const uint8_t c = t.usage.usage_class;
    json.key("class").value(c < 3 ? kClassNames[c] : "?");
    json.key("id").value(static_cast<long long>(t.usage.id));
  }
  json.close_object();
}

}  // namespace tavrinctl::control
