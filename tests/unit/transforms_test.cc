// Transforms through the C exports on a simulated box: the frames sent,
// every argument and pairing check, the 32-entry limit, the record and its
// undo when a write fails, the box's table read back, and the record sent
// again to a box that forgot everything.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/transforms.h"
#include "protocol/transform_payload.h"
#include "support/last_error.h"
#include "support/sim_session.h"

namespace tavrin {
namespace {

using testing::last_error;

// Shorthands over tavrin_lock_target_* so cases read as axis(0) or button(1); button, key and
// media differ only in the usage class the id is tagged with.
TavrinLockTarget axis(uint8_t a) { return tavrin_lock_target_axis(a); }
TavrinLockTarget button(uint16_t id) { return tavrin_lock_target_usage(tavrin_usage_button(id)); }
TavrinLockTarget key(uint16_t id) { return tavrin_lock_target_usage(tavrin_usage_key(id)); }
TavrinLockTarget media(uint16_t id) { return tavrin_lock_target_usage(tavrin_usage_media(id)); }

// Builds a zeroed TavrinTransform with only op, source and dest set, for the generic
// tavrin_device_transform and tavrin_device_untransform entry points.
TavrinTransform record(uint8_t op, TavrinLockTarget source, TavrinLockTarget dest) {
  TavrinTransform t{};
  t.op = op;
  t.source = source;
  t.dest = dest;
  return t;
}

// held() reads the host-side record of transforms, while box->transforms() is the simulator's own
// table, so tests can check both sides after each call.
class Transforms : public testing::SimSession {
 protected:
  std::vector<StoredTransform> held() const { return desired()->transforms(); }
};

TEST_F(Transforms, SwapAndRemapSendTheirFrames) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK)
      << last_error();
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(1), key(0x2C)), TAVRIN_OK) << last_error();
  // Each successful call sends exactly one Transform frame, in call order.
  EXPECT_EQ(sent(FrameType::Transform),
            (std::vector<Bytes>{{0x01, 0x03, 0x00, 0x00, 0x03, 0x01, 0x00, 0x01},
                                {0x00, 0x00, 0x01, 0x00, 0x01, 0x2C, 0x00, 0x01}}));
  // The record stores button 1 as TargetKey{0, 1} and key 0x2C as TargetKey{1, 0x2C}.
  EXPECT_EQ(held(),
            (std::vector<StoredTransform>{
                {TransformOp::Swap, TargetKey::of(Axis::X), TargetKey::of(Axis::Y)},
                {TransformOp::Remap, TargetKey{0, 1}, TargetKey{1, 0x2C}}}));
  EXPECT_EQ(box->transforms().size(), 2u);
}

