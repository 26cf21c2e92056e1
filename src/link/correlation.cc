#include "link/correlation.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace tavrin {

namespace {

// Sleeps while `*word` equals `seen`, at most until `deadline` on the
// monotonic clock (kNoDeadline: without limit). Returns on a wake, a
// change, a signal or the deadline; the caller looks again either way.
void futex_wait_until(std::atomic<std::uint32_t>* word, std::uint32_t seen, Instant deadline) {
  timespec abs{};
  timespec* timeout = nullptr;
  if (deadline != kNoDeadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    abs.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    abs.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    timeout = &abs;
  }
  // steady_clock is CLOCK_MONOTONIC on Linux; FUTEX_WAIT_BITSET takes an
  // absolute time on it.
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word),
                  FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, timeout, nullptr,
                  FUTEX_BITSET_MATCH_ANY);
}

void futex_wake_all(std::atomic<std::uint32_t>* word) {
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word),
                  FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT32_MAX, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit integer");

}  // namespace

// --- ReplyReceiver ---------------------------------------------------------

ReplyReceiver::ReplyReceiver(ReplyReceiver&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)), seq_(other.seq_), id_(other.id_) {}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    seq_ = other.seq_;
    id_ = other.id_;
  }
  return *this;
}

ReplyReceiver::~ReplyReceiver() { release(); }

// A delivered reply nobody will take must not keep its cell busy; a cell
// still waiting stays registered, as the entry of a channel whose receiver
// went would.
void ReplyReceiver::release() {
  if (!map_) return;
  Bytes dropped;
  (void)map_->take_if_delivered(seq_, id_, dropped);
  map_ = nullptr;
}

Received<Bytes> ReplyReceiver::recv_until(Instant deadline) {
  if (!map_) return Received<Bytes>::make_disconnected();
  for (;;) {
    // Read the event word before looking, so a delivery between the look
    // and the sleep changes the word and the sleep returns at once.
    const std::uint32_t seen = map_->event_of(seq_);
    Bytes payload;
    switch (map_->take_if_delivered(seq_, id_, payload)) {
      case PendingMap::Look::Taken:
        map_ = nullptr;
        return Received<Bytes>::make_value(std::move(payload));
      case PendingMap::Look::Gone:
        map_ = nullptr;
        return Received<Bytes>::make_disconnected();
      case PendingMap::Look::Pending:
        break;
    }
    if (SteadyClock::now() >= deadline) return Received<Bytes>::make_timeout();
    map_->wait_event(seq_, seen, deadline);
  }
}

// --- PendingMap --------------------------------------------------------------

Registration PendingMap::register_entry(std::atomic<std::uint8_t>& seq_counter,
                                        FrameType reply_type, std::uint8_t expected_byte0) {
  const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::uint8_t seq = 0;
  bool evicted = false;
  {
    MutexLock lock(mu_);
    if (closed_) {
      // No cell is claimed: the receiver finds none under its id (closed).
      do {
        seq = seq_counter.fetch_add(1, std::memory_order_relaxed);
      } while (seq == 0);
      return Registration{id, seq, ReplyReceiver(this, seq, id)};
    }
    bool found = false;
    for (int tries = 0; tries < 256 && !found; ++tries) {
      seq = seq_counter.fetch_add(1, std::memory_order_relaxed);
      found = seq != 0 && cells_[seq].state == CellState::Free;
    }
    if (!found) {
      do {
        seq = seq_counter.fetch_add(1, std::memory_order_relaxed);
      } while (seq == 0);
      free_cell(cells_[seq]);
      evicted = true;
    }
    Cell& cell = cells_[seq];
    cell.state = CellState::Waiting;
    cell.id = id;
    cell.reply_type = reply_type;
    cell.expected_byte0 = expected_byte0;
    ++waiting_;
  }
  // The replaced waiter finds its cell taken by another id: closed.
  if (evicted) signal(seq);
  return Registration{id, seq, ReplyReceiver(this, seq, id)};
}

bool PendingMap::deliver(FrameType type, std::uint8_t seq, Bytes&& payload) {
  {
    MutexLock lock(mu_);
    Cell& cell = cells_[seq];
    if (cell.state != CellState::Waiting || cell.reply_type != type || payload.empty() ||
        payload[0] != cell.expected_byte0) {
      return false;
    }
    cell.payload = std::move(payload);
    cell.state = CellState::Delivered;
    --waiting_;
  }
  // Woken only now: woken under the lock, the waiter would at once block
  // on it again to take the payload.
  signal(seq);
  return true;
}

bool PendingMap::cancel(std::uint8_t seq, std::uint64_t id) {
  {
    MutexLock lock(mu_);
    Cell& cell = cells_[seq];
    if (cell.state == CellState::Free || cell.id != id) return false;
    free_cell(cell);
  }
  signal(seq);
  return true;
}

void PendingMap::close() {
  std::array<bool, 256> woken{};
  {
    MutexLock lock(mu_);
    closed_ = true;
    for (std::size_t seq = 0; seq < cells_.size(); ++seq) {
      if (cells_[seq].state == CellState::Free) continue;
      free_cell(cells_[seq]);
      woken[seq] = true;
    }
  }
  for (std::size_t seq = 0; seq < woken.size(); ++seq) {
    if (woken[seq]) signal(static_cast<std::uint8_t>(seq));
  }
}

std::size_t PendingMap::size() const {
  MutexLock lock(mu_);
  return waiting_;
}

PendingMap::Look PendingMap::take_if_delivered(std::uint8_t seq, std::uint64_t id, Bytes& out) {
  MutexLock lock(mu_);
  Cell& cell = cells_[seq];
  if (cell.state == CellState::Free || cell.id != id) return Look::Gone;
  if (cell.state == CellState::Waiting) return Look::Pending;
  out = std::move(cell.payload);
  free_cell(cell);
  return Look::Taken;
}

void PendingMap::free_cell(Cell& cell) {
  if (cell.state == CellState::Waiting) --waiting_;
  cell.state = CellState::Free;
  cell.id = 0;
  cell.payload = Bytes();
}

// The event words are atomics read outside the lock on purpose: they only
// tell a waiter to look again (under the lock).
std::uint32_t PendingMap::event_of(std::uint8_t seq) const NO_THREAD_SAFETY_ANALYSIS {
  return cells_[seq].event.load(std::memory_order_acquire);
}

void PendingMap::wait_event(std::uint8_t seq, std::uint32_t seen,
                            Instant deadline) NO_THREAD_SAFETY_ANALYSIS {
  futex_wait_until(&cells_[seq].event, seen, deadline);
}

void PendingMap::signal(std::uint8_t seq) NO_THREAD_SAFETY_ANALYSIS {
  cells_[seq].event.fetch_add(1, std::memory_order_release);
  futex_wake_all(&cells_[seq].event);
}

}  // namespace tavrin
