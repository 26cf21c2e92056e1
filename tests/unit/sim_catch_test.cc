// The simulated box's catch side: the table its catch-entry frames build,
// what it reports and cuts, its clock's stamps across the wrap, and the
// steady event pump.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "protocol/caught_event.h"
#include "sim/box.h"
#include "sim/catch_table.h"
#include "sim/event_pump.h"
#include "sim/frame.h"

namespace tavrin::sim {
namespace {

using namespace std::chrono_literals;

Bytes entry(std::uint8_t cls, std::uint16_t id, std::uint8_t dir, bool add, std::uint8_t cap = 0) {
  return {cls, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), dir,
          static_cast<std::uint8_t>(add ? 1 : 0), cap};
}

CatchEvent hid_in(std::uint16_t id, std::size_t len) {
  return CatchEvent{0, 0, TrafficEvent{CatchClass::HidIn, id, Direction::IN, 0,
                                       static_cast<std::uint16_t>(len), Bytes(len, 0xAA)}};
}

TEST(SimCatchTable, FramesAddReplaceRemoveAndClear) {
  CatchTable t;
  t.apply(entry(4, 2, 1, true, 16));
  t.apply(entry(4, 2, 1, true, 32));  // replaces the capture
  t.apply(entry(1, 4, 0, true));
  ASSERT_EQ(t.entries().size(), 2u);
  EXPECT_EQ(t.entries()[0].capture, 32);
  t.apply(entry(1, 4, 0, false));
  EXPECT_EQ(t.entries().size(), 1u);
  t.apply(Bytes{1, 4, 0});  // too short: ignored
  EXPECT_EQ(t.entries().size(), 1u);
  t.apply(entry(255, 0xFFFF, 0, false));  // the blanket removal clears all
  EXPECT_TRUE(t.entries().empty());
  for (std::uint16_t i = 0; i < 33; ++i) t.apply(entry(5, i, 0, true));
  EXPECT_EQ(t.entries().size(), CatchTable::kCapacity);
}

TEST(SimCatchTable, TakesWhatAnEntryCoversWithTheWidestCapture) {
  CatchTable t;
  t.apply(entry(4, 2, 1, true, 4));
  t.apply(entry(4, 0xFFFF, 0, true, 8));
  std::uint8_t cap = 0;
  EXPECT_TRUE(t.takes(hid_in(2, 20), &cap));
  EXPECT_EQ(cap, 8);
  EXPECT_TRUE(t.takes(hid_in(3, 20), &cap));
  EXPECT_FALSE(t.takes(CatchEvent{0, 0, MotionEvent{1, 0, 0, 0}}));
  t.apply(entry(3, 0, 2, true));  // X, negative only
  EXPECT_TRUE(t.takes(CatchEvent{0, 0, MotionEvent{-1, 0, 0, 0}}));
  EXPECT_FALSE(t.takes(CatchEvent{0, 0, MotionEvent{1, 5, 0, 0}}));
  t.apply(entry(255, 0xFFFF, 0, true));
  EXPECT_TRUE(t.takes(hid_in(2, 20), &cap));
  EXPECT_EQ(cap, 0);  // the blanket entry asks for no limit
}

class FrameSink final : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mu);
    ++writes;
    for (Frame& f : decode_frames(decoder, bytes)) frames.push_back(std::move(f));
  }
  std::size_t write_count() {
    std::lock_guard lock(mu);
    return writes;
  }
  std::vector<Frame> taken() {
    std::lock_guard lock(mu);
    return frames;
  }

  std::mutex mu;
  FrameDecoder decoder;
  std::vector<Frame> frames;
  std::size_t writes = 0;
};

TEST(SimBox, AnswersTheCatchStateQueryFromItsTable) {
  auto box = std::make_shared<Box>();
  auto out = std::make_shared<FrameSink>();
  box->attach(out);
  box->feed(encode_frame(static_cast<std::uint8_t>(FrameType::CatchEntry), 1, entry(4, 2, 1, true, 16)));
  const CatchTable::Entry expected{4, 2, 1, 16};
  ASSERT_EQ(box->catch_entries(), std::vector<CatchTable::Entry>{expected});
  const Bytes query = {kQueryCatchState};
  box->feed(encode_frame(static_cast<std::uint8_t>(FrameType::Query), 5, query));
  const auto frames = out->taken();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 5);
  const auto state = parse_catch_state(frames[0].payload);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->entries.size(), 1u);
  EXPECT_EQ(state->entries[0].filter,
            CatchFilter::with_capture(CatchFilter::exact(CatchClass::HidIn, 2, Direction::Positive), 16));
  // A restart forgets the table.
  box->restart();
  EXPECT_TRUE(box->catch_entries().empty());
}

