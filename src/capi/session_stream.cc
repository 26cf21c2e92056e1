// Session notice exports: learning, without polling, that the box went away,
// came back, restarted and was restored.
#include <cstddef>

#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record.h"
#include "capi/record_exports.h"
#include "link/session_notices.h"
#include "util/deadline.h"

struct TavrinSessionStream {
  std::shared_ptr<tavrin::NoticeQueue> queue;
};

using namespace tavrin;

namespace {

static_assert(sizeof(TavrinSessionNotice) == 32);
static_assert(offsetof(TavrinSessionNotice, event) == 0);
static_assert(offsetof(TavrinSessionNotice, at_ns) == 8);
static_assert(offsetof(TavrinSessionNotice, reconnects) == 16);
static_assert(offsetof(TavrinSessionNotice, restarts) == 24);

TavrinSessionNotice notice_to_c(const SessionNotice& n) {
  auto record = capi::zeroed_record<TavrinSessionNotice>();
  record.event = static_cast<uint8_t>(n.event);
  record.at_ns = n.at_ns;
  record.reconnects = n.reconnects;
  record.restarts = n.restarts;
  return record;
}

// Waits without limit; DeviceDisconnected once the session is gone and
// nothing is left queued.
Result<SessionNotice> receive_notice(const TavrinSessionStream& stream) {
  auto n = stream.queue->pop_until(kNoDeadline);
  if (!n) return Error::device_disconnected();
  return *n;
}

}  // namespace

extern "C" TAVRIN_API TavrinStatus tavrin_device_session_notices(const TavrinDevice* device,
                                                                 TavrinSessionStream** out) {
  return capi::guard_status([&] {
    if (!device || !out) return capi::reject(capi::msg::kNullPointer);
    *out = new TavrinSessionStream{device->device.link().session_notices()};
    return capi::succeed();
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_session_stream_recv(TavrinSessionStream* stream,
                                                              TavrinSessionNotice* out) {
  return capi::fill_record(stream, out, receive_notice, notice_to_c);
}

extern "C" TAVRIN_API bool tavrin_session_stream_try_recv(TavrinSessionStream* stream,
                                                          TavrinSessionNotice* out) {
  return capi::poll_record(
      stream, out, [](const TavrinSessionStream& s) { return s.queue->try_pop(); }, notice_to_c);
}

extern "C" TAVRIN_API bool tavrin_session_stream_recv_timeout(TavrinSessionStream* stream,
                                                              uint64_t timeout_ms,
                                                              TavrinSessionNotice* out) {
  return capi::poll_record(
      stream, out,
      [&](const TavrinSessionStream& s) {
        return s.queue->pop_until(deadline_after(capi::millis(timeout_ms)));
      },
      notice_to_c);
}

extern "C" TAVRIN_API int tavrin_session_stream_fd(const TavrinSessionStream* stream) {
  return capi::guard(-1, [&] { return stream ? stream->queue->fd() : -1; });
}

extern "C" TAVRIN_API uint64_t tavrin_session_stream_dropped(const TavrinSessionStream* stream) {
  return capi::guard(std::uint64_t{0},
                     [&] { return stream ? stream->queue->dropped() : std::uint64_t{0}; });
}

extern "C" TAVRIN_API void tavrin_session_stream_free(TavrinSessionStream* stream) {
  capi::guard_void([&] { delete stream; });
}
