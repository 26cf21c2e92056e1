// Session notice exports: learning, without polling, that the box went away,
// came back, restarted and was restored.
#include <chrono>
#include <cstddef>

#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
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
  TavrinSessionNotice record{};
  record.event = static_cast<uint8_t>(n.event);
  record.at_ns = n.at_ns;
  record.reconnects = n.reconnects;
  record.restarts = n.restarts;
  return record;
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
  return capi::guard_status([&] {
    if (!stream || !out) return capi::reject(capi::msg::kNullPointer);
    auto n = stream->queue->pop_until(kNoDeadline);
    if (!n) return capi::status_of(Status(Error::device_disconnected()));
    *out = notice_to_c(*n);
    return capi::succeed();
  });
}

extern "C" TAVRIN_API bool tavrin_session_stream_try_recv(TavrinSessionStream* stream,
                                                          TavrinSessionNotice* out) {
  return capi::guard(false, [&] {
    if (!stream || !out) return false;
    auto n = stream->queue->try_pop();
    if (!n) return false;
    *out = notice_to_c(*n);
    return true;
  });
}

extern "C" TAVRIN_API bool tavrin_session_stream_recv_timeout(TavrinSessionStream* stream,
                                                              uint64_t timeout_ms,
                                                              TavrinSessionNotice* out) {
  return capi::guard(false, [&] {
    if (!stream || !out) return false;
    const std::chrono::duration<std::uint64_t, std::milli> timeout(timeout_ms);
    auto n = stream->queue->pop_until(deadline_after(timeout));
    if (!n) return false;
    *out = notice_to_c(*n);
    return true;
  });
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
