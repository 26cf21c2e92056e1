// The list of every frame the box received, in arrival order.
//
// Concurrency: every method may be called from any thread at the same time.
// The box's feeding thread records; tests read and wait on other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/frame.h"

namespace tavrin::sim {

class FrameLog {
 public:
  using Predicate = std::function<bool(const std::vector<Frame>&)>;

  void record(Frame frame);
  // Keeps at least the newest `frames` frames and drops older ones in
  // batches (0, the default, keeps everything). For a long-running box,
  // which would otherwise keep every firmware chunk it was sent.
  void limit(std::size_t frames);
  // A copy of every frame recorded so far.
  std::vector<Frame> all() const;
  // The recorded frames of one type, in arrival order.
  std::vector<Frame> of_type(FrameType type) const;
  std::size_t size() const;
  void clear();

  // Waits until `pred` holds for the recorded frames or `timeout` passes;
  // returns whether it held. `pred` runs under the log's lock.
  bool wait_for(const Predicate& pred, std::chrono::milliseconds timeout) const;
  // Waits until at least `count` frames of `type` have been recorded.
  bool wait_for_count(FrameType type, std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::size_t limit_ = 0;
};

}  // namespace tavrin::sim
