// The calling thread's last error message from the C boundary, read whole
// by asking for its length first.
#pragma once

#include <string>

#include "tavrin.h"

namespace tavrin::testing {

inline std::string last_error() {
  std::string text(tavrin_last_error_message(nullptr, 0), '\0');
  tavrin_last_error_message(text.data(), text.size() + 1);
  return text;
}

}  // namespace tavrin::testing
