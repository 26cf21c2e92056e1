// FakeTransport: a scriptable stand-in for the serial port.
//
// Writes are captured and decoded into frames; a responder, when set, sees
// each decoded frame on the writing thread and may inject bytes back. Reads
// return the bytes a test injected (waiting at most 20 ms, so link threads
// stay lively). Writes and reads can be made to fail.
//
// Concurrency: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_codec.h"
#include "transport/transport.h"

namespace tavrin::testing {

struct WrittenFrame {
  FrameType type;
  std::uint8_t seq;
  std::vector<std::uint8_t> payload;
};

class FakeTransport : public Transport {
 public:
  using Responder = std::function<void(const WrittenFrame&, FakeTransport&)>;

  std::string describe() const override { return "fake"; }

  Status write_all(std::span<const std::uint8_t> bytes) override {
    std::vector<WrittenFrame> fresh;
    Responder responder;
    {
      std::unique_lock lock(mu_);
      if (write_gate_) {
        ++blocked_writers_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !write_gate_; });
        --blocked_writers_;
      }
      ++write_calls_;
      if (fail_writes_) return Error::io("fake write failure");
      decoder_.feed(bytes, [&](FrameType t, std::uint8_t s, std::vector<std::uint8_t>&& p) {
        fresh.push_back({t, s, std::move(p)});
      });
      for (const auto& f : fresh) written_.push_back(f);
      responder = responder_;
    }
    cv_.notify_all();
    if (responder) {
      for (const auto& f : fresh) responder(f, *this);
    }
    return {};
  }

  Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    std::unique_lock lock(mu_);
    ++read_calls_;
    if (fail_reads_) return Error::io("fake read failure");
    cv_.wait_for(lock, std::chrono::milliseconds(20),
                 [&] { return !inbox_.empty() || interrupted_ || fail_reads_; });
    interrupted_ = false;
    if (fail_reads_) return Error::io("fake read failure");
    std::size_t n = 0;
    while (n < buf.size() && !inbox_.empty()) {
      buf[n++] = inbox_.front();
      inbox_.pop_front();
    }
    return n;
  }

  void interrupt_read() override {
    std::lock_guard lock(mu_);
    interrupted_ = true;
    ++interrupts_;
    cv_.notify_all();
  }

  // --- the box side ---

  void inject(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mu_);
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
  }
  void inject_frame(FrameType type, std::uint8_t seq, std::vector<std::uint8_t> payload) {
    inject(*encode(type, seq, payload));
  }
  void inject_raw_frame(std::uint8_t type, std::uint8_t seq, std::vector<std::uint8_t> payload) {
    inject(*encode_raw(type, seq, payload));
  }

  void set_responder(Responder r) {
    std::lock_guard lock(mu_);
    responder_ = std::move(r);
  }
  void fail_writes(bool on) {
    std::lock_guard lock(mu_);
    fail_writes_ = on;
  }
  void fail_reads(bool on) {
    std::lock_guard lock(mu_);
    fail_reads_ = on;
    cv_.notify_all();
  }
  // While closed, writers wait inside write_all (to catch a lock held
  // across a write).
  void hold_writes(bool on) {
    {
      std::lock_guard lock(mu_);
      write_gate_ = on;
    }
    cv_.notify_all();
  }
  bool wait_blocked_writers(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return blocked_writers_ >= n; });
  }

  std::vector<WrittenFrame> written() const {
    std::lock_guard lock(mu_);
    return written_;
  }
  // Waits until at least n frames were written; returns them.
  std::vector<WrittenFrame> wait_written(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return written_.size() >= n; });
    return written_;
  }
  int read_calls() const {
    std::lock_guard lock(mu_);
    return read_calls_;
  }
  int write_calls() const {
    std::lock_guard lock(mu_);
    return write_calls_;
  }
  int interrupts() const {
    std::lock_guard lock(mu_);
    return interrupts_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  FrameDecoder decoder_;
  std::vector<WrittenFrame> written_;
  std::deque<std::uint8_t> inbox_;
  Responder responder_;
  bool fail_writes_ = false;
  bool fail_reads_ = false;
  bool interrupted_ = false;
  bool write_gate_ = false;
  int blocked_writers_ = 0;
  int read_calls_ = 0;
  int write_calls_ = 0;
  int interrupts_ = 0;
};

// A version reply payload: [0, proto, 3 version bytes, 6 MAC bytes].
inline std::vector<std::uint8_t> version_payload(std::uint8_t proto) {
  return {0, proto, 1, 2, 3, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
}

}  // namespace tavrin::testing
