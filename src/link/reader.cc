#include "link/reader.h"

#include <array>
#include <utility>

#include "protocol/frame_codec.h"
#include "util/thread_name.h"

namespace tavrin {

namespace {

constexpr std::size_t kReadBufferSize = 1024;

}  // namespace

std::thread spawn_reader(ReaderCtx ctx) {
  return std::thread([ctx = std::move(ctx)]() mutable {
    set_current_thread_name(kReaderThreadName);
    reader_loop(ctx);
  });
}

void reader_loop(ReaderCtx& ctx) {
  FrameDecoder decoder;
  std::array<std::uint8_t, kReadBufferSize> buf{};
  // The share of the transport being read. It is kept from one read to the
  // next and taken again only when the slot's generation moves (a swap
  // interrupts the read, so the reader notices at once), which spares every
  // read the slot lock; it is let go before a failure is handled, so the
  // reconnect can close and reopen the port.
  TransportPtr transport;
  std::uint64_t generation = ctx.slot->generation();
  const auto sink = [&ctx](FrameType type, std::uint8_t seq, Bytes&& payload) {
    route_frame(ctx, type, seq, std::move(payload));
  };
  while (!ctx.stop->stopped()) {
    if (!transport || ctx.slot->generation() != generation) {
      auto [current, gen] = ctx.slot->current_with_generation();
      transport = std::move(current);
      if (gen != generation) {
        // A new transport: a partial frame of the old one means nothing
        // and the checksum error count starts again, also while the new
        // one is still silent.
        decoder = FrameDecoder();
        generation = gen;
        ctx.counters->checksum_errors.store(0, std::memory_order_relaxed);
      }
    }
    // No deadline: the swap and the stop interrupt this read.
    auto n = transport->read_until(buf, kNoDeadline);
    if (!n) {
      transport.reset();
      ctx.on_read_failure(*ctx.stop, generation);
      continue;
    }
    if (*n == 0) continue;  // interrupted (swap or stop), or a transport's own timeout
    decoder.feed(std::span<const std::uint8_t>(buf.data(), *n), sink);
    if (ctx.after_frames) ctx.after_frames();
    ctx.counters->checksum_errors.store(decoder.checksum_errors(), std::memory_order_relaxed);
  }
}

void route_frame(ReaderCtx& ctx, FrameType type, std::uint8_t seq, Bytes&& payload) {
  // The reader is the counter's only writer: a plain increment, which
  // readers on other threads still see whole.
  auto& received = ctx.counters->frames_received;
  received.store(received.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  (void)ctx.dispatch->dispatch(type, seq, std::move(payload));
}

}  // namespace tavrin