// Every refused pairing returns TAVRIN_ERR_TRANSFORM_TARGET with a message naming the op and both
// targets; these cases cover swapping one axis with itself, swapping buttons, remapping an axis
// onto a button, remapping a target onto itself, and remapping key or media sources, while button
// sources are accepted elsewhere in this file.
TEST_F(Transforms, InvalidPairingsAreRefusedWithTheirMessage) {
  struct Case {
    TavrinTransform t;
    std::string message_start;
  };
  const Case cases[] = {
      {record(TAVRIN_TRANSFORM_REMAP, key(44), button(1)),
       "Remap transform cannot address Usage(Usage { class: Key, id: 44 }) → "
       "Usage(Usage { class: Button, id: 1 }): swap takes two axes"},
      {record(TAVRIN_TRANSFORM_SWAP, axis(TAVRIN_AXIS_X), axis(TAVRIN_AXIS_X)),
       "Swap transform cannot address Axis(X) → Axis(X)"},
      {record(TAVRIN_TRANSFORM_SWAP, button(0), button(1)),
       "Swap transform cannot address Usage(Usage { class: Button, id: 0 })"},
      {record(TAVRIN_TRANSFORM_REMAP, axis(TAVRIN_AXIS_WHEEL), button(0)),
       "Remap transform cannot address Axis(Wheel) → Usage(Usage { class: Button, id: 0 })"},
      {record(TAVRIN_TRANSFORM_REMAP, button(3), button(3)),
       "Remap transform cannot address Usage(Usage { class: Button, id: 3 }) → "
       "Usage(Usage { class: Button, id: 3 })"},
      {record(TAVRIN_TRANSFORM_REMAP, media(0xE9), button(0)), "Remap transform cannot address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_start);
    EXPECT_EQ(tavrin_device_transform(dev, &c.t), TAVRIN_ERR_TRANSFORM_TARGET);
    // rfind(prefix, 0) is 0 only when the message starts with the expected text, so messages may
    // carry hint text after it.
    EXPECT_EQ(last_error().rfind(c.message_start, 0), 0u) << last_error();
  }
  // After the loop the last error is the media-to-button case's, and it must also point the caller
  // to scale.
  EXPECT_NE(last_error().find("To weigh a field, use scale"), std::string::npos);
  // Refused pairings send no frame and leave the record empty.
  EXPECT_TRUE(sent(FrameType::Transform).empty());
  EXPECT_TRUE(held().empty());
}

// Each case must fail with TAVRIN_ERR_INVALID_ARGUMENT and the exact message shown, before any
// frame or query reaches the box.
TEST_F(Transforms, ArgumentChecks) {
  const TavrinTransform good = record(TAVRIN_TRANSFORM_SWAP, axis(0), axis(1));
  TavrinTransform bad_op = good;
  bad_op.op = 2;
  // Button 300 builds a record without complaint; it is refused only when passed to
  // tavrin_device_untransform.
  const TavrinTransform bad_target = record(TAVRIN_TRANSFORM_REMAP, button(300), key(1));
  TavrinTransforms out{};
  struct Case {
    const char* name;
    std::function<TavrinStatus()> call;
    const char* message;
  };
  // The null-handle pairs show the order of checks: remap and swap validate their targets before
  // the handle, so a bad target with a null handle reports the target. Query calls a null handle
  // "null pointer", like the generic entry points, whereas remap, swap and clear say "null device
  // handle".
  const Case cases[] = {
      {"null handle", [&] { return tavrin_device_transform(nullptr, &good); }, "null pointer"},
      {"null record", [&] { return tavrin_device_untransform(dev, nullptr); }, "null pointer"},
      {"op 2", [&] { return tavrin_device_transform(dev, &bad_op); },
       "invalid transform op, source or dest"},
      {"button 300", [&] { return tavrin_device_untransform(dev, &bad_target); },
       "invalid transform op, source or dest"},
      {"remap target before handle",
       [&] { return tavrin_device_transform_remap(nullptr, axis(5), axis(0)); },
       "invalid transform source or dest"},
      {"remap null handle", [&] { return tavrin_device_transform_remap(nullptr, axis(0), axis(1)); },
       "null device handle"},
      {"swap axis 4 before handle", [&] { return tavrin_device_transform_swap(nullptr, 4, 0); },
       "invalid axis"},
      {"swap null handle", [&] { return tavrin_device_transform_swap(nullptr, 0, 1); },
       "null device handle"},
      {"clear null handle", [&] { return tavrin_device_clear_transforms(nullptr); },
       "null device handle"},
      {"query null out", [&] { return tavrin_device_query_transforms(dev, nullptr); },
       "null pointer"},
      {"query null handle", [&] { return tavrin_device_query_transforms(nullptr, &out); },
       "null pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), TAVRIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(last_error(), c.message);
  }
  EXPECT_TRUE(sent(FrameType::Transform).empty());
  EXPECT_TRUE(queries().empty());
}

// 32 distinct remaps of button 0 onto keys 0 to 31.
void fill_to_limit(TavrinDevice* dev) {
  // Each key gives a distinct source/dest pair, so every call adds an entry until kMaxTransforms
  // are held.
  for (uint16_t k = 0; k < kMaxTransforms; ++k) {
    ASSERT_EQ(tavrin_device_transform_remap(dev, button(0), key(k)), TAVRIN_OK) << last_error();
  }
}

// The limit counts distinct pairs: a new pair past 32 is refused with TAVRIN_ERR_TRANSFORMS_FULL
// and sends nothing, while a held pair named with another op replaces its entry.
TEST_F(Transforms, ThirtyThirdPairIsRefusedButAHeldPairIsReplacedInPlace) {
  fill_to_limit(dev);
  // Clears the frames recorded so far, so the emptiness check below covers only the refused call.
  forget_frames();
  EXPECT_EQ(tavrin_device_transform_remap(dev, button(0), key(32)), TAVRIN_ERR_TRANSFORMS_FULL);
  // Only the start of the message is checked; it goes on after "The count is host-side".
  EXPECT_EQ(last_error().rfind("32 transforms already held for this device; remove one first. "
                               "The count is host-side",
                               0),
            0u)
      << last_error();
  EXPECT_TRUE(sent(FrameType::Transform).empty());
  ASSERT_EQ(held().size(), 32u);

  // Axes are a new pair too; but a held pair with another op is a
  // replacement, which any count allows.
  const auto before = held();
  // X/Y is not yet held, so this swap is a 33rd pair and is refused too.
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y),
            TAVRIN_ERR_TRANSFORMS_FULL);
  const TavrinTransform fifth = record(TAVRIN_TRANSFORM_REMAP, button(0), key(5));
  // Removing button 0 to key 5 frees one slot, so the swap then fits and the count is back at 32.
  ASSERT_EQ(tavrin_device_untransform(dev, &fifth), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK);
  const TavrinTransform remap_xy = record(TAVRIN_TRANSFORM_REMAP, axis(0), axis(1));
  // Remap X to Y names the same pair as the held swap, so it replaces that entry instead of adding
  // a 33rd; the size stays 32 and the last entry becomes the Remap.
  ASSERT_EQ(tavrin_device_transform(dev, &remap_xy), TAVRIN_OK) << last_error();
  ASSERT_EQ(held().size(), 32u);
  EXPECT_EQ(held().back(), (StoredTransform{TransformOp::Remap, TargetKey::of(Axis::X),
                                            TargetKey::of(Axis::Y)}));
  // Key 5 was at index 5; after its removal, index 5 holds what was at index 6, so later entries
  // shifted down without reordering.
  EXPECT_EQ(held()[5], before[6]);  // the removal closed the gap, order kept
}

