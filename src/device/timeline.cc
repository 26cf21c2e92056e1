#include "device/timeline.h"

#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
constexpr std::uint32_t kHalfRange = 0x80000000u;

std::uint64_t clamp_u64(Int128 v) {
  if (v < 0) return 0;
  if (v > static_cast<Int128>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(v);
}

}  // namespace

std::uint64_t Timeline::widen(Domain& d, std::uint32_t stamp) {
  if (!d.started) {
    d.started = true;
    d.last_stamp = stamp;
    return d.wrap_base + stamp;
  }
  const std::uint32_t forward = stamp - d.last_stamp;  // modulo 2^32
  if (forward <= kHalfRange) {
    if (stamp < d.last_stamp) d.wrap_base += kWrap;
    d.last_stamp = stamp;
    return d.wrap_base + stamp;
  }
  // A stamp older than the last one, arriving late: place it behind the
  // last stamp without moving the domain.
  const std::uint32_t back = d.last_stamp - stamp;
  const std::uint64_t last = d.wrap_base + d.last_stamp;
  return last >= back ? last - back : 0;
}

Int128 Timeline::base_offset(Domain& d, Int128 offset) {
  d.current_min = d.current_min ? std::min(*d.current_min, offset) : offset;
  if (++d.window_count >= kWindow) {
    d.previous_min = d.current_min;
    d.current_min.reset();
    d.window_count = 0;
    return *d.previous_min;
  }
  if (!d.previous_min) return *d.current_min;
  return std::min(*d.current_min, *d.previous_min);
}

Timeline::Observation Timeline::observe_stamp(std::uint32_t stamp, std::uint8_t domain,
                                              Instant now) {
  Domain& d = domains_.at(domain);
  const std::uint64_t w = widen(d, stamp);
  const Int128 elapsed =
      now > origin_ ? static_cast<Int128>((now - origin_) / std::chrono::nanoseconds(1)) : 0;
  const Int128 offset = elapsed - static_cast<Int128>(w) * 1000;
  ++d.samples;
  const Int128 m = base_offset(d, offset);
  std::uint64_t h = clamp_u64(static_cast<Int128>(w) * 1000 + m);
  if (h < d.last_host_ns && static_cast<Int128>(h) + kMonotonicSlackNs >= d.last_host_ns) {
    h = d.last_host_ns;
  }
  d.last_host_ns = h;
  return Observation{w, h, clamp_u64(offset - m)};
}

Instant Timeline::host_instant(const Observation& o) const {
  const auto room = static_cast<std::uint64_t>((Instant::max() - origin_).count());
  return origin_ + SteadyClock::duration(static_cast<std::int64_t>(std::min(o.host_ns, room)));
}

}  // namespace tavrin
