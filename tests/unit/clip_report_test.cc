// The clip report (reply to query 10): its status and settings decoders,
// the exact-length rule, skipped trigger entries, and the trigger checks
// and payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/clip_trigger_payload.h"
#include "protocol/resp.h"
#include "types/clip_status.h"
#include "util/little_endian.h"

namespace tavrin {
namespace {

void put32(Bytes& out, std::uint32_t v) {
  // Writes v least significant byte first, matching the report's little-endian fields.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A report builder: the fixed head, then the sections as tests set them.
struct Report {
  // With these defaults the report decodes as is: state 1, distinct counters, an empty held list,
  // autolock 0x11, flags 0x0D and no triggers.
  std::uint8_t state = 1;
  std::vector<std::uint32_t> counters{0x11, 0x22, 0x33, 0x44};
  std::uint64_t value64 = 0x0102030405060708ULL;
  std::uint32_t value32 = 0xA0B0C0D0;
  // The first byte is the held count; each entry is a class byte plus a 16-bit id.
  Bytes held{0};  // counted list
  std::uint8_t autolock = 0x11;
  std::uint8_t flags = 0x0D;  // loop, flag2, ride
  std::vector<Bytes> triggers;
  std::vector<Bytes> packets;

  Bytes bytes() const {
    // Layout: id 10, state, four 32-bit counters, value64 low word then high word, value32, held
    // list, autolock, flags, then usage trigger count with 6-byte entries and packet trigger count
    // with entries. With empty lists that is 2 + 16 + 8 + 4 + 1 + 1 + 1 + 1 + 1 = 35 bytes, with
    // the held count at offset 30.
    Bytes out{10, state};
    for (std::uint32_t c : counters) put32(out, c);
    put32(out, static_cast<std::uint32_t>(value64));
    put32(out, static_cast<std::uint32_t>(value64 >> 32));
    put32(out, value32);
    out.insert(out.end(), held.begin(), held.end());
    out.push_back(autolock);
    out.push_back(flags);
    // The counts are cast to one byte, so the nine-entry cases below write 9, one more than the
    // decoders allow.
    out.push_back(static_cast<std::uint8_t>(triggers.size()));
    for (const Bytes& t : triggers) out.insert(out.end(), t.begin(), t.end());
    out.push_back(static_cast<std::uint8_t>(packets.size()));
    for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

Bytes packet_entry(std::uint8_t cls, std::uint8_t direction, std::uint8_t action, Bytes match,
                   Bytes mask, std::int16_t value = -2) {
  // Entry: class, id 2 little-endian, direction, action, flags 0x06, selector 1 and match length.
  // A 16-bit box value follows, then match and mask, both of the match length. The settings test
  // decodes 0x06 as consume and once_per_run.
  Bytes out{cls, 0x02, 0x00, direction, action, 0x06, 1, static_cast<std::uint8_t>(match.size())};
  append_le16(out, static_cast<std::uint16_t>(value));
  out.insert(out.end(), match.begin(), match.end());
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

TEST(ClipReport, StatusDecodesEveryField) {
  Report r;
  // Two held usages: class 0 id 1 (button 1) and class 2 id 0xE9 (media).
  r.held = {2, 0, 1, 0, 2, 0xE9, 0x00};
  const auto s = ClipStatus::from_payload(r.bytes());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->counters, (std::array<std::uint32_t, 4>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(s->value64, 0x0102030405060708ULL);
  EXPECT_EQ(s->value32, 0xA0B0C0D0u);
  EXPECT_EQ(s->held, (std::vector<Usage>{Usage::button(1), Usage::media(0xE9)}));
  // parse_resp dispatches id 10 to the same decoder.
  const auto resp = parse_resp(r.bytes());
  ASSERT_TRUE(resp_as<ClipStatus>(resp));
  EXPECT_EQ(*resp_as<ClipStatus>(resp), *s);
}

TEST(ClipReport, SettingsDecodeFlagsGroupsAndTriggers) {
  Report r;
  r.autolock = 0xF1;  // groups 0, 4; bits 5-7 ignored
  // The first usage trigger is class 1 (key), id 4, direction 1 (Positive) and action 5, and its
  // final 1 decodes as consume true.
  r.triggers = {{1, 4, 0, 1, 5, 1}, {0, 1, 0, 0, 0, 0}};
  r.packets = {packet_entry(4, 1, 2, {0x01, 0x02}, {0x0F, 0xFF})};
  const auto s = ClipSettings::from_payload(r.bytes());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->autolock, (std::vector<std::uint8_t>{0, 4}));
  EXPECT_EQ(s->autolock_mask(), 0x11);
  EXPECT_TRUE(s->loop);
  EXPECT_FALSE(s->retain);
  EXPECT_TRUE(s->flag2);
  EXPECT_TRUE(s->ride);
  ASSERT_EQ(s->triggers.size(), 2u);
  EXPECT_EQ(s->triggers[0], (ClipTrigger{Usage::key(4), Direction::Positive, 5, true}));
  ASSERT_EQ(s->packet_triggers.size(), 1u);
  const ClipPacketTriggerEntry& p = s->packet_triggers[0];
  EXPECT_EQ(p.box_value, -2);
  EXPECT_EQ(p.trigger.cls, CatchClass::HidIn);
  EXPECT_EQ(p.trigger.id, 2);
  EXPECT_EQ(p.trigger.direction, Direction::Positive);
  EXPECT_EQ(p.trigger.action, 2);
  EXPECT_TRUE(p.trigger.consume);
  EXPECT_TRUE(p.trigger.once_per_run);
  EXPECT_EQ(p.trigger.selector, 1);
  EXPECT_EQ(p.trigger.match, (Bytes{0x01, 0x02}));
  EXPECT_EQ(p.trigger.mask, (Bytes{0x0F, 0xFF}));
}

TEST(ClipReport, EntriesOutOfRangeAreSkippedNotFailed) {
  Report r;
  // Each usage trigger carries one out-of-range byte: action 6, class 3 or direction 3.
  r.triggers = {{0, 1, 0, 0, 6, 0}, {3, 1, 0, 0, 0, 0}, {0, 1, 0, 3, 0, 0}};
  r.packets = {packet_entry(10, 0, 0, {}, {}), packet_entry(4, 3, 0, {}, {}),
               packet_entry(9, 1, 6, {}, {}), packet_entry(5, 2, 0, {}, {})};
  const auto s = ClipSettings::from_payload(r.bytes());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->triggers.empty());
  // Of the packet entries only the class-5 one with direction 2 survives, decoded as HidOut; the
  // others are skipped without failing the decode.
  ASSERT_EQ(s->packet_triggers.size(), 1u);
  EXPECT_EQ(s->packet_triggers[0].trigger.cls, CatchClass::HidOut);
}

TEST(ClipReport, LayoutFailuresFailBothDecoders) {
  struct Case {
    std::string name;
    Bytes payload;
  };
  Report nine;
  nine.triggers.assign(9, Bytes{0, 1, 0, 0, 0, 0});
  Report nine_packets;
  nine_packets.packets.assign(9, packet_entry(4, 1, 0, {}, {}));
  Report long_match;
  long_match.packets = {packet_entry(4, 1, 0, Bytes(17, 0), Bytes(17, 0))};
  Bytes trailing = Report{}.bytes();
  trailing.push_back(0);
  Bytes short_packet = Report{}.bytes();
  // The packet count is the last byte, so setting it to 1 announces an entry the payload does not
  // hold.
  short_packet.back() = 1;  // one packet trigger announced, none there
  const Bytes minimal = Report{}.bytes();
  Bytes held_past_end = minimal;
  // Offset 30 is the held count, and 5 announces entries the remaining bytes cannot hold.
  held_past_end[30] = 5;
  const std::vector<Case> cases = {
      {"thirty bytes", Bytes(minimal.begin(), minimal.begin() + 30)},
      {"one trailing byte", trailing},
      {"nine usage triggers", nine.bytes()},
      {"nine packet triggers", nine_packets.bytes()},
      {"match of 17", long_match.bytes()},
      {"packet count with no entry", short_packet},
      {"held list past the end", held_past_end},
  };
  // Both decoders refuse each of these layout errors, so neither the status nor the settings can
  // be read from a malformed reply.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ClipStatus::from_payload(c.payload));
    EXPECT_FALSE(ClipSettings::from_payload(c.payload));
  }
  // The minimal report (no held usage, no trigger) is 35 bytes and decodes.
  EXPECT_EQ(minimal.size(), 35u);
  EXPECT_TRUE(ClipStatus::from_payload(minimal));
}

TEST(ClipReport, StatusNeedsAKnownStateAndValidHeldUsages) {
  Report bad_state;
  bad_state.state = 4;
  EXPECT_FALSE(ClipStatus::from_payload(bad_state.bytes()));
  // The settings decoder does not look at state, so the same bytes still decode as settings.
  EXPECT_TRUE(ClipSettings::from_payload(bad_state.bytes()));
  Report bad_class;
  // One held entry of class 3 is enough to fail the status decode.
  bad_class.held = {1, 3, 0, 0};
  EXPECT_FALSE(ClipStatus::from_payload(bad_class.bytes()));
}

TEST(ClipReport, SettingsIgnoreTheEchoedIdButStatusDoesNot) {
  Bytes other = Report{}.bytes();
  other[0] = 11;
  // The settings decoder accepts any id byte, while parse_resp does not yield a ClipStatus for id
  // 11.
  EXPECT_TRUE(ClipSettings::from_payload(other));
  EXPECT_FALSE(resp_as<ClipStatus>(parse_resp(other)));
}

// ---- trigger payloads ----

TEST(ClipTriggerPayload, UsageBindAndUnbind) {
  const ClipTrigger t{Usage::key(4), Direction::Positive, 5, true};
  // Bind writes class 1, id 4 little-endian, direction 1, action 5, then 0x03 for this consuming
  // trigger. Unbind keeps usage and direction and zeroes the last two bytes. Clear-all is FF FF FF
  // followed by zeros.
  EXPECT_EQ(clip_bind_payload(t), (Bytes{0x01, 0x04, 0x00, 0x01, 0x05, 0x03}));
  EXPECT_EQ(clip_unbind_payload(Usage::key(4), Direction::Positive),
            (Bytes{0x01, 0x04, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(clip_clear_triggers_payload(), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
}

TEST(ClipTriggerPayload, PacketBindAndUnbind) {
  ClipPacketTrigger t;
  t.cls = CatchClass::HidIn;
  t.id = 2;
  t.direction = Direction::Positive;
  t.action = 3;
  t.match = {0x01};
  t.mask = {0x01};
  // Bind layout: class (HidIn 4), id 2, direction, action 3, flags 0x01, selector 0, match length,
  // then match and mask. There is no box value, unlike the report entry.
  EXPECT_EQ(clip_bind_packet_payload(t),
            (Bytes{0x04, 0x02, 0x00, 0x01, 0x03, 0x01, 0x00, 0x01, 0x01, 0x01}));
  t.consume = true;
  t.once_per_run = true;
  t.selector = 0;
  // consume and once_per_run raise the flags byte from 0x01 to 0x07.
  EXPECT_EQ(clip_bind_packet_payload(t)[5], 0x07);
  t.selector = 4;
  // Unbind keeps class, id, direction, match and mask but zeroes action, flags and selector. These
  // are the fields the desired-state tests leave out of a trigger's key.
  EXPECT_EQ(clip_unbind_packet_payload(t),
            (Bytes{0x04, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01}));
}

// ---- packet trigger checks ----

ClipPacketTrigger packet(CatchClass cls, Direction d, Bytes match, Bytes mask) {
  // Fixed id 2, with no consume, once_per_run or selector, so each case changes only what it
  // tests.
  ClipPacketTrigger t;
  t.cls = cls;
  t.id = 2;
  t.direction = d;
  t.match = std::move(match);
  t.mask = std::move(mask);
  return t;
}

struct CheckCase {
  std::string name;
  ClipPacketTrigger trigger;
  std::string message;  // empty: accepted
  // True when the narrower check_packet_trigger_key also refuses the trigger.
  bool key_only_fails = true;
};

class PacketTriggerCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PacketTriggerCheck, RefusesWithItsMessage) {
  const CheckCase& c = GetParam();
  const Status full = check_packet_trigger(c.trigger);
  const Status key = check_packet_trigger_key(c.trigger);
  // For accepted cases only the full check is asserted.
  if (c.message.empty()) {
    EXPECT_TRUE(full) << full.error().message();
    return;
  }
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), c.message);
  // In these rows the key check refuses the class, direction, length and mask cases, but none of
  // the consume, once_per_run or selector ones.
  EXPECT_EQ(!key, c.key_only_fails);
}

ClipPacketTrigger once(ClipPacketTrigger t, std::uint8_t selector, std::uint16_t id = 2) {
  // Sets once_per_run, a selector length and the id. The once-on-every-id row passes id 0xFFFF,
  // which is refused as not concrete.
  t.once_per_run = true;
  t.selector = selector;
  t.id = id;
  return t;
}

ClipPacketTrigger consuming(ClipPacketTrigger t) {
  t.consume = true;
  return t;
}

ClipPacketTrigger with_selector(ClipPacketTrigger t, std::uint8_t selector) {
  // A selector without once_per_run is refused by the full check alone.
  t.selector = selector;
  return t;
}

// Most messages begin with this prefix; the Against one does not.
const std::string kPrefix = "a clip packet trigger ";

// HidOut accepts Both but not Positive, and Emit refuses Negative. Match 3 under mask 1 has bit 1
// outside the mask, while 1 under mask 3 is inside. Selector 2 over a 2-byte match leaves nothing
// past it. A zero mask past selector 1 is refused, while mask 1 there is accepted.
INSTANTIATE_TEST_SUITE_P(
    Steps, PacketTriggerCheck,
    ::testing::Values(
        CheckCase{"bus", packet(CatchClass::Bus, Direction::Both, {}, {}),
                  kPrefix + "names a surface packets cross: HidIn, HidOut, VendorInterrupt, "
                            "VendorBulk, Control or Emit"},
        CheckCase{"against", packet(CatchClass::HidIn, Direction::Against, {}, {}),
                  "Against is measured against the bearing at emit time, which a clip packet "
                  "trigger is addressed before; use Both, Positive or Negative"},
        CheckCase{"lengths differ", packet(CatchClass::HidIn, Direction::Both, {1}, {}),
                  kPrefix + "takes a match and a mask of one length"},
        CheckCase{"seventeen", packet(CatchClass::HidIn, Direction::Both, Bytes(17, 0),
                                      Bytes(17, 0)),
                  kPrefix + "compares at most 16 match bytes"},
        CheckCase{"hidout positive", packet(CatchClass::HidOut, Direction::Positive, {}, {}),
                  kPrefix + "names a direction its class never carries: HidIn and Emit flow "
                            "IN, HidOut flows OUT"},
        CheckCase{"hidout both", packet(CatchClass::HidOut, Direction::Both, {}, {}), ""},
        CheckCase{"emit negative", packet(CatchClass::Emit, Direction::Negative, {}, {}),
                  kPrefix + "names a direction its class never carries: HidIn and Emit flow "
                            "IN, HidOut flows OUT"},
        CheckCase{"match outside mask", packet(CatchClass::HidIn, Direction::Both, {3}, {1}),
                  kPrefix + "has a match bit outside its mask, which no packet can equal: a "
                            "packet byte is masked before it is compared"},
        CheckCase{"match inside mask", packet(CatchClass::HidIn, Direction::Both, {1}, {3}), ""},
        CheckCase{"consume on control",
                  consuming(packet(CatchClass::Control, Direction::Both, {}, {})),
                  kPrefix + "takes consume on a report or vendor class; a Control transfer "
                            "always runs to completion",
                  false},
        CheckCase{"once on every id",
                  once(packet(CatchClass::HidIn, Direction::Positive, {1, 1}, {1, 1}), 1, 0xFFFF),
                  kPrefix + "needs one stream for once_per_run to have a run over: a report "
                            "class, a concrete id, and IN or OUT",
                  false},
        CheckCase{"once on both",
                  once(packet(CatchClass::VendorBulk, Direction::Both, {1, 1}, {1, 1}), 1),
                  kPrefix + "needs one stream for once_per_run to have a run over: a report "
                            "class, a concrete id, and IN or OUT",
                  false},
        CheckCase{"selector covers match",
                  once(packet(CatchClass::HidIn, Direction::Positive, {1, 1}, {1, 1}), 2),
                  kPrefix + "needs match bytes past its selector: they are the condition the "
                            "run is over",
                  false},
        CheckCase{"nothing masked past selector",
                  once(packet(CatchClass::HidIn, Direction::Positive, {0, 0}, {0x0F, 0}), 1),
                  kPrefix + "needs a masked bit past its selector: a condition every packet of "
                            "the stream meets is a run that never ends",
                  false},
        CheckCase{"once accepted",
                  once(packet(CatchClass::HidIn, Direction::Positive, {0, 0}, {0x0F, 1}), 1), ""},
        CheckCase{"selector without once",
                  with_selector(packet(CatchClass::HidIn, Direction::Both, {}, {}), 1),
                  kPrefix + "has a selector length only with once_per_run", false}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so spaces in the case
      // names become underscores.
      std::string n = info.param.name;
      for (char& ch : n) {
        if (ch == ' ') ch = '_';
      }
      return n;
    });

}  // namespace
}  // namespace tavrin
