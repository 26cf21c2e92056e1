// The link over a real serial transport on a pty, with a small thread on
// the master standing in for the box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "link/link.h"
#include "protocol/frame_codec.h"
#include "transport/serial_transport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

class PtyBox {
 public:
  PtyBox() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    path_ = ptsname(master_);
  }
  ~PtyBox() {
    stop();
    unplug();
  }

  const std::string& path() const { return path_; }

  // Answers each query with [query id, 0x55] and sends a log line first.
  void start_answering() {
    thread_ = std::thread([this] {
      FrameDecoder decoder;
      std::uint8_t buf[1024];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        decoder.feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
                     [&](FrameType t, std::uint8_t seq, Bytes&& payload) {
                       if (t != FrameType::Query) return;
                       send(*encode(FrameType::Log, 0, std::vector<std::uint8_t>{1, 'q'}));
                       send(*encode(FrameType::Reply, seq, std::vector<std::uint8_t>{payload[0], 0x55}));
                     });
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Closing the master is what pulling the cable looks like to the port.
  void unplug() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  void send(const std::vector<std::uint8_t>& bytes) {
    (void)!write(master_, bytes.data(), bytes.size());
  }

  int master_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(LinkOverPty, QueriesAndLogsTravelThroughTheSerialTransport) {
  PtyBox box;
  auto transport = SerialTransport::open(box.path());
  ASSERT_TRUE(transport) << transport.error().message();
  box.start_answering();
  auto link = Link::from_transport(*transport);
  for (std::uint8_t id = 1; id <= 20; ++id) {
    auto r = link.query_timeout(id, 2s);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (Bytes{id, 0x55}));
  }
  auto line = link.log_queue()->pop_for(2s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->text, "q");
  const auto c = link.counters();
  EXPECT_EQ(c.frames_sent, 20u);
  EXPECT_EQ(c.frames_received, 40u);
  EXPECT_EQ(c.checksum_errors, 0u);
}

TEST(LinkOverPty, UnpluggedPortFailsWritesAndShutsDownPromptly) {
  PtyBox box;
  auto transport = SerialTransport::open(box.path());
  ASSERT_TRUE(transport) << transport.error().message();
  auto link = std::make_optional(Link::from_transport(*transport));
  box.unplug();
  auto sent = link->send(FrameType::Led, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().is(ErrorKind::Io));
  EXPECT_EQ(link->counters().frames_sent, 0u);
  std::this_thread::sleep_for(300ms);  // the reader is in its retry pauses now
  const auto t0 = std::chrono::steady_clock::now();
  link.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

}  // namespace
}  // namespace tavrin
