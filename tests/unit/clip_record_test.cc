// tavrinctl's record-and-replay path: caught input from the simulated box
// goes through an input stream into the recorder's clip description, which
// is read back and uploaded; the simulator then holds exactly the clip the
// recorded input describes. Also the recorder's gaps on their own and the
// description format's errors.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capi/clip_handles.h"
#include "capi/device_handle.h"
#include "protocol/clip_encoding.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/eventually.h"
#include "support/last_error.h"
#include "tavrin.h"
#include "tools/tavrinctl/clip_text.h"
#include "tools/tavrinctl/recorder.h"

namespace tavrin {
namespace {

using testing::last_error;

TavrinInputEvent input(uint8_t kind, uint32_t stamp, uint8_t domain = 0) {
  // Every event carries usage key:4 and x 1, so presses record as "press key:4" and motion as
  // "move 1 0". Stamp and domain are what the gap tests vary.
  TavrinInputEvent e{};
  e.kind = kind;
  e.stamp = stamp;
  e.domain = domain;
  e.usage = tavrin_usage_key(4);
  e.x = 1;
  return e;
}

std::string record_all(const std::vector<TavrinInputEvent>& events) {
  // Collects the lines each event yields, each ended by a newline, in event order.
  tavrinctl::Recorder recorder;
  std::string text;
  for (const auto& e : events) {
    for (const std::string& line : recorder.add(e)) text += line + "\n";
  }
  return text;
}

TEST(Recorder, GapsFollowBoxTimeWithoutDriftAcrossTheWrap) {
  // Stamps count microseconds and wrap at 32 bits: 0xFFFFF000 to 0x600 is 5632. Each gap is the
  // rounded total since the first event minus what was already written. 5.632 ms rounds to 6 and
  // 7.168 ms to 7, so the next gap is 1 and no rounding error builds up.
  EXPECT_EQ(record_all({input(TAVRIN_INPUT_PRESS, 0xFFFFF000u),
                        input(TAVRIN_INPUT_RELEASE, 0x00000600u),   // 5.632 ms later
                        input(TAVRIN_INPUT_MOTION, 0x00000C00u)}),  // 1.536 ms later
            "press key:4\ngap 6\nrelease key:4\ngap 1\nmove 1 0\n");
  // 0.4 ms steps: no gap at first, then one once the total reaches 1 ms.
  EXPECT_EQ(record_all({input(TAVRIN_INPUT_PRESS, 0), input(TAVRIN_INPUT_PRESS, 400),
                        input(TAVRIN_INPUT_PRESS, 800)}),
            "press key:4\npress key:4\ngap 1\npress key:4\n");
  // Longer than one gap holds; another clock starts afresh.
  EXPECT_EQ(record_all({input(TAVRIN_INPUT_PRESS, 0), input(TAVRIN_INPUT_PRESS, 70'000'000),
                        input(TAVRIN_INPUT_PRESS, 5, 1)}),
            "press key:4\ngap 65535\ngap 4465\npress key:4\npress key:4\n");
}

TEST(ClipText, ABadLineIsNamedAndYieldsNothing) {
  struct Case {
    const char* text;
    int line;
    const char* error;
  };
  const Case cases[] = {
      {"press key:4\n\n# note\nmove 1\n", 4, "move takes DX DY"},
      {"gap 0\n", 1, "gap takes one value from 1 to 65535"},
      {"press button:256\n", 1,
       "press takes one usage: button:N or key:N (N up to 255) or media:N"},
      {"move 1 2;\n", 1, "empty item (two ';' in a row, or one at the end)"},
      {"jump 3\n", 1,
       "unknown item 'jump' (expected move, wheel, pan, press, release, force-release, raw or "
       "transfer)"},
      {"raw 1 both 00\n", 1, "raw direction is in or out"},
      {"raw 1 in\nraw 1 in 0\n", 2, "raw data is hex bytes, such as 01ff"},
      {"transfer 0 0x21 9 0 0 2 aa\n", 1,
       "transfer needs 2 data bytes (LENGTH for an OUT request, none for an IN one) and has 1"},
      {"press key:1; press key:1; press key:1; press key:1; press key:1; press key:1; "
       "press key:1; press key:1; press key:1\n",
       1, "a frame holds at most 8 edges"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    const tavrinctl::ClipText t = tavrinctl::parse_clip_text(in);
    // A bad line leaves no builder at all, not one holding the lines before it.
    EXPECT_FALSE(t.builder);
    EXPECT_EQ(t.error_line, c.line);
    EXPECT_EQ(t.error, c.error);
  }
}

TEST(ClipText, EveryItemReachesTheFrame) {
  std::istringstream in(
      "move -3 4; wheel 2; pan -1; press key:0x04; release media:0xe9; force-release button:1\n"
      "gap 0x10  # sixteen\n"
      "raw 3 out 0aff; transfer 2 0x80 6 0x0100 0 18\n");
  // Numbers may be hex, '#' starts a comment and ';' joins items into one frame; here each line
  // became one frame or one gap. release maps to SoftRelease and raw out to Direction::Negative.
  // The IN transfer with LENGTH 18 takes no data.
  const tavrinctl::ClipText t = tavrinctl::parse_clip_text(in);
  ASSERT_TRUE(t.builder) << t.error_line << ": " << t.error;
  ClipFrame first;
  first.set_motion(-3, 4);
  first.set_wheel(2);
  first.set_pan(-1);
  first.edge(Usage::key(4), Action::Press);
  first.edge(Usage::media(0xE9), Action::SoftRelease);
  first.edge(Usage::button(1), Action::ForceRelease);
  ClipFrame last;
  last.raw(3, Direction::Negative, Bytes{0x0A, 0xFF});
  last.transfer(2, SetupPacket{0x80, 6, 0x0100, 0, 18}, {});
  ClipBuilder want;
  want.frame(first);
  want.gap(16);
  want.frame(last);
  EXPECT_EQ(t.builder->builder, want);
}

// The round trip through the simulator.
class RecordSession : public ::testing::Test {
 protected:
  ~RecordSession() override { tavrin_device_free(dev); }

  // Members initialize in declaration order: the box exists before the transport wraps it, and the
  // transport before the device is built on it. The test keeps the box to emit input and to read
  // back its clip.
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport = sim::make_memory_transport(box);
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(transport)};
};

CatchEvent usage_report(std::uint32_t stamp, Direction edge, std::vector<Usage> held) {
  // A button-class usage event with the given stamp, edge and held list; the release case below
  // passes an empty list.
  return CatchEvent{stamp, 0, UsageEvent{Class::Button, edge, std::move(held)}};
}

TEST_F(RecordSession, RecordedInputUploadsAsTheClipItDescribes) {
  TavrinCatchFilter filters[4];
  tavrin_catch_filter_all_input(filters);
  TavrinInputStream* stream = nullptr;
  ASSERT_EQ(tavrin_device_input_events(dev, filters, 4, &stream), TAVRIN_OK) << last_error();

  // Stamps 1000, 21000 and 41500 µs give a gap of 20 ms. The 40.5 ms total then rounds to 41, less
  // the 20 already written, which gives 21.
  ASSERT_TRUE(box->emit_stamped(usage_report(1'000, Direction::Positive, {Usage::button(0)})));
  ASSERT_TRUE(box->emit_stamped(CatchEvent{21'000, 0, MotionEvent{3, -4, 1, 0}}));
  ASSERT_TRUE(box->emit_stamped(usage_report(41'500, Direction::Negative, {})));

  tavrinctl::Recorder recorder;
  std::string text;
  int seen = 0;
  // Exactly three events are read, each recv waiting up to 5000 before the test fails.
  while (seen < 3) {
    TavrinInputEvent e;
    ASSERT_TRUE(tavrin_input_stream_recv_timeout(stream, 5000, &e)) << "event " << seen;
    for (const std::string& line : recorder.add(e)) text += line + "\n";
    ++seen;
  }
  tavrin_input_stream_free(stream);
  // The motion event records as move plus wheel, and its zero fourth field adds no item. The
  // release event holds nothing, yet records as releasing button:0.
  EXPECT_EQ(text,
            "press button:0\ngap 20\nmove 3 -4; wheel 1\ngap 21\nrelease button:0\n");

  std::istringstream in(text);
  const tavrinctl::ClipText parsed = tavrinctl::parse_clip_text(in);
  ASSERT_TRUE(parsed.builder) << parsed.error;
  TavrinClip* clip = nullptr;
  ASSERT_EQ(tavrin_device_clip(dev, &clip), TAVRIN_OK);
  ASSERT_EQ(tavrin_clip_append(clip, parsed.builder.get()), TAVRIN_OK) << last_error();
  tavrin_clip_free(clip);

  // The expected builder mirrors the recorded text by hand. It fits one chunk, and the box must
  // hold exactly that chunk's bytes.
  ClipBuilder want;
  ClipFrame press;
  press.edge(Usage::button(0), Action::Press);
  want.frame(press);
  want.gap(20);
  ClipFrame motion;
  motion.set_motion(3, -4);
  motion.set_wheel(1);
  want.frame(motion);
  want.gap(21);
  ClipFrame release;
  release.edge(Usage::button(0), Action::SoftRelease);
  want.frame(release);
  auto chunks = clip_append_chunks(want);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 1u);
  EXPECT_EQ(box->clip().content(), chunks->front());
}

}  // namespace
}  // namespace tavrin
