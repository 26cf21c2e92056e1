// Argument parsing. Every refusal names the argument, the value given and
// what is accepted, so the user need not guess.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli.h"

namespace tavrinctl {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

void expect_count(Args args, std::size_t low, std::size_t high, const char* what) {
  if (args.size() < low) throw UsageError(std::string("missing ") + what);
  if (args.size() > high) {
    throw UsageError("unexpected argument " + quoted(args[high]) + " (expected " + what + ")");
  }
}

long parse_number(std::string_view name, std::string_view text, long low, long high) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);  // decimal, or 0x... hex
  if (s.empty() || *end != '\0') {
    throw UsageError(std::string(name) + " " + quoted(text) + " is not a number");
  }
  if (errno == ERANGE || v < low || v > high) {
    throw UsageError(std::string(name) + " " + s + " is out of range " + std::to_string(low) +
                     "–" + std::to_string(high));
  }
  return v;
}

std::optional<long> try_parse_number(std::string_view text, long low, long high) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high) return std::nullopt;
  return v;
}

std::optional<TavrinUsage> parse_usage_text(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view cls = text.substr(0, colon);
  const auto id = try_parse_number(text.substr(colon + 1), 0, 0xFFFF);
  if (!id) return std::nullopt;
  const auto n = static_cast<uint16_t>(*id);
  if (cls == "button") return tavrin_usage_button(n);
  if (cls == "key") return tavrin_usage_key(n);
  if (cls == "media") return tavrin_usage_media(n);
  return std::nullopt;
}

std::optional<TavrinUsage> try_parse_usage(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view cls = text.substr(0, colon);
  const std::string_view id = text.substr(colon + 1);
  if (cls == "button") return tavrin_usage_button(static_cast<uint16_t>(parse_number("button", id, 0, 255)));
  if (cls == "key") return tavrin_usage_key(static_cast<uint16_t>(parse_number("key", id, 0, 255)));
  if (cls == "media") return tavrin_usage_media(static_cast<uint16_t>(parse_number("media", id, 0, 65535)));
  return std::nullopt;
}

TavrinUsage parse_usage(std::string_view text) {
  if (auto usage = try_parse_usage(text)) return *usage;
  throw UsageError("usage " + quoted(text) + " is not button:N, key:N or media:N");
}

uint8_t parse_direction(std::string_view text) {
  if (text == "both") return TAVRIN_DIRECTION_BOTH;
  if (text == "positive") return TAVRIN_DIRECTION_POSITIVE;
  if (text == "negative") return TAVRIN_DIRECTION_NEGATIVE;
  if (text == "with") return TAVRIN_DIRECTION_WITH;
  if (text == "against") return TAVRIN_DIRECTION_AGAINST;
  throw UsageError("direction " + quoted(text) +
                   " is not one of both, positive, negative, with, against");
}

std::optional<uint8_t> try_parse_axis(std::string_view text) {
  if (text == "x") return TAVRIN_AXIS_X;
  if (text == "y") return TAVRIN_AXIS_Y;
  if (text == "wheel") return TAVRIN_AXIS_WHEEL;
  if (text == "pan") return TAVRIN_AXIS_PAN;
  return std::nullopt;
}

std::optional<uint8_t> try_parse_group(std::string_view text) {
  if (text == "cursor") return TAVRIN_BLANKET_CURSOR;
  if (text == "buttons") return TAVRIN_BLANKET_BUTTONS;
  if (text == "keys") return TAVRIN_BLANKET_KEYS;
  if (text == "media") return TAVRIN_BLANKET_MEDIA;
  return std::nullopt;
}

void no_options(Args args) {
  for (std::string_view a : args) {
    // A lone "-" or a negative number is an argument, not an option.
    const bool option = a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
    if (option) throw UsageError("unknown option " + quoted(a));
  }
}

}  // namespace tavrinctl
