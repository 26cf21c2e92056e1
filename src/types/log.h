// One log line of the box.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

struct LogLine {
  // The box's severity, 0 to 4.
  std::uint8_t level = 2;
  // UTF-8; bytes the box sent that were not valid UTF-8 are U+FFFD.
  std::string text;

  bool operator==(const LogLine&) const = default;
};

}  // namespace tavrin
