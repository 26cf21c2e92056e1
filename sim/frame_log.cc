#include "sim/frame_log.h"

#include <algorithm>
#include <utility>

namespace tavrin::sim {

void FrameLog::record(Frame frame) {
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    // Dropping half the log at a time keeps recording cheap.
    if (limit_ != 0 && frames_.size() >= 2 * limit_) {
      frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(limit_));
    }
  }
  changed_.notify_all();
}

void FrameLog::limit(std::size_t frames) {
  std::lock_guard lock(mutex_);
  limit_ = frames;
}

std::vector<Frame> FrameLog::all() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<Frame> FrameLog::of_type(FrameType type) const {
  std::lock_guard lock(mutex_);
  std::vector<Frame> out;
  std::copy_if(frames_.begin(), frames_.end(), std::back_inserter(out),
               [type](const Frame& f) { return f.type == type; });
  return out;
}

std::size_t FrameLog::size() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

void FrameLog::clear() {
  std::lock_guard lock(mutex_);
  frames_.clear();
}

bool FrameLog::wait_for(const Predicate& pred, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return pred(frames_); });
}

bool FrameLog::wait_for_count(FrameType type, std::size_t count,
                              std::chrono::milliseconds timeout) const {
  return wait_for(
      [&](const std::vector<Frame>& frames) {
        return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) {
                 return f.type == type;
               })) >= count;
      },
      timeout);
}

}  // namespace tavrin::sim
