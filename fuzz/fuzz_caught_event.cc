// Decodes arbitrary caught-event payloads (motion, usage and traffic
// frames) and checks what a decoded event promises: re-encoding it gives
// back the bytes it was read from (the domain byte read as 0 or 1, bytes
// past a motion or a usage list ignored), decoding that again gives the same event,
// and the reader's delivery path counts a payload that does not decode as
// malformed and hands one that does to a catch-everything subscription,
// whose bounded queue never grows past its capacity.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz_check.h"
#include "link/catch_delivery.h"
#include "link/catch_reg.h"
#include "protocol/caught_event.h"
#include "protocol/frame_type.h"

namespace {

using tavrin::fuzz::check;

constexpr tavrin::FrameType kEventTypes[] = {tavrin::FrameType::CaughtMotion,
                                             tavrin::FrameType::CaughtUsage,
                                             tavrin::FrameType::CaughtTraffic};
constexpr std::size_t kDomainAt = 4;
constexpr std::size_t kSmallQueue = 4;

void check_round_trip(tavrin::FrameType type, std::span<const std::uint8_t> payload,
                      const tavrin::CatchEvent& event) {
  check(tavrin::caught_frame_type(event) == type);
  check(event.domain <= 1);
  const tavrin::Bytes encoded = tavrin::encode_caught_event(event);
  check(encoded.size() <= payload.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (i == kDomainAt) {
      check(encoded[i] == (payload[i] != 0 ? 1 : 0));
    } else {
      check(encoded[i] == payload[i]);
    }
  }
  // A motion reads its fixed fields and a traffic frame keeps every byte
  // it carries; only a usage list's end depends on its count.
  if (event.motion()) check(encoded.size() == tavrin::kCaughtMotionSize);
  if (event.traffic()) check(encoded.size() == payload.size());
  const auto again = tavrin::decode_caught_event(type, encoded);
  check(again.has_value() && *again == event);
}

// One catch-everything subscription with a small queue, fed the payload
// six times through the reader's delivery path.
void check_delivery(tavrin::FrameType type, std::span<const std::uint8_t> payload,
                    const std::optional<tavrin::CatchEvent>& event) {
  tavrin::CatchRegistry registry;
  auto queue = std::make_shared<tavrin::CatchQueue>(kSmallQueue);
  tavrin::CatchSub sub;
  sub.id = 1;
  const tavrin::CatchFilter everything = tavrin::CatchFilter::everything();
  sub.filters.emplace(everything.key(), everything);
  sub.queue = queue;
  sub.dropped = std::make_shared<tavrin::DroppedCounter>(0);
  registry.reg.add(sub);
  constexpr int kDeliveries = 6;
  for (int i = 0; i < kDeliveries; ++i) tavrin::deliver_event(registry, type, payload);
  tavrin::deliver_batch(registry);
  if (!event) {
    check(registry.malformed.load() == kDeliveries);
    check(queue->size() == 0);
    return;
  }
  check(registry.malformed.load() == 0);
  check(queue->size() == kSmallQueue);
  check(*sub.dropped == kDeliveries - kSmallQueue);
  const auto first = queue->try_pop();
  check(first.has_value() && *first == *event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const tavrin::FrameType type = kEventTypes[data[0] % 3];
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  // A frame of any other type carries no event.
  check(!tavrin::decode_caught_event(tavrin::FrameType::Reply, payload));
  const auto event = tavrin::decode_caught_event(type, payload);
  if (event) check_round_trip(type, payload, *event);
  check_delivery(type, payload, event);
  return 0;
}
