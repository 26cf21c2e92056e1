// The reader thread "tavrin-reader": reads the transport, decodes frames and
// hands each to the handler registered for its type (FrameDispatch).
//
// While the port is quiet the thread sleeps in the transport's read without
// a deadline: it is woken by data, by a failure of the port, or by an
// interrupt of that read, which the slot's swap and the link's stop both
// send. That wake-up is what makes the unbounded wait safe. While the slot
// holds the disconnected placeholder, its read likewise sleeps until the
// swap or the stop. After a failed read the reader runs the link's
// reconnect (link/reconnect.h), whose backoff waits on the stop signal.
//
// Concurrency: only the link starts the thread (spawn_reader, once per
// link) and joins it. reader_loop and route_frame run on that thread alone;
// the handlers they call lock for themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/counters.h"
#include "link/frame_dispatch.h"
#include "link/transport_slot.h"
#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/stop_flag.h"

namespace tavrin {

inline constexpr char kReaderThreadName[] = "tavrin-reader";

// Everything the reader uses, each shared with the link so the thread never
// holds the link itself (the link's last handle must be able to go).
struct ReaderCtx {
  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<Counters> counters;
  // Filled before the thread starts and never changed afterwards.
  std::shared_ptr<const FrameDispatch> dispatch;
  std::shared_ptr<StopSignal> stop;
  // Runs after a failed read of the transport of the given generation and
  // returns once reading may go on (or the stop flag is set): the link's
  // reconnect. Never empty.
  std::function<void(const StopSignal&, std::uint64_t failed_generation)> on_read_failure;
  // Runs after the frames of each read have been routed (may be empty).
  std::function<void()> after_frames;
};

// Starts the reader thread. Throws std::system_error when it cannot.
std::thread spawn_reader(ReaderCtx ctx);

// The thread's body; returns once the stop flag is set.
void reader_loop(ReaderCtx& ctx);

// Counts one decoded frame as received and hands it to its handler.
void route_frame(ReaderCtx& ctx, FrameType type, std::uint8_t seq, Bytes&& payload);

}  // namespace tavrin
