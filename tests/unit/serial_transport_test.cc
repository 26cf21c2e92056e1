// SerialTransport on a pseudo-terminal: the test holds the master end and
// plays the box; closing the master is an unplug. Also the Disconnected
// placeholder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "transport/disconnected.h"
#include "transport/open_error.h"
#include "transport/serial_transport.h"
#include "transport/termios2.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<std::uint8_t> every_byte_value() {
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// A pty whose master the fixture holds; `slave_path` names the port.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
  }
  void TearDown() override { close_master(); }

  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  std::shared_ptr<SerialTransport> open_port() {
    auto port = SerialTransport::open(slave_path_);
    EXPECT_TRUE(port) << port.error().message();
    return port ? *port : nullptr;
  }

  void master_write(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads exactly n bytes from the master, waiting up to 5 s.
  std::vector<std::uint8_t> master_read(std::size_t n) {
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + 5s;
    while (got.size() < n && Clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      std::uint8_t buf[4096];
      const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  // Reads exactly n bytes through the transport, waiting up to 5 s.
  static std::vector<std::uint8_t> transport_read(Transport& t, std::size_t n) {
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + 5s;
    std::vector<std::uint8_t> buf(n);
    while (got.size() < n && Clock::now() < deadline) {
      auto r = t.read(std::span(buf).first(n - got.size()));
      if (!r) {
        ADD_FAILURE() << r.error().message();
        break;
      }
      got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*r));
    }
    return got;
  }

  int master_ = -1;
  std::string slave_path_;
};

TEST_F(PtyTest, BytesPassUnchangedBothWays) {
  auto port = open_port();
  ASSERT_TRUE(port);
  // Every byte value, so any line-discipline processing (CR/LF mapping,
  // signals, flow-control characters, echo) would show.
  const auto bytes = every_byte_value();

  ASSERT_TRUE(port->write_all(bytes));
  EXPECT_EQ(master_read(bytes.size()), bytes);

  master_write(bytes);
  EXPECT_EQ(transport_read(*port, bytes.size()), bytes);
}

TEST_F(PtyTest, LargeWriteArrivesWholeAndInOrder) {
  auto port = open_port();
  ASSERT_TRUE(port);
  std::vector<std::uint8_t> bytes(256 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);

  std::vector<std::uint8_t> received;
  std::thread drain([&] { received = master_read(bytes.size()); });
  EXPECT_TRUE(port->write_all(bytes));
  drain.join();
  EXPECT_EQ(received, bytes);
}

TEST_F(PtyTest, LineIsRaw8N1At6MbaudWithoutFlowControl) {
  auto port = open_port();
  ASSERT_TRUE(port);
  tty::LineSettings s;
  ASSERT_EQ(tty::read_line_settings(port->read_fd(), s), 0);
  EXPECT_EQ(s.input_baud, 6'000'000u);
  EXPECT_EQ(s.output_baud, 6'000'000u);
  EXPECT_TRUE(s.arbitrary_rate);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_FALSE(s.parity);
  EXPECT_FALSE(s.two_stop_bits);
  EXPECT_FALSE(s.hardware_flow);
  EXPECT_FALSE(s.software_flow);
  EXPECT_TRUE(s.receiver_on);
  EXPECT_TRUE(s.ignore_modem_lines);
  EXPECT_FALSE(s.canonical);
  EXPECT_FALSE(s.echo);
  EXPECT_FALSE(s.output_processing);
  EXPECT_EQ(s.vmin, 0);
  EXPECT_EQ(s.vtime, 1);
}

TEST_F(PtyTest, HangUpOnCloseIsLeftAsFound) {
  // The transport never changes the modem lines, so it also keeps the
  // port's own choice of dropping them when the last handle closes.
  for (bool hupcl : {true, false}) {
    SCOPED_TRACE(hupcl ? "HUPCL set" : "HUPCL clear");
    const int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    if (hupcl) {
      t.c_cflag |= HUPCL;
    } else {
      t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    }
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

    auto port = open_port();
    ASSERT_TRUE(port);
    tty::LineSettings after;
    ASSERT_EQ(tty::read_line_settings(port->read_fd(), after), 0);
    EXPECT_EQ(after.hang_up_on_close, hupcl);
    ::close(fd);
  }
}

