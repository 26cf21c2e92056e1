#include "types/rate.h"

namespace tavrin {

std::optional<float> native_hz(const Rate& rate) {
  if (rate.native_interval_us == 0) return std::nullopt;
  return 1'000'000.0f / static_cast<float>(rate.native_interval_us);
}

}  // namespace tavrin
