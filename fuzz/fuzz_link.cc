// Feeds arbitrary box bytes into a whole link (reader thread, keepalive
// thread, reply correlation, log queue, restart watch, a catch-everything
// subscription) while the fuzzing thread runs queries, option queries, a
// transfer and commands on it.
//
// Input layout: a run of chunks, each a length byte then that many bytes;
// the box "answers" every frame the link writes with the next chunk
// (catch-table frames excepted), and whatever is left over arrives at the
// end, once the subscription is in place. Checks: a query that returns a payload got one that starts with its
// own query id, a transfer's data fits a frame, nothing stays pending, the
// receive counter never exceeds what the bytes could carry, every caught
// event delivered is one a caught frame can carry and the subscription's
// queue stays within its bound, and the link shuts down cleanly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "link/link.h"
#include "protocol/caught_event.h"
#include "protocol/frame_type.h"
#include "protocol/query_ids.h"
#include "support/fake_transport.h"

namespace {

using namespace std::chrono_literals;
using tavrin::fuzz::check;

// Hands out the input's chunks one per written frame.
class ChunkedInput {
 public:
  explicit ChunkedInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> next() {
    std::lock_guard lock(mu_);
    if (at_ >= bytes_.size()) return {};
    const std::size_t len = bytes_[at_++];
    const std::size_t n = std::min(len, bytes_.size() - at_);
    const auto chunk = bytes_.subspan(at_, n);
    at_ += n;
    return chunk;
  }
  std::span<const std::uint8_t> rest() {
    std::lock_guard lock(mu_);
    const auto r = bytes_.subspan(std::min(at_, bytes_.size()));
    at_ = bytes_.size();
    return r;
  }

 private:
  std::mutex mu_;
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void check_reply(const tavrin::Result<tavrin::Bytes>& reply, std::uint8_t query_id) {
  if (reply.ok()) check(!reply->empty() && (*reply)[0] == query_id);
}

// Each delivered event survives its own frame's round trip; returns how
// many there were.
std::size_t drain_caught(tavrin::CatchQueue& queue) {
  check(queue.size() <= tavrin::kCatchQueueCapacity);
  std::size_t n = 0;
  while (const auto event = queue.try_pop()) {
    ++n;
    check(event->domain <= 1);
    const auto again = tavrin::decode_caught_event(tavrin::caught_frame_type(*event),
                                                   tavrin::encode_caught_event(*event));
    check(again.has_value() && *again == *event);
  }
  return n;
}

tavrin::FilterSet everything() {
  const tavrin::CatchFilter all = tavrin::CatchFilter::everything();
  return {{all.key(), all}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ChunkedInput input({data, size});
  auto transport = std::make_shared<tavrin::testing::FakeTransport>();
  // Only the frames this thread writes are answered from the input: the
  // keepalive thread (which a hello in the input sends into a restart
  // recovery) writes at times of its own, and letting it take input would
  // make what the checks below see depend on the scheduler.
  const std::thread::id harness = std::this_thread::get_id();
  std::atomic<int> harness_frames{0};
  transport->set_responder([&input, &harness_frames, harness](
                               const tavrin::testing::WrittenFrame& f,
                               tavrin::testing::FakeTransport& t) {
    if (std::this_thread::get_id() != harness) return;
    if (f.type == tavrin::FrameType::CatchEntry) return;
    harness_frames.fetch_add(1, std::memory_order_relaxed);
    t.inject(input.next());
  });
  {
    const tavrin::Link link = tavrin::Link::from_transport(transport);
    namespace q = tavrin::query_id;
    check_reply(link.query_timeout(q::kVersion, 2ms), q::kVersion);
    check_reply(link.query_timeout(q::kStats, 2ms), q::kStats);
    // A hello of another protocol in the input makes writes fail; that is
    // a refusal, never a fault.
    (void)link.send(tavrin::FrameType::Motion, std::vector<std::uint8_t>{0, 1, 0, 1, 0});
    {
      const std::uint8_t option[] = {q::kOption, 4};
      auto reg = link.register_query_with(q::kOption, option);
      if (reg.ok()) check_reply(link.await_reply(*reg, 2ms), q::kOption);
    }
    const auto transfer = link.transfer(3, {0x80, 6, 0, 1, 0, 0, 18, 0}, {}, 2ms);
    if (transfer.ok()) check(transfer->data.size() <= tavrin::kMaxPayload);
    // The bytes left over reach a subscription that takes every event.
    const auto caught = link.catch_subscribe(everything());
    transport->inject(input.rest());
    check_reply(link.query_timeout(q::kHealth, 2ms), q::kHealth);
    // Every query of this thread has ended. The keepalive thread runs its
    // queries one after another, so it may hold one entry of its own (a
    // restart recovery started by a hello in the input), never more.
    check(link.pending_count() <= 1);
    const tavrin::CounterValues counters = link.counters();
    check(counters.frames_received * tavrin::kFrameOverhead <= size);
    // What this thread wrote, catch entries aside (a restart makes the
    // keepalive send the table again, and its recovery queries the box).
    check(harness_frames.load(std::memory_order_relaxed) <= 6);
    if (caught.ok()) {
      check(drain_caught(*caught->queue) <= counters.frames_received);
      link.catch_unsubscribe(caught->id);
    }
    // Leaving the scope releases the last share: the threads stop and join.
  }
  return 0;
}