TEST_F(PtyTest, InputPendingBeforeOpenIsDiscarded) {
  master_write({'s', 't', 'a', 'l', 'e'});
  auto port = open_port();
  ASSERT_TRUE(port);
  std::uint8_t buf[16];
  auto r = port->read(buf);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 0u);
  master_write({'n', 'e', 'w'});
  EXPECT_EQ(transport_read(*port, 3), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

TEST_F(PtyTest, IdleReadReturnsNothingAfterAboutTheTimeout) {
  auto port = open_port();
  ASSERT_TRUE(port);
  std::uint8_t buf[16];
  const auto start = Clock::now();
  auto r = port->read(buf);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 0u);
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 2s);
}

TEST_F(PtyTest, UnpluggedPortFailsReadsAndWrites) {
  auto port = open_port();
  ASSERT_TRUE(port);
  close_master();

  std::uint8_t buf[16];
  const auto start = Clock::now();
  auto r = port->read(buf);
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_FALSE(r) << "read returned " << *r << " bytes from an unplugged port";
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  EXPECT_EQ(r.error().os_errno(), EIO);
  // It keeps failing; it never turns into an idle line.
  EXPECT_FALSE(port->read(buf));

  const std::vector<std::uint8_t> frame = {1, 2, 3};
  auto w = port->write_all(frame);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), ErrorKind::Io);
}

TEST_F(PtyTest, InterruptWakesAWaitingRead) {
  auto port = open_port();
  ASSERT_TRUE(port);
  // Ten idle reads would take about a second; interrupted they take next
  // to nothing beyond the 5 ms the test waits before each interrupt.
  constexpr int kRounds = 10;
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::atomic<bool> started{false};
    Result<std::size_t> r = std::size_t{99};
    std::thread reader([&] {
      std::uint8_t buf[16];
      started = true;
      r = port->read(buf);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(5ms);
    port->interrupt_read();
    reader.join();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, 0u);
  }
  EXPECT_LT(Clock::now() - start, kRounds * 60ms);
}

TEST_F(PtyTest, InterruptIsConsumedByOneRead) {
  auto port = open_port();
  ASSERT_TRUE(port);
  port->interrupt_read();
  std::uint8_t buf[16];
  auto first = port->read(buf);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 0u);

  master_write({'x'});
  pollfd p{port->read_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  auto second = port->read(buf);
  ASSERT_TRUE(second) << second.error().message();
  ASSERT_EQ(*second, 1u);
  EXPECT_EQ(buf[0], 'x');
}

TEST_F(PtyTest, WritesDoNotWaitForAWaitingRead) {
  auto port = open_port();
  ASSERT_TRUE(port);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::uint8_t buf[64];
    while (!stop) {
      auto r = port->read(buf);
      if (!r) break;
      ++reads;
    }
  });
  while (reads == 0) std::this_thread::sleep_for(1ms);

  // If writes queued behind the reader's lock, each would wait out a
  // 100 ms read: 50 of them would take 5 s.
  constexpr int kWrites = 50;
  const std::vector<std::uint8_t> msg = {0xA5, 1, 2, 3, 4, 5, 6, 7};
  const auto start = Clock::now();
  for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(port->write_all(msg));
  const auto took = Clock::now() - start;
  stop = true;
  reader.join();

  EXPECT_LT(took, 2s);
  EXPECT_EQ(master_read(kWrites * msg.size()).size(), kWrites * msg.size());
}

TEST_F(PtyTest, DescribesItself) {
  auto port = open_port();
  ASSERT_TRUE(port);
  EXPECT_EQ(port->describe(), "SerialTransport { .. }");
}

