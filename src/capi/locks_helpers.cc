// The pure lock-table helpers: they read the caller's record only.
#include "capi/convert_locks.h"
#include "capi/error.h"

using namespace tavrin;

extern "C" TAVRIN_API int16_t tavrin_locks_scale_of(const TavrinLocks* locks,
                                                    TavrinLockTarget target, uint8_t direction) {
  return capi::guard(kScalePass, [&]() -> std::int16_t {
    const auto key = capi::lock_lookup_key_from_c(target);
    if (!locks || !key) return kScalePass;
    const auto entries = capi::lock_entries_from_c(*locks);
    return lock_scale_of(entries, *key, static_cast<Direction>(direction));
  });
}

extern "C" TAVRIN_API bool tavrin_locks_is_locked(const TavrinLocks* locks,
                                                  TavrinLockTarget target, uint8_t direction) {
  return capi::guard(false, [&] {
    const auto key = capi::lock_lookup_key_from_c(target);
    if (!locks || !key) return false;
    const auto entries = capi::lock_entries_from_c(*locks);
    return lock_is_locked(entries, *key, static_cast<Direction>(direction));
  });
}
