#include "link/reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "link/hello.h"
#include "link/timings.h"
#include "protocol/frame_codec.h"
#include "util/thread_name.h"

namespace tavrin {

namespace {

constexpr std::size_t kReadBufferSize = 1024;
// A transport that returns nothing at once (the disconnected placeholder)
// must not make the reader spin.
constexpr std::chrono::milliseconds kIdlePause{2};
constexpr std::chrono::milliseconds kStopSlice{20};

bool is_caught_event(FrameType type) {
  return type == FrameType::CaughtMotion || type == FrameType::CaughtUsage ||
         type == FrameType::CaughtTraffic;
}

}  // namespace

ReadRetryBackoff::ReadRetryBackoff() : next_(kReadRetryFirst) {}

void ReadRetryBackoff::wait(const StopFlag& stop) {
  sleep_for_or_stopped(stop, next_, kStopSlice);
  next_ = std::min(next_ * 2, std::chrono::milliseconds(kReadRetryMax));
}

void ReadRetryBackoff::reset() { next_ = kReadRetryFirst; }

std::thread spawn_reader(ReaderCtx ctx) {
  return std::thread([ctx = std::move(ctx)]() mutable {
    set_current_thread_name(kReaderThreadName);
    reader_loop(ctx);
  });
}

void reader_loop(ReaderCtx& ctx) {
  FrameDecoder decoder;
  std::array<std::uint8_t, kReadBufferSize> buf{};
  std::uint64_t generation = ctx.slot->generation();
  ReadRetryBackoff backoff;
  const auto sink = [&ctx](FrameType type, std::uint8_t seq, Bytes&& payload) {
    route_frame(ctx, type, seq, std::move(payload));
  };
  while (!ctx.stop->load(std::memory_order_acquire)) {
    auto [transport, gen] = ctx.slot->current_with_generation();
    if (gen != generation) {
      // A new transport: a partial frame of the old one means nothing and
      // the checksum error count starts again, also while the new one is
      // still silent.
      decoder = FrameDecoder();
      generation = gen;
      ctx.counters->checksum_errors.store(0, std::memory_order_relaxed);
    }
    auto n = transport->read(buf);
    transport.reset();
    if (!n) {
      if (ctx.on_read_failure) {
        ctx.on_read_failure(*ctx.stop);
      } else {
        backoff.wait(*ctx.stop);
      }
      continue;
    }
    backoff.reset();
    if (*n == 0) {
      std::this_thread::sleep_for(kIdlePause);
      continue;
    }
    decoder.feed(std::span<const std::uint8_t>(buf.data(), *n), sink);
    if (ctx.after_frames) ctx.after_frames();
    ctx.counters->checksum_errors.store(decoder.checksum_errors(), std::memory_order_relaxed);
  }
}

void route_frame(ReaderCtx& ctx, FrameType type, std::uint8_t seq, Bytes&& payload) {
  ctx.counters->frames_received.fetch_add(1, std::memory_order_relaxed);
  if (is_hello(type, seq, payload)) {
    ctx.watch->note_hello(payload, *ctx.slot);
    return;
  }
  switch (type) {
    case FrameType::Reply:
    case FrameType::TransferReply:
      ctx.watch->mark_seen();
      ctx.pending->deliver(type, seq, std::move(payload));
      return;
    case FrameType::UpdateStatus:
      ctx.watch->mark_seen();
      ctx.incoming->send(std::move(payload));
      return;
    case FrameType::Log:
      logs::push(*ctx.logs, logs::line_from_payload(payload));
      return;
    default:
      if (is_caught_event(type) && ctx.on_caught_event) ctx.on_caught_event(type, payload);
      // Every other type (host-to-box types echoed back) is dropped.
      return;
  }
}

}  // namespace tavrin
