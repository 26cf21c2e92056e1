/*
 * Keeps a bounded list of held payloads in arrival order. Each method holds the lock for its whole
 * run, so a match callback runs while the lock is held.
 */
#include "link/stored_frames.h"

#include <algorithm>
#include <utility>

namespace tavrin {

void StoredFrames::hold(Bytes payload) {
  MutexLock lock(mu_);
  // With 64 already held, the oldest is dropped first, so the size never goes past 64.
  if (frames_.size() >= kCapacity) frames_.pop_front();
  frames_.push_back(std::move(payload));
}

std::optional<Bytes> StoredFrames::take_first(const std::function<bool(const Bytes&)>& match) {
  MutexLock lock(mu_);
  const auto it = std::find_if(frames_.begin(), frames_.end(), match);
  if (it == frames_.end()) return std::nullopt;
  Bytes out = std::move(*it);
  frames_.erase(it);
  return out;
}

std::size_t StoredFrames::remove_if(const std::function<bool(const Bytes&)>& match) {
  MutexLock lock(mu_);
  const auto before = frames_.size();
  // Erase-remove keeps the survivors in their order; the count returned is the size before minus
  // the size after.
  frames_.erase(std::remove_if(frames_.begin(), frames_.end(), match), frames_.end());
  return before - frames_.size();
}

void StoredFrames::clear() {
  MutexLock lock(mu_);
  frames_.clear();
}

std::size_t StoredFrames::size() const {
  MutexLock lock(mu_);
  return frames_.size();
}

}  // namespace tavrin
