// Log streams over a link's log queue: decoding, the newest-1024 backlog,
// sharing between streams, the three receives, and the end of the session.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capi/log_stream_handle.h"
#include "device/log_stream.h"
#include "link/link.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/eventually.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using tavrin::testing::eventually;

// A link to a simulated box; the link can be dropped to end the session.
class LogStreamOverLink : public ::testing::Test {
 protected:
  // The link is held in an optional so a test can reset it and end the session; the box is shared
  // with the in-memory transport, so the test can keep sending frames through it.
  LogStreamOverLink() : link(Link::from_transport(sim::make_memory_transport(box))) {}

  // Polls until the link's log queue holds exactly n lines, and yields false if eventually gives
  // up first.
  bool queued(std::size_t n) {
    return eventually([&] { return link->log_queue()->size() == n; });
  }

  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::optional<Link> link;
};

TEST_F(LogStreamOverLink, LevelAndTextFromTheFrame) {
  // A log frame's payload is one level byte followed by the text bytes.
  const std::uint8_t hi[] = {0x01, 'h', 'i'};
  const std::uint8_t level9[] = {0x09, 'x'};
  const std::uint8_t bad_utf8[] = {0x00, 'a', 0xFF};
  box->send_frame(static_cast<std::uint8_t>(FrameType::Log), 0, hi);
  box->send_frame(static_cast<std::uint8_t>(FrameType::Log), 0, level9);
  // An empty payload has no level byte; it decodes as level 2 with empty text, the same level that
  // the out-of-range byte 9 decodes to.
  box->send_frame(static_cast<std::uint8_t>(FrameType::Log), 0, {});
  box->send_frame(static_cast<std::uint8_t>(FrameType::Log), 0, bad_utf8);
  LogStream stream(link->log_queue());
  // The four frames come back in the order they were sent.
  EXPECT_EQ(stream.recv_timeout(2s), (LogLine{1, "hi"}));
  EXPECT_EQ(stream.recv_timeout(2s), (LogLine{2, "x"}));
  EXPECT_EQ(stream.recv_timeout(2s), (LogLine{2, ""}));
  // The lone 0xFF byte becomes the three-byte UTF-8 encoding of U+FFFD, while the valid 'a' before
  // it is kept.
  EXPECT_EQ(stream.recv_timeout(2s), (LogLine{0, "a\xEF\xBF\xBD"}));
}

TEST_F(LogStreamOverLink, AFloodKeepsTheNewest1024ForALaterStream) {
  box->send_logs(1030, 3, "line");
  ASSERT_TRUE(queued(1024));
  // Let any straggler arrive: the count must stay at 1024.
  ASSERT_FALSE(eventually([&] { return link->log_queue()->size() != 1024; }, 50ms));
  // The stream is made only after the flood, so the backlog is whatever the queue kept on its own.
  LogStream stream(link->log_queue());
  EXPECT_EQ(stream.try_recv(), (LogLine{3, "line 7"}));
  std::optional<LogLine> last;
  // The count starts at 1 for the line already taken just above.
  std::size_t received = 1;
  while (auto line = stream.try_recv()) {
    last = line;
    ++received;
  }
  EXPECT_EQ(received, 1024u);
  EXPECT_EQ(last->text, "line 1030");
}

TEST_F(LogStreamOverLink, StreamsShareOneQueue) {
  LogStream first(link->log_queue());
  // A copy shares the same queue, so each line goes to exactly one stream, whichever receives it
  // first, and is never duplicated.
  LogStream second = first;
  LogStream third(link->log_queue());
  box->send_logs(3, 1, "shared");
  ASSERT_TRUE(queued(3));
  EXPECT_EQ(first.try_recv()->text, "shared 1");
  EXPECT_EQ(second.try_recv()->text, "shared 2");
  EXPECT_EQ(third.try_recv()->text, "shared 3");
  // Three lines taken by three streams empty the one queue for all of them.
  EXPECT_FALSE(first.try_recv());
  EXPECT_FALSE(second.try_recv());
}

TEST_F(LogStreamOverLink, DrainsThenReportsTheSessionGone) {
  LogStream stream(link->log_queue());
  box->send_log(1, "last words");
  ASSERT_TRUE(queued(1));
  link.reset();  // the stream does not keep the link alive
  // Lines still queued are handed out after the link is gone; the disconnect error comes only once
  // the queue is empty.
  auto line = stream.recv();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "last words");
  auto gone = stream.recv();
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(ErrorKind::DeviceDisconnected));
  EXPECT_FALSE(stream.try_recv());
  EXPECT_FALSE(stream.recv_timeout(10s));  // returns at once, no line
}

TEST_F(LogStreamOverLink, DescriptorIsReadableWhileALineWaitsAndAtTheEnd) {
  // A zero poll timeout reports the descriptor's current readiness without blocking.
  const auto readable = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  };
  LogStream stream(link->log_queue());
  LogStream other = stream;
  const int fd = stream.fd();
  EXPECT_EQ(other.fd(), fd);  // one queue, one descriptor
  EXPECT_FALSE(readable(fd));
  box->send_log(2, "one");
  ASSERT_TRUE(eventually([&] { return readable(fd); }));
  EXPECT_TRUE(stream.try_recv());
  // Taking the only waiting line clears readiness, so readability follows whether a line waits,
  // until the session ends.
  EXPECT_FALSE(readable(fd));
  link.reset();
  // The session is gone with nothing left: readable, and receives say so.
  EXPECT_TRUE(readable(fd));
  EXPECT_FALSE(stream.try_recv());
}

