// Timeline exports: mapping event stamps to host time.
#include <chrono>
#include <cstddef>
#include <limits>

#include "capi/error.h"
#include "capi/messages.h"
#include "capi/stream_handles.h"

using namespace tavrin;

static_assert(sizeof(TavrinTimePoint) == 24);

namespace {

constexpr std::uint8_t kDomains = 2;

// Both event records keep the stamp at offset 4 and the domain at 8.
static_assert(offsetof(TavrinCatchEvent, stamp) == offsetof(TavrinInputEvent, stamp));
static_assert(offsetof(TavrinCatchEvent, domain) == offsetof(TavrinInputEvent, domain));

bool observe(TavrinTimeline* timeline, std::uint32_t stamp, std::uint8_t domain,
             std::uint64_t now_ns, TavrinTimePoint* out) {
  if (domain >= kDomains) {
    capi::store_error(capi::msg::kNoClockDomain, 0);
    return false;
  }
  const auto room = static_cast<std::uint64_t>((Instant::max() - timeline->c_base).count());
  if (now_ns > room) {
    capi::store_error(capi::msg::kNowTooLarge, 0);
    return false;
  }
  const Instant now = timeline->c_base + SteadyClock::duration(static_cast<std::int64_t>(now_ns));
  const Timeline::Observation o = timeline->timeline.observe_stamp(stamp, domain, now);
  // The C base is a little after the timeline's origin.
  const auto shift = static_cast<std::uint64_t>(
      (timeline->c_base - timeline->timeline.origin()) / std::chrono::nanoseconds(1));
  TavrinTimePoint point{};
  point.host_ns = o.host_ns >= shift ? o.host_ns - shift : 0;
  point.box_us = o.box_us;
  point.lag_ns = o.lag_ns;
  *out = point;
  return true;
}

}  // namespace

extern "C" TAVRIN_API TavrinTimeline* tavrin_timeline_new(void) {
  return capi::guard(static_cast<TavrinTimeline*>(nullptr), [] {
    Timeline timeline;
    const Instant base = SteadyClock::now();
    return new TavrinTimeline{timeline, base};
  });
}

extern "C" TAVRIN_API void tavrin_timeline_free(TavrinTimeline* timeline) {
  capi::guard_void([&] { delete timeline; });
}

extern "C" TAVRIN_API bool tavrin_timeline_observe(TavrinTimeline* timeline,
                                                   const TavrinCatchEvent* event,
                                                   uint64_t now_ns, TavrinTimePoint* out) {
  return capi::guard(false, [&] {
    if (!timeline || !event || !out) return false;
    return observe(timeline, event->stamp, event->domain, now_ns, out);
  });
}

extern "C" TAVRIN_API bool tavrin_timeline_observe_input(TavrinTimeline* timeline,
                                                         const TavrinInputEvent* event,
                                                         uint64_t now_ns, TavrinTimePoint* out) {
  return capi::guard(false, [&] {
    if (!timeline || !event || !out) return false;
    return observe(timeline, event->stamp, event->domain, now_ns, out);
  });
}

extern "C" TAVRIN_API void tavrin_timeline_reset(TavrinTimeline* timeline, uint8_t domain) {
  capi::guard_void([&] {
    if (timeline && domain < kDomains) timeline->timeline.reset(domain);
  });
}

extern "C" TAVRIN_API uint64_t tavrin_timeline_samples(const TavrinTimeline* timeline,
                                                       uint8_t domain) {
  return capi::guard(std::uint64_t{0}, [&]() -> std::uint64_t {
    if (!timeline || domain >= kDomains) return 0;
    return timeline->timeline.samples(domain);
  });
}
