// Writing C records whole. A record is built from all-zero bytes (so its
// padding is zero, too) and copied out byte for byte, padding included:
// the caller's record ends up fully defined, never half old and half new.
//
// Pure helpers; call them from any thread.
#pragma once

#include <cstring>
#include <type_traits>

namespace tavrin::capi {

template <class T>
T zeroed_record() {
  static_assert(std::is_trivially_copyable_v<T>);
  T record;
  std::memset(&record, 0, sizeof record);
  return record;
}

template <class T>
void write_record(T* out, const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(static_cast<void*>(out), &record, sizeof record);
}

}  // namespace tavrin::capi
