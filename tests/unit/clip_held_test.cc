// The clip record in the desired state: trigger bookkeeping, the frames
// that restore the clip configuration and their order, adopting what the
// box reports, the restart check and clearing.
#include <gtest/gtest.h>

#include "state/desired_state.h"
#include "protocol/clip_trigger_payload.h"

namespace tavrin {
namespace {

ClipPacketTrigger packet(std::uint16_t id, std::uint8_t action, bool consume = false) {
  // Every trigger from this helper shares class, direction and the one-byte match and mask. Only
  // id, action and consume vary, so the tests tell triggers apart by id.
  ClipPacketTrigger t;
  t.cls = CatchClass::VendorInterrupt;
  t.id = id;
  t.direction = Direction::Negative;
  t.action = action;
  t.consume = consume;
  t.match = {0x01};
  t.mask = {0xFF};
  return t;
}

ClipStatus status(std::uint8_t state, std::uint32_t c1) {
  // Only state and counters[1] are set. The tests below show that a nonzero value in either makes
  // a report count as the box holding content.
  ClipStatus s;
  s.state = state;
  s.counters[1] = c1;
  return s;
}

TEST(ClipHeld, RebindingAUsageTriggerReplacesIt) {
  // Usage triggers are keyed by usage and direction: the second bind replaces the first, and
  // unbinding with Positive rather than Both leaves it bound.
  DesiredState d;
  d.clip_bind({Usage::button(1), Direction::Both, 0, false});
  d.clip_bind({Usage::button(1), Direction::Both, 1, false});
  ASSERT_EQ(d.clip_triggers().size(), 1u);
  EXPECT_EQ(d.clip_triggers().begin()->second.action, 1);
  d.clip_unbind(Usage::button(1), Direction::Positive);  // another edge: no change
  EXPECT_EQ(d.clip_triggers().size(), 1u);
  d.clip_unbind(Usage::button(1), Direction::Both);
  EXPECT_TRUE(d.clip_triggers().empty());
}

TEST(ClipHeld, PacketTriggersKeepTheirPlaceAndUnbindByKey) {
  DesiredState d;
  d.clip_packet_bind(packet(1, 0));
  d.clip_packet_bind(packet(2, 0));
  d.clip_packet_bind(packet(1, 4, true));  // same key: replaced in place
  ASSERT_EQ(d.clip_packet_triggers().size(), 2u);
  EXPECT_EQ(d.clip_packet_triggers()[0], packet(1, 4, true));
  // The key leaves out action, consume and selector: this trigger differs from the bound id-2 one
  // in all three and still removes it.
  ClipPacketTrigger other_content = packet(2, 5);
  other_content.consume = true;
  other_content.selector = 3;
  d.clip_packet_unbind(other_content);
  ASSERT_EQ(d.clip_packet_triggers().size(), 1u);
  EXPECT_EQ(d.clip_packet_triggers()[0].id, 1);
}

TEST(ClipHeld, DropConsumingReturnsThemInListOrder) {
  DesiredState d;
  d.clip_packet_bind(packet(1, 0, true));
  d.clip_packet_bind(packet(2, 0, false));
  d.clip_packet_bind(packet(3, 0, true));
  // The consuming triggers come back in the order they sat in the list, and the rest keep theirs.
  const auto dropped = d.clip_packet_drop_consuming();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].id, 1);
  EXPECT_EQ(dropped[1].id, 3);
  ASSERT_EQ(d.clip_packet_triggers().size(), 1u);
  EXPECT_EQ(d.clip_packet_triggers()[0].id, 2);
}

TEST(ClipHeld, ConfigFramesAreSettingsThenUsageTriggersThenPacketTriggers) {
  DesiredState d;
  d.clip_note_setting(ClipSetting::Ride, 0);
  d.clip_note_setting(ClipSetting::Loop, 1);
  d.clip_note_setting(ClipSetting::Autolock, 0);
  const ClipTrigger key_b{Usage::key(5), Direction::Negative, 1, false};
  const ClipTrigger key_a{Usage::key(4), Direction::Positive, 5, true};
  const ClipTrigger button{Usage::button(9), Direction::Both, 0, false};
  d.clip_bind(key_b);
  d.clip_bind(key_a);
  d.clip_bind(button);
  d.clip_packet_bind(packet(7, 2));
  // Only Loop, the one setting noted nonzero, yields a frame, and it comes first. Usage triggers
  // follow, sorted by usage (button, then key 4, then key 5) rather than by bind order. Packet
  // triggers come last.
  const std::vector<ClipConfigFrame> want = {
      {FrameType::ClipSetting, {1, 1}},
      {FrameType::ClipTriggerSet, clip_bind_payload(button)},
      {FrameType::ClipTriggerSet, clip_bind_payload(key_a)},
      {FrameType::ClipTriggerSet, clip_bind_payload(key_b)},
      {FrameType::ClipTriggerSet, clip_bind_packet_payload(packet(7, 2))},
  };
  EXPECT_EQ(d.clip_config_frames(), want);
  // Clearing the triggers keeps the settings frame.
  d.clip_clear_triggers();
  EXPECT_EQ(d.clip_config_frames(),
            (std::vector<ClipConfigFrame>{{FrameType::ClipSetting, {1, 1}}}));
}

