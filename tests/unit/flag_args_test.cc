// Flag arguments of the C exports taken as bytes: callers in other
// languages pass whatever byte their flag holds, and any non-zero byte
// must reach the box as 1, never as itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capi/clip_handles.h"
#include "capi/device_handle.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using testing::last_error;

class FlagArgs : public ::testing::Test {
 protected:
  FlagArgs() { EXPECT_EQ(tavrin_device_clip(dev, &clip), TAVRIN_OK); }
  ~FlagArgs() override {
    tavrin_clip_free(clip);
    tavrin_device_free(dev);
  }

  // The payload of the last frame of `type` the box received.
  Bytes last_payload(FrameType type) const {
    const auto frames = box->frames().of_type(type);
    return frames.empty() ? Bytes{} : frames.back().payload;
  }

  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport = sim::make_memory_transport(box);
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(transport)};
  TavrinClip* clip = nullptr;
};

TEST_F(FlagArgs, AnyNonZeroByteIsSentAsOne) {
  struct Export {
    std::string name;
    FrameType frame;
    std::function<TavrinStatus(std::uint8_t)> call;
  };
  const std::vector<Export> exports{
      {"tavrin_clip_set_loop", FrameType::ClipSetting,
       [&](std::uint8_t b) { return tavrin_clip_set_loop(clip, b); }},
      {"tavrin_clip_set_retain", FrameType::ClipSetting,
       [&](std::uint8_t b) { return tavrin_clip_set_retain(clip, b); }},
      {"tavrin_clip_set_ride", FrameType::ClipSetting,
       [&](std::uint8_t b) { return tavrin_clip_set_ride(clip, b); }},
      {"tavrin_device_allow_imperfect_clones", FrameType::Setting,
       [&](std::uint8_t b) { return tavrin_device_allow_imperfect_clones(dev, b); }},
      {"tavrin_device_set_render", FrameType::Setting,
       [&](std::uint8_t b) { return tavrin_device_set_render(dev, 2, b); }},
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(e.call(0), TAVRIN_OK) << last_error();
    const Bytes off = last_payload(e.frame);
    ASSERT_EQ(e.call(1), TAVRIN_OK) << last_error();
    const Bytes on = last_payload(e.frame);
    ASSERT_FALSE(on.empty());
    ASSERT_NE(on, off);
    EXPECT_EQ(on.back(), 1);
    for (const std::uint8_t byte : {std::uint8_t{2}, std::uint8_t{255}, std::uint8_t{0x80}}) {
      ASSERT_EQ(e.call(0), TAVRIN_OK);
      ASSERT_EQ(e.call(byte), TAVRIN_OK) << last_error();
      EXPECT_EQ(last_payload(e.frame), on) << "byte " << int(byte);
    }
  }
}

TEST_F(FlagArgs, TheClipRecordAndTheBoxHoldOneForAnyNonZeroByte) {
  // The box refuses a flag setting above 1, so a byte passed on as itself
  // would leave the box's setting off while the host believes it on.
  const struct {
    TavrinStatus (*set)(TavrinClip*, std::uint8_t);
    std::size_t index;
  } settings[] = {{tavrin_clip_set_loop, 1}, {tavrin_clip_set_retain, 2}, {tavrin_clip_set_ride, 3}};
  for (const auto& s : settings) {
    for (const std::uint8_t byte : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}}) {
      SCOPED_TRACE("setting " + std::to_string(s.index) + " byte " + std::to_string(byte));
      ASSERT_EQ(s.set(clip, 0), TAVRIN_OK);
      ASSERT_EQ(s.set(clip, byte), TAVRIN_OK) << last_error();
      EXPECT_EQ(box->clip().settings()[s.index], 1);
      EXPECT_EQ(dev->device.link().desired()->clip_settings()[s.index], 1);
    }
  }
  EXPECT_EQ(box->clip().refused(), 0u);
}

}  // namespace
}  // namespace tavrin
