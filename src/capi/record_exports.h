// The two shapes of an export that fills one C record.
//
// fill_record: a null handle or record fails the argument check; `call`
// gives a Result; on success its value's record is written whole, on
// failure the record is left untouched and the status and last error say
// why. Queries and the streams' recv have this shape.
//
// poll_record: `call` gives an optional value (a stream's try_recv or
// recv_timeout); false when there is none or an argument is null, and the
// last error is left alone. The record is written whole only with a value.
//
// Call from any thread; the handles do their own locking.
#pragma once

#include <chrono>
#include <cstdint>

#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record.h"

namespace tavrin::capi {

// A C timeout in milliseconds, as the streams' recv_timeout takes it.
inline std::chrono::duration<std::uint64_t, std::milli> millis(std::uint64_t timeout_ms) {
  return std::chrono::duration<std::uint64_t, std::milli>(timeout_ms);
}

// `call(*handle)` gives a Result of the value; `to_c(value)` its record.
template <class Handle, class Record, class Call, class ToC>
TavrinStatus fill_record(Handle* handle, Record* out, Call&& call, ToC&& to_c) {
  return guard_status([&] {
    if (handle == nullptr || out == nullptr) return reject(msg::kNullPointer);
    auto result = call(*handle);
    return status_of(result, [&](const auto& value) { write_record(out, to_c(value)); });
  });
}

// `call(*handle)` gives an optional value (or anything that tests and
// dereferences like one).
template <class Handle, class Record, class Call, class ToC>
bool poll_record(Handle* handle, Record* out, Call&& call, ToC&& to_c) {
  return guard(false, [&] {
    if (handle == nullptr || out == nullptr) return false;
    auto value = call(*handle);
    if (!value) return false;
    write_record(out, to_c(*value));
    return true;
  });
}

}  // namespace tavrin::capi