// Removing a pair that is not held still sends its removal frame and leaves the held swap alone;
// removal then matches a held pair by source and dest only.
TEST_F(Transforms, RemovingAPairThatIsNotHeldStillSendsItsFrame) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK);
  const TavrinTransform other = record(TAVRIN_TRANSFORM_SWAP, axis(2), axis(3));
  ASSERT_EQ(tavrin_device_untransform(dev, &other), TAVRIN_OK);
  EXPECT_EQ(sent(FrameType::Transform).back(),
            (Bytes{0x01, 0x03, 0x02, 0x00, 0x03, 0x03, 0x00, 0x00}));
  EXPECT_EQ(held().size(), 1u);
  // Removal matches the pair, whatever op the caller names.
  const TavrinTransform remap_xy = record(TAVRIN_TRANSFORM_REMAP, axis(0), axis(1));
  // The caller names REMAP, yet the held Swap of X and Y is removed from both the record and the
  // box.
  ASSERT_EQ(tavrin_device_untransform(dev, &remap_xy), TAVRIN_OK);
  EXPECT_TRUE(held().empty());
  EXPECT_TRUE(box->transforms().empty());
}

// For each step one write is made to fail: the call returns TAVRIN_ERR_IO and the record must
// equal its earlier contents, whether the step would have replaced, added, removed or cleared.
TEST_F(Transforms, AFailedWriteLeavesTheRecordAsItWas) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(1), media(0xE9)), TAVRIN_OK);
  const auto before = held();

  struct Step {
    const char* name;
    std::function<TavrinStatus()> call;
  };
  const TavrinTransform remap_xy = record(TAVRIN_TRANSFORM_REMAP, axis(0), axis(1));
  const TavrinTransform swap_xy = record(TAVRIN_TRANSFORM_SWAP, axis(0), axis(1));
  const Step steps[] = {
      {"replace", [&] { return tavrin_device_transform(dev, &remap_xy); }},
      {"add", [&] { return tavrin_device_transform_remap(dev, button(2), key(4)); }},
      {"remove", [&] { return tavrin_device_untransform(dev, &swap_xy); }},
      {"clear", [&] { return tavrin_device_clear_transforms(dev); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Arms exactly one failing write before each step, so the write that step makes is the one
    // that fails.
    transport->fail_next_writes(1);
    EXPECT_EQ(s.call(), TAVRIN_ERR_IO);
    EXPECT_EQ(held(), before);
  }
}

// Clearing sends one frame and empties both the host record and the box's table.
TEST_F(Transforms, ClearEmptiesRecordAndBox) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_clear_transforms(dev), TAVRIN_OK);
  EXPECT_EQ(sent(FrameType::Transform).back(),
            (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_TRUE(held().empty());
  EXPECT_TRUE(box->transforms().empty());
}

// The host holds three pairs, but the query reports the box's own table, which lacks the refused
// button 9 entry, so count is 2 and flag is set.
TEST_F(Transforms, QueryWritesTheBoxTable) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_WHEEL, TAVRIN_AXIS_PAN), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(1), media(0xE9)), TAVRIN_OK);
  // Button 9 is not on the simulated five-button mouse: the box refuses
  // it, though the host counts it.
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(9), key(4)), TAVRIN_OK);
  EXPECT_EQ(held().size(), 3u);

  TavrinTransforms out;
  // The 0xAB fill makes any field the query leaves unwritten show up in the checks below.
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_EQ(tavrin_device_query_transforms(dev, &out), TAVRIN_OK) << last_error();
  EXPECT_EQ(out.flag, 1);  // the simulator flags a refusal
  EXPECT_EQ(out.reserved, 0);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.entries[0].op, TAVRIN_TRANSFORM_SWAP);
  EXPECT_EQ(out.entries[0].source.target, TAVRIN_AXIS_WHEEL);
  EXPECT_EQ(out.entries[0].source.usage.id, 0);
  EXPECT_EQ(out.entries[0].dest.target, TAVRIN_AXIS_PAN);
  EXPECT_EQ(out.entries[1].op, TAVRIN_TRANSFORM_REMAP);
  EXPECT_EQ(out.entries[1].source.target, TAVRIN_LOCK_TARGET_USAGE);
  EXPECT_EQ(out.entries[1].source.usage.usage_class, TAVRIN_CLASS_BUTTON);
  EXPECT_EQ(out.entries[1].source.usage.id, 1);
  EXPECT_EQ(out.entries[1].dest.usage.usage_class, TAVRIN_CLASS_MEDIA);
  EXPECT_EQ(out.entries[1].dest.usage.id, 0xE9);
  const TavrinTransform zero{};
  // Entries past count are zeroed, not left with the fill pattern.
  EXPECT_EQ(std::memcmp(&out.entries[2], &zero, sizeof zero), 0);
}

