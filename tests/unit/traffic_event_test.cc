// Traffic events in their C record: the conversion's cap at 180 bytes and
// the per-class accessors.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "capi/convert_catch.h"
#include "tavrin.h"

namespace tavrin {
namespace {

// Builds a TrafficEvent whose captured bytes count up from 1 (wrapping through the uint8 cast),
// wraps it in a CatchEvent and converts it to the C record, keeping only the traffic member. Flags
// and wire_len pass through as given, so each test picks the flag bits and lengths apart from how
// many bytes are captured.
TavrinTrafficEvent traffic(CatchClass cls, std::uint8_t flags, std::size_t captured,
                           std::uint16_t wire_len) {
  Bytes data(captured);
  // Byte i holds i + 1, so a test reading data[k] can tell which source byte landed there.
  for (std::size_t i = 0; i < captured; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const CatchEvent e{0, 0, TrafficEvent{cls, 1, Direction::IN, flags, wire_len, data}};
  return capi::catch_event_to_c(e).u.traffic;
}

// A 300-byte capture keeps only its first 180 bytes in the record and reports truncation; an
// 8-byte capture fits whole and does not.
TEST(TrafficEventRecord, LongPacketsAreCutAt180) {
  const TavrinTrafficEvent e = traffic(CatchClass::HidIn, 0, 300, 300);
  EXPECT_EQ(e.captured_len, 180);
  // The last kept byte is source index 179, which holds 180, so the first 180 bytes were copied in
  // order.
  EXPECT_EQ(e.data[179], 180);
  EXPECT_TRUE(tavrin_traffic_event_truncated(&e));
  const TavrinTrafficEvent whole = traffic(CatchClass::HidIn, 0, 8, 8);
  EXPECT_FALSE(tavrin_traffic_event_truncated(&whole));
  // Bytes past captured_len read as zero, not as leftover data.
  EXPECT_EQ(whole.data[8], 0);
}

TEST(TrafficEventRecord, SetupPacketIsSkippedForTransfers) {
  // A Control event's first 8 captured bytes are its setup packet, so 20 captured bytes leave 12
  // of data, and its control status comes from the flags (0x02 reads as 2).
  const TavrinTrafficEvent control = traffic(CatchClass::Control, 0x02, 20, 20);
  EXPECT_EQ(tavrin_traffic_event_setup(&control), control.data);
  std::size_t n = 0;
  EXPECT_EQ(tavrin_traffic_event_data(&control, &n), control.data + 8);
  EXPECT_EQ(n, 12u);
  std::uint8_t status = 0xFF;
  EXPECT_TRUE(tavrin_traffic_event_control_status(&control, &status));
  EXPECT_EQ(status, 2);
  // Each status accessor answers only for its own class: transfer status is refused for Control.
  EXPECT_FALSE(tavrin_traffic_event_transfer_status(&control, &status));

  // For ClipTransfer the data pointer sits at the start of the record yet reports zero bytes, even
  // with 5 captured.
  const TavrinTrafficEvent clip = traffic(CatchClass::ClipTransfer, 7, 5, 5);
  EXPECT_EQ(tavrin_traffic_event_setup(&clip), nullptr);
  EXPECT_EQ(tavrin_traffic_event_data(&clip, &n), clip.data);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(tavrin_traffic_event_transfer_status(&clip, &status));
  EXPECT_EQ(status, 7);

  const TavrinTrafficEvent hid = traffic(CatchClass::HidIn, 0, 20, 20);
  EXPECT_EQ(tavrin_traffic_event_setup(&hid), nullptr);
  EXPECT_EQ(tavrin_traffic_event_data(&hid, &n), hid.data);
  EXPECT_EQ(n, 20u);
  // A null record yields null and still sets the out-length to zero.
  EXPECT_EQ(tavrin_traffic_event_data(nullptr, &n), nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(TrafficEventRecord, FlagsAreReadPerClass) {
  // The first output byte is the flag value; where a captured byte lands depends on it: with flag
  // 5 the byte 0x01 goes to out[2], with flag 3 to out[1], and an uncaptured byte reads as zero.
  // Flag 12 is refused.
  const TavrinTrafficEvent bus5 = traffic(CatchClass::Bus, 5, 1, 1);  // data[0] = 0x01
  std::array<std::uint8_t, 4> out{};
  ASSERT_TRUE(tavrin_traffic_event_bus_event(&bus5, out.data()));
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{5, 0, 1, 0}));  // second byte not captured
  const TavrinTrafficEvent bus3 = traffic(CatchClass::Bus, 3, 2, 2);
  ASSERT_TRUE(tavrin_traffic_event_bus_event(&bus3, out.data()));
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{3, 1, 0, 0}));
  const TavrinTrafficEvent bus12 = traffic(CatchClass::Bus, 12, 1, 1);
  EXPECT_FALSE(tavrin_traffic_event_bus_event(&bus12, out.data()));
  // Bit 0x80 means a rule acted only for some classes: it is ignored on Bus but read on Emit and
  // VendorBulk.
  const TavrinTrafficEvent bus_flagged = traffic(CatchClass::Bus, 0x80, 0, 0);
  EXPECT_FALSE(tavrin_traffic_event_rule_acted(&bus_flagged));
  const TavrinTrafficEvent emit_flagged = traffic(CatchClass::Emit, 0x80, 0, 0);
  EXPECT_TRUE(tavrin_traffic_event_rule_acted(&emit_flagged));

  // On VendorBulk, 0x83 sets end-of-transfer, zero-length packet and rule-acted together; the same
  // low bits on VendorInterrupt report none of the bulk flags.
  const TavrinTrafficEvent bulk = traffic(CatchClass::VendorBulk, 0x83, 0, 0);
  EXPECT_TRUE(tavrin_traffic_event_bulk_end_of_transfer(&bulk));
  EXPECT_TRUE(tavrin_traffic_event_bulk_zlp(&bulk));
  EXPECT_TRUE(tavrin_traffic_event_rule_acted(&bulk));
  const TavrinTrafficEvent not_bulk = traffic(CatchClass::VendorInterrupt, 0x03, 0, 0);
  EXPECT_FALSE(tavrin_traffic_event_bulk_end_of_transfer(&not_bulk));
  EXPECT_FALSE(tavrin_traffic_event_bulk_zlp(&not_bulk));
  EXPECT_FALSE(tavrin_traffic_event_control_status(&not_bulk, nullptr));
}

// Converts a one-entry CatchState and checks that slots past count are filled with a fixed blanket
// pattern and that an unset duration becomes all ones.
TEST(CatchStateRecord, UnusedEntriesHoldTheBlanketBytes) {
  CatchState s;
  s.entries.push_back({CatchFilter::exact(CatchClass::HidIn, 2, Direction::Positive), 9});
  s.signed_value = -5;
  const TavrinCatchState r = capi::catch_state_to_c(s);
  EXPECT_EQ(r.count, 1);
  // HidIn is written as class number 4 in the C record.
  EXPECT_EQ(r.entries[0].filter.catch_class, 4);
  EXPECT_EQ(r.entries[0].value, 9);
  EXPECT_EQ(r.signed_value, -5);
  EXPECT_EQ(r.duration_ms, 0xFFFFFFFFu);
  const std::uint8_t blanket[6] = {0xFF, 0, 0xFF, 0xFF, 0, 0};
  // Slot 31 lies far past count 1, so its first 6 filter bytes must match the blanket pattern.
  EXPECT_EQ(std::memcmp(&r.entries[31].filter, blanket, 6), 0);
  EXPECT_EQ(r.entries[31].value, 0);
}

}  // namespace
}  // namespace tavrin
