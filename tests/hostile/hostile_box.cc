#include "hostile/hostile_box.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "protocol/query_ids.h"
#include "sim/byte_sink.h"

namespace tavrin::hostile {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 20;
constexpr auto kWriteGiveUp = 200ms;
constexpr auto kUnplugAfter = 300ms;
constexpr std::uint8_t kForeignProto = 7;

// Query ids the harness's driver never asks for: a frame carrying one of
// them can never be taken for a reply, whatever its sequence byte.
constexpr std::uint8_t kUnaskedIds[] = {8, 13, 15, 17, 99, 200, 255};

const std::vector<ModeInfo> kModes = {
    {Mode::Sane, "sane", false},
    {Mode::RandomBytes, "random-bytes", true},
    {Mode::AbsurdFrames, "absurd-frames", true},
    {Mode::WrongSeq, "wrong-seq", true},
    {Mode::Truncated, "truncated", true},
    {Mode::LogFlood, "log-flood", false},
    {Mode::UpdateFlood, "update-flood", false},
    {Mode::ForeignHello, "foreign-hello", false},
    {Mode::Unplug, "unplug", false},
    {Mode::Stall, "stall", false},
};

bool make_raw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

std::vector<std::uint8_t> version_payload(std::uint8_t proto) {
  return {0, proto, 1, 2, 3, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
}

}  // namespace

const std::vector<ModeInfo>& all_modes() { return kModes; }

const ModeInfo* find_mode(const std::string& name) {
  for (const auto& m : kModes) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

const ModeInfo& info(Mode mode) {
  for (const auto& m : kModes) {
    if (m.mode == mode) return m;
  }
  return kModes.front();
}

// The simulated box's output, handed to the hostile box to pass on or spoil.
class HostileBox::Capture : public sim::ByteSink {
 public:
  explicit Capture(HostileBox* owner) : owner_(owner) {}
  void write(std::span<const std::uint8_t> bytes) override { owner_->on_box_output(bytes); }

 private:
  HostileBox* owner_;
};

std::unique_ptr<HostileBox> HostileBox::start(Mode mode, std::uint32_t seed, std::string& error) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  char name[128];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    error = std::string("pty: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  // The box keeps a slave open of its own, so the host closing its port is
  // no hang-up for the master.
  const int own_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (own_slave < 0 || wake < 0 || !make_raw(own_slave)) {
    error = std::string("pty slave: ") + std::strerror(errno);
    for (int fd : {master, own_slave, wake}) {
      if (fd >= 0) ::close(fd);
    }
    return nullptr;
  }
  return std::unique_ptr<HostileBox>(new HostileBox(mode, seed, master, own_slave, wake, name));
}

HostileBox::HostileBox(Mode mode, std::uint32_t seed, int master, int own_slave, int wake,
                       std::string slave_path)
    : mode_(mode),
      rng_(seed),
      master_(master),
      own_slave_(own_slave),
      wake_(wake),
      slave_path_(std::move(slave_path)) {
  capture_ = std::make_shared<Capture>(this);
  box_->attach(capture_);
  server_ = std::thread([this] { serve(); });
  if (mode_ == Mode::LogFlood || mode_ == Mode::UpdateFlood) {
    flooder_ = std::thread([this] { flood(); });
  }
}

HostileBox::~HostileBox() {
  stopping_ = true;
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  flood_cv_.notify_all();
  server_.join();
  if (flooder_.joinable()) flooder_.join();
  box_->detach(capture_.get());
  {
    std::lock_guard lock(write_mu_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  ::close(own_slave_);
  ::close(wake_);
}

void HostileBox::go_hostile() {
  {
    std::lock_guard lock(flood_mu_);
    hostile_ = true;
  }
  flood_cv_.notify_all();
  if (mode_ == Mode::ForeignHello) {
    write_frame(static_cast<std::uint8_t>(FrameType::Reply), 0, version_payload(kForeignProto));
  }
  if (mode_ == Mode::Unplug) box_->set_silent(true);
}

void HostileBox::unplug() {
  std::lock_guard lock(write_mu_);
  if (unplugged_.exchange(true)) return;
  ::close(master_);
  master_ = -1;
}

void HostileBox::serve() {
  std::vector<std::uint8_t> buf(4096);
  Clock::time_point hostile_since{};
  while (!stopping_) {
    const bool stalled = hostile_ && mode_ == Mode::Stall;
    int fd;
    {
      std::lock_guard lock(write_mu_);
      fd = master_;
    }
    // A stalled box, or one whose cable is gone, only waits to be stopped.
    pollfd fds[2] = {{stalled ? -1 : fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int r = ::poll(fds, 2, kPollMs);
    if (hostile_ && hostile_since == Clock::time_point{}) hostile_since = Clock::now();
    if (mode_ == Mode::Unplug && hostile_ && Clock::now() - hostile_since >= kUnplugAfter) {
      unplug();
    }
    if (r <= 0 || fds[1].revents != 0) continue;
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // No host has the slave open (or it is gone): nothing to read. Pause
      // rather than spin, but end the pause at once when asked to stop.
      pollfd stop{wake_, POLLIN, 0};
      ::poll(&stop, 1, kPollMs);
      continue;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) continue;
    box_->feed(std::span(buf.data(), static_cast<std::size_t>(n)));
    // The simulated box records every frame it receives; the harness
    // watches the process's memory, so the record must not grow.
    box_->clear_frames();
  }
}

void HostileBox::flood() {
  {
    std::unique_lock lock(flood_mu_);
    flood_cv_.wait(lock, [&] { return hostile_.load() || stopping_.load(); });
  }
  std::mt19937 rng(12345);
  std::vector<std::uint8_t> payload;
  while (!stopping_) {
    payload.assign(1 + rng() % 500, 0);
    for (auto& b : payload) b = static_cast<std::uint8_t>(0x20 + rng() % 0x5F);
    payload[0] = static_cast<std::uint8_t>(rng() % 6);
    const auto type = mode_ == Mode::LogFlood ? FrameType::Log : FrameType::UpdateStatus;
    write_frame(static_cast<std::uint8_t>(type), 0, payload);
    ++flood_frames_;
  }
}

// Runs on the serving thread, inside Box::feed (under the box's lock).
void HostileBox::on_box_output(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::uint8_t>> out;
  out_decoder_.feed(bytes, [&](FrameType type, std::uint8_t seq,
                               std::vector<std::uint8_t>&& payload) {
    if (!hostile_) {
      out.push_back(*encode(type, seq, payload));
      return;
    }
    mutate_reply(type, seq, payload);
  });
  for (const auto& frame : out) write_master(frame);
}

void HostileBox::mutate_reply(FrameType type, std::uint8_t seq,
                              std::vector<std::uint8_t>& payload) {
  const auto type_byte = static_cast<std::uint8_t>(type);
  if (payload.empty()) payload.push_back(0);
  ++replies_;
  switch (mode_) {
    case Mode::RandomBytes:
      write_master(random_bytes(64));
      return;
    case Mode::AbsurdFrames: {
      // A header announcing 65535 bytes, then junk.
      std::vector<std::uint8_t> overlong = {0xA5, type_byte, seq, 0xFF, 0xFF};
      const auto junk = random_bytes(32);
      overlong.insert(overlong.end(), junk.begin(), junk.end());
      write_master(overlong);
      // Unknown types with good checksums.
      static constexpr std::uint8_t kUnknownTypes[] = {0, 2, 13, 14, 16, 31, 200, 255};
      for (std::uint8_t unknown : kUnknownTypes) {
        write_frame(unknown, seq, random_bytes(40));
      }
      // The right type and sequence byte with another query id, and every
      // box-to-host type with random sequence bytes and ids never asked for.
      std::vector<std::uint8_t> foreign = payload;
      foreign[0] = kUnaskedIds[replies_ % std::size(kUnaskedIds)];
      write_frame(type_byte, seq, foreign);
      static constexpr std::uint8_t kBoxTypes[] = {6, 8, 12, 15, 22, 24, 27};
      for (std::uint8_t t : kBoxTypes) {
        auto p = random_bytes(512);
        if (p.empty()) p.push_back(0);
        p[0] = kUnaskedIds[rng_() % std::size(kUnaskedIds)];
        write_frame(t, static_cast<std::uint8_t>(rng_()), p);
      }
      // The right sequence byte and id, but nothing after the id: no
      // decoder takes it (a transfer reads it as a short reply, 252).
      write_frame(type_byte, seq, std::span(payload.data(), 1));
      return;
    }
    case Mode::WrongSeq: {
      std::uint8_t wrong = seq ^ 0x80;
      if (wrong == 0) wrong = 0x7F;
      write_frame(type_byte, wrong, payload);
      return;
    }
    case Mode::Truncated: {
      if (replies_ % 2 == 0) {
        const auto whole = *encode(type, seq, payload);
        write_master(std::span(whole.data(), whole.size() / 2));
      } else {
        write_frame(type_byte, seq, std::span(payload.data(), 1));
      }
      return;
    }
    case Mode::Unplug:
    case Mode::Stall:
      return;
    case Mode::Sane:
    case Mode::LogFlood:
    case Mode::UpdateFlood:
    case Mode::ForeignHello:
      write_frame(type_byte, seq, payload);
      return;
  }
}

void HostileBox::write_frame(std::uint8_t type, std::uint8_t seq,
                             std::span<const std::uint8_t> payload) {
  auto frame = encode_raw(type, seq, payload);
  if (frame.ok()) write_master(*frame);
}

void HostileBox::write_master(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(write_mu_);
  const auto give_up = Clock::now() + kWriteGiveUp;
  while (!bytes.empty() && master_ >= 0 && !stopping_) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    if (left <= 0ms) return;
    pollfd p{master_, POLLOUT, 0};
    (void)::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kPollMs)));
  }
}

std::vector<std::uint8_t> HostileBox::random_bytes(std::size_t max_len) {
  std::vector<std::uint8_t> out(1 + rng_() % max_len);
  for (auto& b : out) {
    // Plenty of start bytes, so the decoder keeps starting frames.
    b = static_cast<std::uint8_t>(rng_() % 8 == 0 ? 0xA5 : rng_());
  }
  return out;
}

}  // namespace tavrin::hostile
