// The C boundary's error handling: the per-thread last error, the mapping
// from Error to TavrinStatus, and the two wrappers every export runs in.
//
// Every export follows one shape:
//
//   TavrinStatus tavrin_x(TavrinDevice* dev, T* out) {
//     return guard_status([&] {
//       if (!dev || !out) return reject(msg::kNullPointer);
//       ... convert arguments, call the core ...
//       return status_of(result, [&](auto& v) { *out = to_c(v); });
//     });
//   }
//
// LastError is thread_local: no locking, and never shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.h"
#include "tavrin.h"
#include "util/result.h"

namespace tavrin::capi {

struct LastError {
  std::string message;      // empty when the last call succeeded
  std::uint8_t proto = 0;   // box's version after a ProtocolVersion failure
};

// The calling thread's record, created empty on first use.
LastError& last_error();

// Replaces the calling thread's record.
void store_error(std::string_view message, std::uint8_t proto);
// Empties the calling thread's record and returns TAVRIN_OK.
TavrinStatus succeed();
// Status code of an error kind, as error_kinds.h lists it.
TavrinStatus status_for(ErrorKind kind);
// The status constant's name ("TAVRIN_ERR_TIMEOUT"); "TAVRIN_ERR_UNKNOWN"
// for a value the header does not define. Never null.
const char* status_name(TavrinStatus status);
// Stores the error's message (and box version) and returns its status.
TavrinStatus record(const Error& error);
// An argument check failed: stores `message` and returns INVALID_ARGUMENT.
TavrinStatus reject(std::string_view message);

// Success empties the last error and returns TAVRIN_OK; failure records.
template <class T>
TavrinStatus status_of(const Result<T>& result) {
  return result ? succeed() : record(result.error());
}

// As above, running `write_out` with the value before succeeding, so out
// parameters are written only on success.
template <class T, class WriteOut>
TavrinStatus status_of(Result<T>& result, WriteOut&& write_out) {
  if (!result) return record(result.error());
  write_out(*result);
  return succeed();
}

inline constexpr std::string_view kInternalPanic = "internal panic at the FFI boundary";

// Runs the work of one status-returning export. Any exception that escapes
// the work becomes TAVRIN_ERR_INTERNAL with the internal-panic message.
template <class Work>
TavrinStatus guard_status(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    try {
      store_error(kInternalPanic, 0);
    } catch (...) {
      // Storing the message needs memory; with none left there is nothing
      // more useful to do than report the status.
    }
    return TAVRIN_ERR_INTERNAL;
  }
}

// Runs the work of an export that returns a plain value; an escaping
// exception gives `fallback`. The last error is never touched.
template <class T, class Work>
T guard(T fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return fallback;
  }
}

template <class Work>
void guard_void(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace tavrin::capi
