// The box's health flags: flag i is bit i of the reply's flag word.
#pragma once

#include <array>
#include <cstddef>

namespace tavrin {

struct Health {
  static constexpr std::size_t kFlagCount = 11;

  std::array<bool, kFlagCount> flags{};

  bool operator==(const Health&) const = default;
};

}  // namespace tavrin
