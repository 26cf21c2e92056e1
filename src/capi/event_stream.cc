// Event stream exports: catch subscriptions and their caught events, and
// the catch-state query.
#include "capi/convert_catch.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "capi/stream_handles.h"

namespace tavrin::capi {

std::optional<std::vector<CatchFilter>> filters_from_c(const TavrinCatchFilter* filters,
                                                       std::size_t count) {
  std::vector<CatchFilter> out;
  // A count is the caller's word: nothing is allocated for more filters than
  // the box has catch entries before they are read.
  out.reserve(std::min(count, kCatchTableCapacity));
  for (std::size_t i = 0; i < count; ++i) {
    auto f = catch_filter_from_c(filters[i]);
    if (!f) return std::nullopt;
    out.push_back(*f);
  }
  return out;
}

}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_catch(const TavrinDevice* device,
                                                             TavrinCatchState* out) {
  return capi::fill_record(
      device, out, [](const TavrinDevice& d) { return d.device.query_catch(); },
      capi::catch_state_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_catch_events(const TavrinDevice* device,
                                                              const TavrinCatchFilter* filters,
                                                              size_t count,
                                                              TavrinEventStream** out) {
  return capi::guard_status([&] {
    if (!device || !out || !filters) return capi::reject(capi::msg::kNullPointer);
    if (count == 0) return capi::reject(capi::msg::kEmptyFilterList);
    const auto list = capi::filters_from_c(filters, count);
    if (!list) return capi::reject(capi::msg::kFilterNoClass);
    auto stream = device->device.catch_events(*list);
    return capi::status_of(stream, [&](EventStream& s) {
      *out = new TavrinEventStream{std::move(s)};
    });
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_event_stream_recv(TavrinEventStream* stream,
                                                            TavrinCatchEvent* out) {
  return capi::fill_record(
      stream, out, [](const TavrinEventStream& s) { return s.stream.recv(); },
      capi::catch_event_to_c);
}

extern "C" TAVRIN_API bool tavrin_event_stream_try_recv(TavrinEventStream* stream,
                                                        TavrinCatchEvent* out) {
  return capi::poll_record(
      stream, out, [](const TavrinEventStream& s) { return s.stream.try_recv(); },
      capi::catch_event_to_c);
}

extern "C" TAVRIN_API bool tavrin_event_stream_recv_timeout(TavrinEventStream* stream,
                                                            uint64_t timeout_ms,
                                                            TavrinCatchEvent* out) {
  return capi::poll_record(
      stream, out,
      [&](const TavrinEventStream& s) { return s.stream.recv_timeout(capi::millis(timeout_ms)); },
      capi::catch_event_to_c);
}

extern "C" TAVRIN_API bool tavrin_event_stream_is_connected(const TavrinEventStream* stream) {
  return capi::guard(false, [&] { return stream && stream->stream.is_connected(); });
}

extern "C" TAVRIN_API uint64_t tavrin_event_stream_dropped(const TavrinEventStream* stream) {
  return capi::guard(std::uint64_t{0},
                     [&] { return stream ? stream->stream.dropped() : std::uint64_t{0}; });
}

extern "C" TAVRIN_API TavrinEventStream* tavrin_event_stream_clone(
    const TavrinEventStream* stream) {
  return capi::guard(static_cast<TavrinEventStream*>(nullptr), [&]() -> TavrinEventStream* {
    if (!stream) return nullptr;
    return new TavrinEventStream{stream->stream};
  });
}

extern "C" TAVRIN_API void tavrin_event_stream_free(TavrinEventStream* stream) {
  capi::guard_void([&] { delete stream; });
}

extern "C" TAVRIN_API int tavrin_event_stream_fd(const TavrinEventStream* stream) {
  return capi::guard(-1, [&] { return stream ? stream->stream.fd() : -1; });
}
