// Log stream exports: receiving the box's log lines.
#include <cstddef>

#include "capi/convert.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/log_stream_handle.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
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
  return capi::fill_record(
      stream, out, [](const TavrinLogStream& s) { return s.stream.recv(); },
      capi::log_line_to_c);
}

extern "C" TAVRIN_API bool tavrin_log_stream_try_recv(TavrinLogStream* stream,
                                                      TavrinLogLine* out) {
  return capi::poll_record(
      stream, out, [](const TavrinLogStream& s) { return s.stream.try_recv(); },
      capi::log_line_to_c);
}

extern "C" TAVRIN_API bool tavrin_log_stream_recv_timeout(TavrinLogStream* stream,
                                                          uint64_t timeout_ms,
                                                          TavrinLogLine* out) {
  return capi::poll_record(
      stream, out,
      [&](const TavrinLogStream& s) { return s.stream.recv_timeout(capi::millis(timeout_ms)); },
      capi::log_line_to_c);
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

extern "C" TAVRIN_API int tavrin_log_stream_fd(const TavrinLogStream* stream) {
  return capi::guard(-1, [&] { return stream ? stream->stream.fd() : -1; });
}