TEST(ClipHeld, AppendAndClearMoveTheFlagsAndGeneration) {
  DesiredState d;
  d.clip_note_append();
  EXPECT_TRUE(d.clip_appended());
  EXPECT_TRUE(d.clip_held());
  EXPECT_EQ(d.clip_generation(), 1u);
  // A report with no content after an append marks the clip lost and drops held and appended,
  // without a new generation.
  d.clip_note_restart_report(status(0, 0));
  EXPECT_TRUE(d.clip_lost());
  EXPECT_FALSE(d.clip_held());
  EXPECT_FALSE(d.clip_appended());
  EXPECT_EQ(d.clip_generation(), 1u);
  // Clearing resets lost and advances the generation from 1 to 2.
  d.clip_note_clear();
  EXPECT_FALSE(d.clip_lost());
  EXPECT_EQ(d.clip_generation(), 2u);
  // Nothing held before: an empty report loses nothing.
  d.clip_note_restart_report(status(0, 0));
  EXPECT_FALSE(d.clip_lost());
  // Content on the box: held.
  d.clip_note_restart_report(status(0, 3));
  EXPECT_TRUE(d.clip_held());
}


// Emptiness (which lets the keepalive thread go quiet) follows what the host
// appended, not what the box last reported holding.
TEST(ClipHeld, TheRecordStaysNonEmptyWhileContentIsAppended) {
  DesiredState appended;
  appended.clip_note_append();
  appended.clip_note_held(false);  // a tick found the box without content
  EXPECT_TRUE(appended.clip_appended());
  EXPECT_FALSE(appended.is_empty());

  DesiredState reported;
  reported.clip_note_restart_report(status(1, 0));  // content the host never appended
  EXPECT_TRUE(reported.clip_held());
  EXPECT_FALSE(reported.clip_appended());
  EXPECT_TRUE(reported.is_empty());
}

TEST(ClipHeld, AdoptTakesTheBoxsConfiguration) {
  DesiredState d;
  d.clip_note_append();
  d.clip_bind({Usage::key(1), Direction::Both, 0, false});
  d.clip_packet_bind(packet(9, 0));
  ClipSettings s;
  s.autolock = {0, 4};
  s.loop = true;
  s.flag2 = true;
  s.ride = true;
  s.triggers = {{Usage::key(4), Direction::Positive, 1, false},
                {Usage::key(4), Direction::Positive, 2, true}};
  s.packet_triggers = {{packet(3, 1), -5}};
  // adopt takes the box's usage triggers, with the later of two on one key winning. It takes the
  // packet triggers without their box values (-5 here).
  d.clip_adopt(status(0, 0), s);
  ASSERT_EQ(d.clip_triggers().size(), 1u);
  EXPECT_EQ(d.clip_triggers().begin()->second.action, 2);  // the later one wins
  EXPECT_EQ(d.clip_packet_triggers(), (std::vector<ClipPacketTrigger>{packet(3, 1)}));
  // Autolock groups 0 and 4 become 0x11, bits 0 and 4.
  EXPECT_EQ(d.clip_settings(), (std::array<std::uint8_t, 4>{0x11, 1, 0, 1}));
  // The box reported no content, so nothing is appended or held. The earlier append still makes
  // the clip lost, and the generation moves from 1 to 2.
  EXPECT_FALSE(d.clip_appended());
  EXPECT_FALSE(d.clip_held());
  EXPECT_TRUE(d.clip_lost());  // held, and the box reports no content
  EXPECT_EQ(d.clip_generation(), 2u);

  // Adopting a report with content marks it both held and appended. It also empties the triggers,
  // since these settings carry none.
  d.clip_adopt(status(2, 0), ClipSettings{});
  EXPECT_TRUE(d.clip_held());
  EXPECT_TRUE(d.clip_appended());
  EXPECT_TRUE(d.clip_lost());  // stays set until the next append or clear
  EXPECT_TRUE(d.clip_triggers().empty());
  EXPECT_EQ(d.clip_generation(), 3u);
}

TEST(ClipHeld, ClearResetsTheWholeClipRecordButNotTheButtonCount) {
  DesiredState d;
  d.record_button_count(3);
  d.clip_note_append();
  d.clip_note_setting(ClipSetting::Retain, 1);
  d.clip_bind({Usage::key(1), Direction::Both, 0, false});
  d.clip_packet_bind(packet(9, 0));
  EXPECT_FALSE(d.is_empty());
  // clear resets the generation to 0 and drops config frames and held. It keeps the recorded
  // button count.
  d.clear();
  EXPECT_TRUE(d.is_empty());
  EXPECT_EQ(d.clip_generation(), 0u);
  EXPECT_TRUE(d.clip_config_frames().empty());
  EXPECT_FALSE(d.clip_held());
  EXPECT_EQ(d.effective_button_count(), 3);
}

}  // namespace
}  // namespace tavrin
