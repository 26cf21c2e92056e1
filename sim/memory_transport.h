// The host's side of an in-process link to a Box. write_all() feeds the box
// on the caller's thread (its replies are queued before write_all returns);
// read() hands out the box's output one box write at a time, so a frame the
// box splits across writes also reaches the host in pieces.
//
// Fault hooks: fail_next_writes() makes writes fail with an io error;
// unplug() makes every later read and write fail and detaches the box.
//
// Concurrency: read() and write_all() may run at the same time on different
// threads, together with interrupt_read() and the fault hooks; the box
// writes into the queue from its own threads. One mutex guards the queue
// and the flags.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/box.h"
#include "transport/transport.h"

namespace tavrin::sim {

class MemoryTransport : public Transport {
 public:
  // Attaches itself to `box` as its output.
  explicit MemoryTransport(std::shared_ptr<Box> box);
  ~MemoryTransport() override;

  std::string describe() const override;
  Status write_all(std::span<const std::uint8_t> bytes) override;
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  void interrupt_read() override;

  // The next `count` writes fail with an io error and reach no box.
  void fail_next_writes(int count);
  // Reads and writes fail from now on, as after pulling the cable.
  void unplug();
  bool unplugged() const;

  const std::shared_ptr<Box>& box() const { return box_; }

 private:
  class Queue;

  std::shared_ptr<Box> box_;
  std::shared_ptr<Queue> queue_;
};

// A fresh transport on `box`; it replaces any earlier carrier's output.
std::shared_ptr<MemoryTransport> make_memory_transport(std::shared_ptr<Box> box);

}  // namespace tavrin::sim
