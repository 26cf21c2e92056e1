// The pending map on its own: sequence choice, delivery checks, cancel.
#include "link/correlation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(PendingMap, SkipsZeroAndBusySequenceBytes) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{255};
  auto a = map.register_entry(seq, FrameType::Reply, 1);
  EXPECT_EQ(a.seq, 255);
  auto b = map.register_entry(seq, FrameType::Reply, 1);
  EXPECT_EQ(b.seq, 1);  // 0 skipped
  seq = 255;
  auto c = map.register_entry(seq, FrameType::Reply, 1);
  EXPECT_EQ(c.seq, 2);  // 255, 0 and 1 are taken or reserved
  EXPECT_EQ(map.size(), 3u);
}

TEST(PendingMap, ReplacesAnEntryWhenAllAreBusy) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{0};
  std::vector<Registration> regs;
  for (int i = 0; i < 255; ++i) regs.push_back(map.register_entry(seq, FrameType::Reply, 1));
  std::set<int> seqs;
  for (const auto& r : regs) seqs.insert(r.seq);
  EXPECT_EQ(seqs.size(), 255u);
  EXPECT_EQ(seqs.count(0), 0u);
  auto extra = map.register_entry(seq, FrameType::Reply, 1);
  EXPECT_NE(extra.seq, 0);
  EXPECT_EQ(map.size(), 255u);
  auto& replaced = regs[extra.seq - 1];
  ASSERT_EQ(replaced.seq, extra.seq);
  EXPECT_TRUE(replaced.reply.recv_for(1s).disconnected());
  EXPECT_TRUE(map.deliver(FrameType::Reply, extra.seq, {1}));
  EXPECT_TRUE(extra.reply.recv_for(1s).has_value());
}

TEST(PendingMap, DeliverChecksTypeAndByteZero) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{1};
  auto r = map.register_entry(seq, FrameType::TransferReply, 7);
  EXPECT_FALSE(map.deliver(FrameType::Reply, r.seq, {7}));
  EXPECT_FALSE(map.deliver(FrameType::TransferReply, r.seq, {8}));
  EXPECT_FALSE(map.deliver(FrameType::TransferReply, r.seq, {}));
  EXPECT_FALSE(map.deliver(FrameType::TransferReply, static_cast<std::uint8_t>(r.seq + 1), {7}));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.deliver(FrameType::TransferReply, r.seq, {7, 0}));
  EXPECT_EQ(map.size(), 0u);
  EXPECT_FALSE(map.deliver(FrameType::TransferReply, r.seq, {7, 0}));  // late duplicate
}

TEST(PendingMap, CancelSparesANewerEntryOnTheSameSeq) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{5};
  auto old = map.register_entry(seq, FrameType::Reply, 1);
  EXPECT_TRUE(map.cancel(old.seq, old.id));
  seq = 5;
  auto newer = map.register_entry(seq, FrameType::Reply, 2);
  ASSERT_EQ(newer.seq, old.seq);
  EXPECT_FALSE(map.cancel(old.seq, old.id));
  EXPECT_EQ(map.size(), 1u);
}

// Each cell keeps its buffer from one reply to the next: a shorter reply
// after a longer one under the same sequence byte must come out exactly,
// with nothing of the older reply behind it.
TEST(PendingMap, ReusedCellGivesEachReplyExactly) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{9};
  for (const std::size_t length : {512u, 3u, 1u, 40u, 2u}) {
    seq = 9;
    auto reg = map.register_entry(seq, FrameType::Reply, 0x42);
    ASSERT_EQ(reg.seq, 9);
    Bytes reply(length, static_cast<std::uint8_t>(length));
    reply[0] = 0x42;
    ASSERT_TRUE(map.deliver(FrameType::Reply, reg.seq, reply));
    auto got = reg.reply.recv_for(1s);
    ASSERT_TRUE(got.has_value()) << length;
    EXPECT_EQ(*got, reply) << length;
  }
}

// A waiter asleep on its cell is woken by the delivery from another thread.
TEST(PendingMap, SleepingWaiterIsWokenByTheDelivery) {
  PendingMap map;
  std::atomic<std::uint8_t> seq{1};
  auto reg = map.register_entry(seq, FrameType::Reply, 3);
  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(map.deliver(FrameType::Reply, reg.seq, Bytes{3, 1, 4}));
  });
  const auto start = std::chrono::steady_clock::now();
  auto got = reg.reply.recv_for(5s);
  reader.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Bytes{3, 1, 4}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

}  // namespace
}  // namespace tavrin