struct OpenFailure {
  std::string path;
  int errnum;
  std::string message;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailureTest, ReportsTheSystemError) {
  const OpenFailure& c = GetParam();
  auto port = SerialTransport::open(c.path);
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error().kind(), ErrorKind::Io);
  EXPECT_EQ(port.error().os_errno(), c.errnum);
  EXPECT_EQ(port.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"/dev/tavrin-no-such-port", ENOENT,
                    "io error: /dev/tavrin-no-such-port does not exist: No such file or "
                    "directory (os error 2)"},
        // Not a terminal: the line cannot be configured.
        OpenFailure{"/dev/null", ENOTTY,
                    "io error: /dev/null is not a serial port: Inappropriate ioctl for device "
                    "(os error 25)"},
        // A NUL inside the path would silently open a shorter one.
        OpenFailure{std::string("/dev/null\0x", 11), EINVAL,
                    "io error: the port path contains a NUL byte: Invalid argument (os error "
                    "22)"}),
    // Name each case by its errno so CTest can run it by a stable name.
    [](const ::testing::TestParamInfo<OpenFailure>& info) {
      return "errno" + std::to_string(info.param.errnum);
    });

// The port belongs to one transport while it lives: a second open from
// this process fails at once (the flock binds even root, who passes
// TIOCEXCL), and the port is free again as soon as the first goes.
TEST_F(PtyTest, HeldPortRefusesASecondOpenUntilReleased) {
  auto first = open_port();
  ASSERT_TRUE(first);
  tty::LineSettings s;
  ASSERT_EQ(tty::read_line_settings(first->read_fd(), s), 0);

  const auto start = Clock::now();
  auto second = SerialTransport::open(slave_path_);
  EXPECT_LT(Clock::now() - start, 500ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), ErrorKind::Io);
  EXPECT_EQ(second.error().message(),
            "io error: " + slave_path_ + " is busy: another session or program has it open");

  // The refused open changed nothing on the line the first one set up.
  tty::LineSettings after;
  ASSERT_EQ(tty::read_line_settings(first->read_fd(), after), 0);
  EXPECT_EQ(after.output_baud, s.output_baud);
  master_write({1, 2, 3});
  EXPECT_EQ(transport_read(*first, 3), (std::vector<std::uint8_t>{1, 2, 3}));

  first.reset();
  EXPECT_TRUE(open_port());
}

struct OpenErrorCase {
  int errnum;
  std::string message;
};

// Each failure names the path and the problem; only a permission failure
// points at the udev rule.
TEST(OpenErrorTest, NamesThePathAndTheProblem) {
  const OpenErrorCase cases[] = {
      {EBUSY, "io error: /dev/ttyACM0 is busy: another session or program has it open"},
      {EACCES,
       "io error: no permission to open /dev/ttyACM0: Permission denied (os error 13); install "
       "the udev rule or join the group that owns the port"},
      {EPERM,
       "io error: no permission to open /dev/ttyACM0: Operation not permitted (os error 1); "
       "install the udev rule or join the group that owns the port"},
      {ENOENT, "io error: /dev/ttyACM0 does not exist: No such file or directory (os error 2)"},
      {ENOTTY,
       "io error: /dev/ttyACM0 is not a serial port: Inappropriate ioctl for device (os error "
       "25)"},
      {EIO, "io error: cannot open /dev/ttyACM0: Input/output error (os error 5)"},
  };
  for (const OpenErrorCase& c : cases) {
    const Error e = open_error("/dev/ttyACM0", c.errnum);
    EXPECT_EQ(e.kind(), ErrorKind::Io);
    EXPECT_EQ(e.message(), c.message) << c.errnum;
  }
}

TEST(DisconnectedTest, WritesFailAndReadsFindNothing) {
  Disconnected d;
  EXPECT_EQ(d.describe(), "Disconnected");

  const std::vector<std::uint8_t> frame = {1, 2, 3};
  auto w = d.write_all(frame);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), ErrorKind::Io);
  EXPECT_EQ(w.error().message(), "io error: transport disconnected (reconnecting)");

  std::uint8_t buf[16];
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    auto r = d.read(buf);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 0u);
  }
  // 100 reads that waited even a little would take seconds.
  EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
}  // namespace tavrin
