/*
 * An in-process Transport. Host writes go straight to Box::feed, and the box's output lands in a
 * Queue that the box holds as its ByteSink. The Queue's mutex guards the chunk deque and the
 * interrupted, unplugged and failing-write flags. Its condition variable wakes a waiting read()
 * when output arrives, when read is interrupted, or on unplug.
 */
#include "sim/memory_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace tavrin::sim {

namespace {

constexpr std::chrono::milliseconds kReadWait{100};

}  // namespace

// The box's output waiting for the host, and the transport's flags.
class MemoryTransport::Queue : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard lock(mutex);
      // After an unplug, box writes are dropped instead of queued.
      if (unplugged) return;
      chunks.emplace_back(bytes.begin(), bytes.end());
    }
    ready.notify_all();
  }

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::vector<std::uint8_t>> chunks;
  bool interrupted = false;
  bool unplugged = false;
  int failing_writes = 0;
};

MemoryTransport::MemoryTransport(std::shared_ptr<Box> box)
    : box_(std::move(box)), queue_(std::make_shared<Queue>()) {
  box_->attach(queue_);
}

MemoryTransport::~MemoryTransport() { box_->detach(queue_.get()); }

std::string MemoryTransport::describe() const { return "simulated box (in-process)"; }

Status MemoryTransport::write_all(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->unplugged) return Error::io_os(EIO);
    if (queue_->failing_writes > 0) {
      --queue_->failing_writes;
      return Error::io_os(EIO);
    }
  }
  box_->feed(bytes);
  return {};
}

Result<std::size_t> MemoryTransport::read(std::span<std::uint8_t> buf) {
  std::unique_lock lock(queue_->mutex);
  // Waits at most 100 ms, so a read with nothing to return yields 0 bytes rather than blocking
  // indefinitely.
  queue_->ready.wait_for(lock, kReadWait, [&] {
    return !queue_->chunks.empty() || queue_->interrupted || queue_->unplugged;
  });
  if (queue_->unplugged) return Error::io_os(EIO);
  // An interrupt is used up by exactly one read, which returns 0 even when output is queued.
  if (queue_->interrupted) {
    queue_->interrupted = false;
    return std::size_t{0};
  }
  if (queue_->chunks.empty() || buf.empty()) return std::size_t{0};
  std::vector<std::uint8_t>& front = queue_->chunks.front();
  const std::size_t n = std::min(buf.size(), front.size());
  std::copy_n(front.begin(), n, buf.begin());
  // Example: reading an 8-byte chunk into a 5-byte buffer returns 5 and leaves the last 3 bytes at
  // the front for the next read.
  if (n == front.size()) {
    queue_->chunks.pop_front();
  } else {
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return n;
}

void MemoryTransport::interrupt_read() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->interrupted = true;
  }
  queue_->ready.notify_all();
}

void MemoryTransport::fail_next_writes(int count) {
  std::lock_guard lock(queue_->mutex);
  queue_->failing_writes = count;
}

void MemoryTransport::unplug() {
  {
    std::lock_guard lock(queue_->mutex);
    // The flag is raised before detaching, so a box write racing the detach is dropped by
    // write()'s check.
    queue_->unplugged = true;
    queue_->chunks.clear();
  }
  queue_->ready.notify_all();
  box_->detach(queue_.get());
}

bool MemoryTransport::unplugged() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->unplugged;
}

std::shared_ptr<MemoryTransport> make_memory_transport(std::shared_ptr<Box> box) {
  return std::make_shared<MemoryTransport>(std::move(box));
}

}  // namespace tavrin::sim
