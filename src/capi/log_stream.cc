// Log stream exports: receiving the box's log lines.
#include <chrono>
#include <cstddef>

#include "capi/convert.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/log_stream_handle.h"
#include "capi/messages.h"
#include "device/logs.h"

namespace tavrin::capi {

static_assert(sizeof(TavrinLogLine) == 513);
static_assert(alignof(TavrinLogLine) == 1);
static_assert(offsetof(TavrinLogLine, level) == 0);
static_assert(offsetof(TavrinLogLine, text) == 1);

TavrinLogLine log_line_to_c(const LogLine& line) {
  TavrinLogLine record;
  record.level = line.level;
  copy_text(record.text, line.text);
  return record;
}

}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_logs(const TavrinDevice* device,
                                                      TavrinLogStream** out) {
  return capi::guard_status([&] {
    if (!device || !out) return capi::reject(capi::msg::kNullPointer);
    *out = new TavrinLogStream{device->device.logs()};
    return capi::succeed();
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_log_stream_recv(TavrinLogStream* stream,
                                                          TavrinLogLine* out) {
  return capi::guard_status([&] {
    if (!stream || !out) return capi::reject(capi::msg::kNullPointer);
    auto line = stream->stream.recv();
    return capi::status_of(line, [&](const LogLine& l) { *out = capi::log_line_to_c(l); });
  });
}

extern "C" TAVRIN_API bool tavrin_log_stream_try_recv(TavrinLogStream* stream,
                                                      TavrinLogLine* out) {
  return capi::guard(false, [&] {
    if (!stream || !out) return false;
    auto line = stream->stream.try_recv();
    if (!line) return false;
    *out = capi::log_line_to_c(*line);
    return true;
  });
}

extern "C" TAVRIN_API bool tavrin_log_stream_recv_timeout(TavrinLogStream* stream,
                                                          uint64_t timeout_ms,
                                                          TavrinLogLine* out) {
  return capi::guard(false, [&] {
    if (!stream || !out) return false;
    const std::chrono::duration<std::uint64_t, std::milli> timeout(timeout_ms);
    auto line = stream->stream.recv_timeout(timeout);
    if (!line) return false;
    *out = capi::log_line_to_c(*line);
    return true;
  });
}

extern "C" TAVRIN_API TavrinLogStream* tavrin_log_stream_clone(const TavrinLogStream* stream) {
  return capi::guard(static_cast<TavrinLogStream*>(nullptr), [&]() -> TavrinLogStream* {
    if (!stream) return nullptr;
    return new TavrinLogStream{stream->stream};
  });
}

extern "C" TAVRIN_API void tavrin_log_stream_free(TavrinLogStream* stream) {
  capi::guard_void([&] { delete stream; });
}