// A reply announcing 40 entries fills only the 32 slots of the output and still succeeds; the
// excess entries are dropped.
TEST_F(Transforms, ReplyOfFortyEntriesFillsThirtyTwo) {
  Bytes reply{16, 0, 40};
  // Each entry is 7 bytes, with the loop index placed so that entry i's destination id reads as i;
  // entries[31] holding 31 shows the first 32 were kept in order.
  for (int i = 0; i < 40; ++i) reply.insert(reply.end(), {0, 0, 0, 0, 1, static_cast<uint8_t>(i), 0});
  // The first byte of the overridden reply matches the 16 it is registered under.
  box->override_reply(16, reply);
  TavrinTransforms out{};
  ASSERT_EQ(tavrin_device_query_transforms(dev, &out), TAVRIN_OK) << last_error();
  EXPECT_EQ(out.count, 32);
  EXPECT_EQ(out.entries[31].dest.usage.id, 31);
}

TEST_F(Transforms, QueryOfAMalformedReplyLeavesTheRecordAlone) {
  box->override_reply(16, Bytes{16, 0, 2, 0, 0, 0, 0, 1, 4, 0});  // 2 promised, 1 present
  TavrinTransforms out;
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(tavrin_device_query_transforms(dev, &out), TAVRIN_ERR_NO_VALID_REPLY);
  // On a failed parse the output is left untouched: count still holds the 0x5A fill.
  EXPECT_EQ(out.count, 0x5A5A);
}

// Reads the box's table, makes the box forget it, sends the host record again through
// link().reapply(), and expects the table read back to equal the first one, order included.
TEST_F(Transforms, RecordSentAgainRestoresAFreshBox) {
  ASSERT_EQ(tavrin_device_transform_swap(dev, TAVRIN_AXIS_X, TAVRIN_AXIS_Y), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(1), key(0x2C)), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_transform_remap(dev, button(2), media(0xE9)), TAVRIN_OK);
  auto original = query_transforms(device());
  ASSERT_TRUE(original);
  ASSERT_EQ(original->entries.size(), 3u);

  // A restart without a hello: the session's own recovery would otherwise
  // race the emptiness check below.
  box->restart_without_hello();
  ASSERT_TRUE(box->transforms().empty());
  // reapply sends every held transform to the box, whose table is empty at this point.
  ASSERT_TRUE(device().link().reapply());
  auto restored = query_transforms(device());
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, *original);
}

}  // namespace
}  // namespace tavrin
