// StoredFrames: firmware-update answers that arrived while another step
// was awaited, kept (at most 64, oldest dropped) until a step asks for
// them. A reconnect empties the list.
//
// Concurrency: any thread may use it at any time; one lock guards the list.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "util/bytes.h"
#include "util/mutex.h"

namespace tavrin {

class StoredFrames {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Appends the payload, first dropping the oldest when 64 are held.
  void hold(Bytes payload);
  // Removes and returns the first payload `match` accepts.
  std::optional<Bytes> take_first(const std::function<bool(const Bytes&)>& match);
  // Removes every payload `match` accepts; returns how many went.
  std::size_t remove_if(const std::function<bool(const Bytes&)>& match);
  void clear();
  std::size_t size() const;

 private:
  mutable Mutex mu_;
  std::deque<Bytes> frames_ GUARDED_BY(mu_);
};

}  // namespace tavrin
