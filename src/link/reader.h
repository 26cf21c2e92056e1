// The reader thread "tavrin-reader": reads the transport, decodes frames and
// routes them to their consumers.
//
// Concurrency: only the link starts the thread (spawn_reader, once per link)
// and joins it. reader_loop and route_frame run on that thread alone; what
// they hand frames to (pending map, restart watch, queues) locks for itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/correlation.h"
#include "link/counters.h"
#include "link/logs.h"
#include "link/restart_watch.h"
#include "link/transport_slot.h"
#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/channel.h"
#include "util/stop_flag.h"

namespace tavrin {

inline constexpr char kReaderThreadName[] = "tavrin-reader";

// Everything the reader uses, each shared with the link so the thread never
// holds the link itself (the link's last handle must be able to go).
struct ReaderCtx {
  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<Counters> counters;
  std::shared_ptr<PendingMap> pending;
  std::shared_ptr<RestartWatch> watch;
  std::shared_ptr<LogQueue> logs;
  std::shared_ptr<Channel<Bytes>> incoming;
  std::shared_ptr<StopFlag> stop;
  // Runs after a failed read and returns once reading may go on (or the
  // stop flag is set). When empty the reader waits with backoff and tries
  // the same transport again.
  std::function<void(const StopFlag&)> on_read_failure;
  // Receives caught motion, usage and traffic frames; dropped when empty.
  std::function<void(FrameType, const Bytes&)> on_caught_event;
  // Runs after the frames of each read have been routed (may be empty).
  std::function<void()> after_frames;
};

// Starts the reader thread. Throws std::system_error when it cannot.
std::thread spawn_reader(ReaderCtx ctx);

// The thread's body; returns once the stop flag is set.
void reader_loop(ReaderCtx& ctx);

// Routes one decoded frame (counted as received first).
void route_frame(ReaderCtx& ctx, FrameType type, std::uint8_t seq, Bytes&& payload);

// Waits before the same transport is read again after a failure: 100 ms,
// doubling after each failure up to 2 s, in slices so the stop flag is seen
// quickly. A good read starts the sequence again.
class ReadRetryBackoff {
 public:
  ReadRetryBackoff();

  void wait(const StopFlag& stop);
  void reset();
  std::chrono::milliseconds next_wait() const { return next_; }

 private:
  std::chrono::milliseconds next_;
};

}  // namespace tavrin
