// A fake box on a pseudo-terminal that misbehaves on purpose.
//
// It answers like the simulated box (sim::Box) until go_hostile() is
// called, so a session can open; from then on it behaves as its mode says:
// answers with random bytes, with well-formed frames that are wrong
// (absurd lengths, unknown types, foreign ids), with replies on the wrong
// sequence byte or cut short, floods log or update-status frames, says
// hello with another protocol version, is unplugged while queries wait, or
// stops reading altogether (a stalled peer: the host's writes fill the
// pty and then block).
//
// Concurrency: go_hostile(), unplug(), the accessors and the destructor may
// be called from any thread but the box's own; a serving thread reads the
// master and a flood thread writes floods, and both write the master under
// one lock so frames never interleave.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/frame_codec.h"
#include "sim/box.h"

namespace tavrin::hostile {

enum class Mode {
  Sane,          // answers well throughout (the harness's control run)
  RandomBytes,   // every reply replaced by random bytes
  AbsurdFrames,  // every reply replaced by valid-checksum frames that are wrong
  WrongSeq,      // every reply on another sequence byte
  Truncated,     // every reply cut: mid-frame, or its payload to one byte
  LogFlood,      // log frames as fast as the pty takes them; replies stay good
  UpdateFlood,   // update-status frames as fast as the pty takes them
  ForeignHello,  // a hello of protocol 7, later one of 9 again
  Unplug,        // stops answering, then the cable goes while queries wait
  Stall,         // stops reading the host: the host's writes block
};

struct ModeInfo {
  Mode mode;
  const char* name;
  // True when no reply the box sends in this mode may be taken for a good
  // one: any successful query is a fault.
  bool replies_are_garbage;
};

const std::vector<ModeInfo>& all_modes();
// Test output names the mode.
inline void PrintTo(const ModeInfo& mode, std::ostream* os) { *os << mode.name; }
const ModeInfo* find_mode(const std::string& name);
const ModeInfo& info(Mode mode);

class HostileBox {
 public:
  // Opens a pty and serves it; nothing is thrown, a failure gives null and
  // the reason in `error`.
  static std::unique_ptr<HostileBox> start(Mode mode, std::uint32_t seed, std::string& error);
  HostileBox(const HostileBox&) = delete;
  HostileBox& operator=(const HostileBox&) = delete;
  ~HostileBox();

  const std::string& path() const { return slave_path_; }
  sim::Box& sim() { return *box_; }

  // From now on the box behaves as its mode says.
  void go_hostile();
  // Closes the master: the host's port fails from now on.
  void unplug();
  bool unplugged() const { return unplugged_.load(); }
  // Flood frames written toward the host so far.
  std::uint64_t flood_frames() const { return flood_frames_.load(); }

 private:
  class Capture;

  HostileBox(Mode mode, std::uint32_t seed, int master, int own_slave, int wake,
             std::string slave_path);
  void serve();
  void flood();
  void on_box_output(std::span<const std::uint8_t> bytes);
  void mutate_reply(FrameType type, std::uint8_t seq, std::vector<std::uint8_t>& payload);
  // Writes whole or drops after 200 ms (a bridge with nobody reading).
  void write_master(std::span<const std::uint8_t> bytes);
  void write_frame(std::uint8_t type, std::uint8_t seq, std::span<const std::uint8_t> payload);
  std::vector<std::uint8_t> random_bytes(std::size_t max_len);

  const Mode mode_;
  std::shared_ptr<sim::Box> box_ = std::make_shared<sim::Box>();
  std::shared_ptr<Capture> capture_;
  FrameDecoder out_decoder_;  // the simulated box's output, on the serving thread
  std::mt19937 rng_;          // serving thread only
  std::mutex write_mu_;
  int master_;
  int own_slave_;
  int wake_;
  std::string slave_path_;
  std::atomic<bool> hostile_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> unplugged_{false};
  std::atomic<std::uint64_t> flood_frames_{0};
  std::mutex flood_mu_;
  std::condition_variable flood_cv_;
  std::uint64_t replies_ = 0;
  std::thread server_;
  std::thread flooder_;
};

}  // namespace tavrin::hostile
