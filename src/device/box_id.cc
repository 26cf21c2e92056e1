#include "device/box_id.h"

#include <algorithm>

namespace tavrin {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::string normalise_box_id(std::string_view id) {
  std::string out;
  for (char c : id) {
    if (is_ascii_alnum(c)) out.push_back(ascii_lower(c));
  }
  return out;
}

bool box_matches_id(const BoxInfo& box, std::string_view id) {
  const std::string normalised = normalise_box_id(id);
  if (box.version.mac_hex() == normalised) return true;
  if (!box.port.serial) return false;
  return equal_ignoring_ascii_case(*box.port.serial, id) ||
         equal_ignoring_ascii_case(*box.port.serial, normalised);
}

}  // namespace tavrin