TEST_F(LogStreamOverLink, BlockedReceiverWakesWhenTheSessionEnds) {
  LogStream stream(link->log_queue());
  std::optional<Result<LogLine>> got;
  std::thread reader([&] { got = stream.recv(); });
  // The pause lets the reader block inside recv before the link goes, so the wake-up on session
  // end is exercised.
  std::this_thread::sleep_for(20ms);
  link.reset();
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

TEST(LogStream, TimedReceiveGivesNothingOnTimeoutAndWaitsForALine) {
  // No link here: the queue is fed directly with logs::push.
  auto queue = std::make_shared<LogQueue>(kLogQueueCapacity);
  LogStream stream(queue);
  // On an empty queue a short timed receive comes back empty instead of blocking.
  EXPECT_FALSE(stream.recv_timeout(1ms));
  std::thread pusher([&] {
    std::this_thread::sleep_for(20ms);
    logs::push(*queue, LogLine{4, "late"});
  });
  // An unrepresentable deadline waits without limit (here: for the line).
  EXPECT_EQ(stream.recv_timeout(std::chrono::duration<std::uint64_t, std::milli>(UINT64_MAX)),
            (LogLine{4, "late"}));
  pusher.join();
}

// The C face of a stream, over a bare queue.
class LogStreamExports : public ::testing::Test {
 protected:
  ~LogStreamExports() override { tavrin_log_stream_free(handle); }

  std::shared_ptr<LogQueue> queue = std::make_shared<LogQueue>(kLogQueueCapacity);
  // The handle is allocated with new around a stream on the bare queue and released only through
  // tavrin_log_stream_free in the destructor.
  TavrinLogStream* handle = new TavrinLogStream{LogStream(queue)};
  TavrinLogLine out{};
};

TEST_F(LogStreamExports, RecordIsLevelTextAndZeros) {
  // Filling the record with 0xEE exposes any byte the receive fails to write.
  memset(&out, 0xEE, sizeof out);
  logs::push(*queue, LogLine{1, "hi"});
  ASSERT_EQ(tavrin_log_stream_recv(handle, &out), TAVRIN_OK);
  EXPECT_EQ(out.level, 1);
  EXPECT_STREQ(out.text, "hi");
  // From index 2, just past "hi", the rest of the text array must be zero, not only the
  // terminating byte.
  for (std::size_t i = 2; i < sizeof out.text; ++i) ASSERT_EQ(out.text[i], 0) << i;
}

TEST_F(LogStreamExports, LongTextIsCutAt511Bytes) {
  // 200 replacement characters: 600 bytes, cut inside the 171st.
  std::string text;
  // Each replacement character is 3 bytes, so 600 bytes in all; 511 = 170 × 3 + 1 leaves one byte
  // of the 171st character.
  for (int i = 0; i < 200; ++i) text += "\xEF\xBF\xBD";
  logs::push(*queue, LogLine{0, text});
  ASSERT_TRUE(tavrin_log_stream_try_recv(handle, &out));
  // The first 511 bytes are copied as they are, with no backing off to a character boundary.
  EXPECT_EQ(std::memcmp(out.text, text.data(), 511), 0);
  EXPECT_EQ(out.text[511], '\0');
}

TEST_F(LogStreamExports, ChecksAndDisconnect) {
  // A null output record is rejected, and the reason is kept for tavrin_last_error_message.
  EXPECT_EQ(tavrin_log_stream_recv(handle, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  char msg[32];
  tavrin_last_error_message(msg, sizeof msg);
  EXPECT_STREQ(msg, "null pointer");
  // A null handle makes try_recv return false, the same answer as an empty queue.
  EXPECT_FALSE(tavrin_log_stream_try_recv(nullptr, &out));
  EXPECT_FALSE(tavrin_log_stream_try_recv(handle, &out));
  EXPECT_FALSE(tavrin_log_stream_recv_timeout(handle, 1, &out));
  EXPECT_EQ(tavrin_log_stream_clone(nullptr), nullptr);
  tavrin_log_stream_free(nullptr);

  // Once the empty queue is closed, a blocking recv reports disconnection at once instead of
  // waiting.
  queue->close();
  EXPECT_EQ(tavrin_log_stream_recv(handle, &out), TAVRIN_ERR_DISCONNECTED);
}

TEST_F(LogStreamExports, ClonesCompeteForLines) {
  TavrinLogStream* clone = tavrin_log_stream_clone(handle);
  ASSERT_NE(clone, nullptr);
  logs::push(*queue, LogLine{2, "one"});
  EXPECT_TRUE(tavrin_log_stream_recv_timeout(clone, 1000, &out));
  EXPECT_STREQ(out.text, "one");
  // The clone took the only line, so the original finds the shared queue empty.
  EXPECT_FALSE(tavrin_log_stream_try_recv(handle, &out));
  tavrin_log_stream_free(clone);
}

}  // namespace
}  // namespace tavrin