TEST(SimBox, EmitsOnlyWhatItsTableTakesStampedAcrossTheWrap) {
  auto box = std::make_shared<Box>();
  auto out = std::make_shared<FrameSink>();
  box->attach(out);
  EXPECT_FALSE(box->emit(hid_in(1, 10)));
  box->feed(encode_frame(static_cast<std::uint8_t>(FrameType::CatchEntry), 1, entry(4, 0xFFFF, 0, true, 4)));
  box->set_clock(1, 0xFFFFFFFFu - 500);  // wraps half a millisecond from now
  EXPECT_TRUE(box->emit(hid_in(1, 10)));
  std::this_thread::sleep_for(2ms);
  const std::size_t writes_before = out->write_count();
  EXPECT_EQ(box->emit_burst(3, [](std::size_t i) { return hid_in(static_cast<std::uint16_t>(i), 2); }), 3u);
  EXPECT_EQ(out->write_count(), writes_before + 1);  // a burst is one write
  const auto frames = out->taken();
  ASSERT_EQ(frames.size(), 4u);
  const auto first = decode_caught_event(frames[0].type, frames[0].payload);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->domain, 1);
  EXPECT_EQ(first->traffic()->data.size(), 4u);  // cut to the capture
  EXPECT_EQ(first->traffic()->wire_len, 10);
  EXPECT_GE(first->stamp, 0xFFFFFFFFu - 500);
  const auto later = decode_caught_event(frames[1].type, frames[1].payload);
  EXPECT_LT(later->stamp, 0xFFFFFFFFu - 500);  // the clock wrapped
}

TEST(SimEventPump, KeepsItsRateAndStopsPromptly) {
  auto box = std::make_shared<Box>();
  auto out = std::make_shared<FrameSink>();
  box->attach(out);
  box->feed(encode_frame(static_cast<std::uint8_t>(FrameType::CatchEntry), 1, entry(3, 0xFFFF, 0, true)));
  const auto start = std::chrono::steady_clock::now();
  {
    EventPump pump(box, 200, [](std::uint64_t) { return CatchEvent{0, 0, MotionEvent{1, 0, 0, 0}}; });
    std::this_thread::sleep_for(300ms);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  const std::size_t n = out->taken().size();
  // About 60 at 200 per second; loose bounds for a busy machine.
  EXPECT_GE(n, 20u);
  EXPECT_LE(n, 80u);
  EXPECT_LT(took, 1s);
}

// Flat out (rate 0) and at a rate whose wake-ups fall behind, the pump
// makes every event once and in order, whatever bursts it sends them in.
TEST(SimEventPump, SendsEveryEventOnceInOrderInBothModes) {
  for (const double rate : {0.0, 200000.0}) {
    SCOPED_TRACE(rate);
    auto box = std::make_shared<Box>();
    auto out = std::make_shared<FrameSink>();
    box->attach(out);
    box->feed(encode_frame(static_cast<std::uint8_t>(FrameType::CatchEntry), 1, entry(3, 0xFFFF, 0, true)));
    {
      EventPump pump(box, rate, [](std::uint64_t i) {
        return CatchEvent{0, 0, MotionEvent{static_cast<std::int16_t>(i & 0x7FFF), 1, 0, 0}};
      });
      std::this_thread::sleep_for(50ms);
    }
    const auto frames = out->taken();
    ASSERT_GT(frames.size(), 100u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto e = decode_caught_event(frames[i].type, frames[i].payload);
      ASSERT_TRUE(e && e->motion());
      ASSERT_EQ(e->motion()->x, static_cast<std::int16_t>(i & 0x7FFF)) << "event " << i;
    }
    if (rate > 0) {
      EXPECT_LT(out->write_count(), frames.size());  // late wake-ups caught up in bursts
    }
  }
}

}  // namespace
}  // namespace tavrin::sim
