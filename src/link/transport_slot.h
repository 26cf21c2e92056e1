// TransportSlot: the link's current transport, shared by the writers, the
// reader and the reconnect.
//
// Concurrency: every member may be called from any thread at any time. The
// slot lock is held only to read or replace the transport reference and the
// incompatible marker, never during I/O: callers take a share of the
// transport and use it after the lock is gone. A swap interrupts the old
// transport's read, so a reader waiting on it without a deadline moves to
// the new one at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "transport/transport.h"
#include "util/mutex.h"

namespace tavrin {

class TransportSlot {
 public:
  explicit TransportSlot(TransportPtr transport) : transport_(std::move(transport)) {}

  // One more share of the current transport.
  TransportPtr current() const EXCLUDES(mu_);
  // The current transport together with the generation it belongs to.
  std::pair<TransportPtr, std::uint64_t> current_with_generation() const EXCLUDES(mu_);
  // Counts the swaps so far; the reader restarts its decoder when it moves.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // Puts a new transport in place (the old one goes when its last user lets
  // go), moves the generation on and clears the incompatible marker.
  void swap(TransportPtr transport) EXCLUDES(mu_);

  // What a frame write needs, read in one look: the incompatible marker
  // and, while it is clear, a share of the current transport.
  struct WriteTarget {
    std::optional<std::uint8_t> incompatible;
    TransportPtr transport;
  };
  WriteTarget write_target() const EXCLUDES(mu_);

  // While set, every frame write fails with ProtocolVersion(version).
  std::optional<std::uint8_t> incompatible() const EXCLUDES(mu_);
  void mark_incompatible(std::uint8_t version) EXCLUDES(mu_);
  // Clears the marker and returns what it held.
  std::optional<std::uint8_t> take_incompatible() EXCLUDES(mu_);

 private:
  mutable Mutex mu_;
  TransportPtr transport_ GUARDED_BY(mu_);
  std::optional<std::uint8_t> incompatible_ GUARDED_BY(mu_);
  std::atomic<std::uint64_t> generation_{0};  // changed under mu_
};

}  // namespace tavrin
