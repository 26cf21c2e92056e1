// The one assertion the fuzz targets use: a broken promise aborts, which
// libFuzzer reports as a crash together with the input that caused it.
#pragma once

#include <cstdlib>

namespace tavrin::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace tavrin::fuzz
