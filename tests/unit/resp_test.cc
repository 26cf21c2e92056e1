// Decoding query replies into typed records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/query_ids.h"
#include "protocol/resp.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// parse_resp yields nullopt when the payload decodes to no known reply.
std::optional<Resp> parse(const Bytes& payload) { return parse_resp(payload); }

template <class T>
T parse_as(const Bytes& payload) {
  auto resp = parse(payload);
  // resp_as gives nullptr when nothing was decoded or a different kind was.
  const T* value = resp_as<T>(resp);
  EXPECT_NE(value, nullptr);
  // A failed decode is reported by EXPECT_NE, and a default T is returned so that the test keeps
  // running and the field checks fail visibly instead of crashing.
  return value ? *value : T{};
}

template <class T>
std::size_t kind_index() {
  // A Resp built holding a default T reports the variant index of T, which the cases compare
  // against the index of what was parsed.
  return Resp(std::in_place_type<T>).index();
}

// A payload of `length` bytes starting with `head`, the rest counting up
// from 0x40 so that no filler byte is zero.
Bytes payload_of(Bytes head, std::size_t length) {
  // The head comes first, then filler 0x40 + position: head {0x05} with length 4 gives 05 41 42
  // 43.
  Bytes p = std::move(head);
  while (p.size() < length) p.push_back(static_cast<std::uint8_t>(0x40 + p.size()));
  // resize also cuts a head longer than `length`: the 11-byte device info head, asked for 10
  // bytes, loses its last byte.
  p.resize(length);
  return p;
}

// name labels the trace, head holds the bytes the filler must not replace, minimum is the shortest
// length that decodes, and kind is the expected variant index.
struct MinimumCase {
  const char* name;
  Bytes head;
  std::size_t minimum;
  std::size_t kind;
};

// The bearing, render and emit pace heads pin their mode bytes to valid values (1, 3 and 2), since
// filler such as 0x42 or 0x44 is an out-of-range mode that would make the decode fail.
std::vector<MinimumCase> minimum_cases() {
  return {
      {"version", {query_id::kVersion}, 11, kind_index<Version>()},
      {"health", {query_id::kHealth}, 2, kind_index<Health>()},
      {"device info", {query_id::kDeviceInfo, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 11,
       kind_index<DeviceInfo>()},
      {"caps", {query_id::kCaps}, 7, kind_index<Caps>()},
      {"rate", {query_id::kRate}, 6, kind_index<Rate>()},
      {"stats", {query_id::kStats}, 31, kind_index<Stats>()},
      {"imperfect", {query_id::kOption, option_id::kImperfect}, 5, kind_index<ImperfectStatus>()},
      {"movement riding", {query_id::kOption, option_id::kMovementRiding}, 4,
       kind_index<MovementRiding>()},
      {"emit pace", {query_id::kOption, option_id::kEmitPace, 2}, 12,
       kind_index<EmitPaceStatus>()},
      {"bearing", {query_id::kOption, option_id::kBearing, 0, 0, 1}, 5, kind_index<Bearing>()},
      {"render", {query_id::kOption, option_id::kRender, 3}, 5, kind_index<RenderStatus>()},
      {"spread", {query_id::kOption, option_id::kSpread}, 8, kind_index<SpreadStatus>()},
      {"firmware info", {query_id::kFirmwareInfo}, 17, kind_index<FirmwareInfo>()},
      {"catch state", {query_id::kCatchState}, 19, kind_index<CatchState>()},
  };
}

TEST(ParseResp, MinimumLengths) {
  for (const auto& c : minimum_cases()) {
    SCOPED_TRACE(c.name);
    const Bytes exact = payload_of(c.head, c.minimum);
    auto resp = parse(exact);
    ASSERT_TRUE(resp.has_value());
    EXPECT_EQ(resp->index(), c.kind);

    // One byte short of the minimum must decode to nothing.
    EXPECT_FALSE(parse(payload_of(c.head, c.minimum - 1)).has_value());
    // Appended bytes are ignored: a longer reply still decodes.
    auto longer = parse(payload_of(c.head, c.minimum + 9));
    ASSERT_TRUE(longer.has_value());
    EXPECT_EQ(longer->index(), c.kind);
  }
}

TEST(ParseResp, NothingForEmptyOrUnknownPayloads) {
  // Each case fails on its id rather than on length: unknown option ids and query ids without a
  // decoder are padded to 40 bytes.
  const Bytes cases[] = {
      {},
      {0x05},                              // one-byte statistics reply
      {0x09},                              // option reply without an option id
      {0x09, 0x03, 0, 0, 0, 0},            // the name option is never queried
      {0x09, 0x07, 0, 0, 0, 0, 0, 0, 0},   // option ids above 6
      {0x09, 0xFF, 0, 0, 0, 0, 0, 0, 0},
      payload_of({8}, 40),                 // query ids without a reply of their own here
      payload_of({13}, 40),
      payload_of({15}, 40),
      payload_of({17}, 40),
      payload_of({0xFF}, 40),
  };
  for (const auto& payload : cases) {
    SCOPED_TRACE(::testing::PrintToString(payload));
    EXPECT_FALSE(parse(payload).has_value());
  }
}

TEST(ParseResp, OutOfRangeModesGiveNothing) {
  struct Case {
    const char* name;
    Bytes payload;
    bool decodes;
  };
  // Bearing mode (byte 4) accepts 1 but rejects 2 and 255, render mode (byte 2) accepts 3 but
  // rejects 4, emit pace mode (byte 2) accepts 2 but rejects 3, and emit pace also needs all 12
  // bytes.
  const Case cases[] = {
      {"bearing mode 1", {0x09, 0x04, 0x10, 0x00, 0x01}, true},
      {"bearing mode 2", {0x09, 0x04, 0x10, 0x00, 0x02}, false},
      {"bearing mode 255", {0x09, 0x04, 0x10, 0x00, 0xFF}, false},
      {"render mode 3", {0x09, 0x05, 0x03, 0x00, 0x00}, true},
      {"render mode 4", {0x09, 0x05, 0x04, 0x00, 0x00}, false},
      {"emit pace mode 2", payload_of({0x09, 0x02, 0x02}, 12), true},
      {"emit pace mode 3", payload_of({0x09, 0x02, 0x03}, 12), false},
      {"emit pace of 11 bytes", payload_of({0x09, 0x02, 0x00}, 11), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.payload).has_value(), c.decodes);
  }
}

TEST(ParseResp, Version) {
  // The layout: byte 1 is proto, bytes 2-4 are the version bytes, bytes 5-10 are the MAC, and the
  // rest is the name.
  const Bytes payload = {0x00, 0x09, 0x01, 0x02, 0x03, 0x00, 0x1A, 0xFF,
                         0x0B, 0xC0, 0x09, 'b',  'o',  'x',  0xFF, '1'};
  const auto v = parse_as<Version>(payload);
  EXPECT_EQ(v.proto, 9);
  EXPECT_EQ(v.version_bytes, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(v.mac, (std::array<std::uint8_t, 6>{0x00, 0x1A, 0xFF, 0x0B, 0xC0, 0x09}));
  // The name is decoded as UTF-8; the invalid 0xFF becomes EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(v.name, "box\xEF\xBF\xBD" "1");  // the invalid byte becomes U+FFFD
  // mac_hex gives lowercase hex with no separators.
  EXPECT_EQ(v.mac_hex(), "001aff0bc009");
}

TEST(ParseResp, VersionWithoutName) {
  // Exactly 11 bytes leaves no name bytes, so the name is empty.
  const auto v = parse_as<Version>(payload_of({0x00, 0x08}, 11));
  EXPECT_EQ(v.proto, 8);
  EXPECT_TRUE(v.name.empty());
}

TEST(ParseResp, HealthFlags) {
  struct Case {
    Bytes payload;
    std::vector<int> set;
  };
  // The flags are a little-endian 16-bit word from bytes 1-2 with only bits 0-10 kept; a missing
  // high byte counts as zero and a fourth byte is ignored. Example: 05 04 gives 0x0405, which sets
  // bits 0, 2 and 10.
  const Case cases[] = {
      {{0x01, 0x05}, {0, 2}},
      {{0x01, 0x05, 0x04}, {0, 2, 10}},
      {{0x01, 0xFF}, {0, 1, 2, 3, 4, 5, 6, 7}},  // only the low byte: 8-10 clear
      {{0x01, 0xFF, 0xFF}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{0x01, 0x00, 0xF8}, {}},  // bits 11-15 are ignored
      {{0x01, 0x00, 0x01, 0xFF}, {8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.payload));
    Health want;
    // Starts with every flag clear and sets only the listed bits.
    for (int i : c.set) want.flags[static_cast<std::size_t>(i)] = true;
    EXPECT_EQ(parse_as<Health>(c.payload), want);
  }
}

TEST(ParseResp, DeviceInfo) {
  // Bytes 1-8 are the ids, byte 9 holds flags 0x02 (flag1 only), byte 10 kind 2 means mouse, and
  // the rest is the name.
  const Bytes payload = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x02, 'M', 'o', 'u', 's', 'e'};
  const auto d = parse_as<DeviceInfo>(payload);
  EXPECT_EQ(d.ids, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(d.flag0);
  EXPECT_TRUE(d.flag1);
  EXPECT_EQ(d.kind, DeviceInfo::kMouse);
  EXPECT_EQ(d.name, "Mouse");
}

TEST(ParseResp, DeviceInfoKindAndFlags) {
  struct Case {
    std::uint8_t flags;
    std::uint8_t kind_byte;
    bool flag0, flag1;
    std::uint8_t kind;
  };
  // Kind byte 1 means keyboard, 2 means mouse, and every other value is unknown but still decodes;
  // flag bits above bit 1 are ignored, so 0xFC sets neither flag.
  const Case cases[] = {
      {0x01, 1, true, false, DeviceInfo::kKeyboard},
      {0x03, 2, true, true, DeviceInfo::kMouse},
      {0xFC, 0, false, false, DeviceInfo::kUnknown},
      {0x00, 3, false, false, DeviceInfo::kUnknown},
      {0x00, 255, false, false, DeviceInfo::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind_byte));
    const auto d = parse_as<DeviceInfo>({0x02, 0, 0, 0, 0, 0, 0, 0, 0, c.flags, c.kind_byte});
    EXPECT_EQ(d.flag0, c.flag0);
    EXPECT_EQ(d.flag1, c.flag1);
    EXPECT_EQ(d.kind, c.kind);
  }
}

TEST(ParseResp, Caps) {
  Caps want;
  want.buttons = 5;
  want.mouse_bit0 = true;
  want.mouse_bit2 = true;
  want.mouse_bit4 = true;
  want.interfaces = 2;
  want.keyboard_value = 0x77;
  want.keyboard_bit1 = true;
  want.keyboard_bit3 = true;
  want.extra_bit1 = true;
  // Byte 1 is the button count, 0x15 sets mouse bits 0, 2 and 4, byte 3 gives 2 interfaces, byte 4
  // the keyboard value, 0x0A sets keyboard bits 1 and 3, and 0x02 sets extra bit 1.
  EXPECT_EQ(parse_as<Caps>({0x03, 5, 0x15, 2, 0x77, 0x0A, 0x02}), want);
}

TEST(ParseResp, CapsBitFourComesBeforeBitThree) {
  // Each mouse bit maps to its own field, whatever order the fields are declared in.
  const auto only4 = parse_as<Caps>({0x03, 0, 0x10, 0, 0, 0, 0});
  EXPECT_TRUE(only4.mouse_bit4);
  EXPECT_FALSE(only4.mouse_bit3);
  const auto only3 = parse_as<Caps>({0x03, 0, 0x08, 0, 0, 0, 0});
  EXPECT_FALSE(only3.mouse_bit4);
  EXPECT_TRUE(only3.mouse_bit3);
  // Field order of the record, which the C record copies one byte per field.
  static_assert(offsetof(Caps, mouse_bit4) < offsetof(Caps, mouse_bit3));
}

TEST(ParseResp, Rate) {
  // E8 03 is little-endian 1000, 34 12 gives 0x1234, and flag byte 0x02 sets only the second flag.
  const auto r = parse_as<Rate>({0x04, 0xE8, 0x03, 0x34, 0x12, 0x02});
  EXPECT_EQ(r, (Rate{1000, 0x1234, false, true}));
}

TEST(ParseResp, StatsFieldsAreLittleEndian) {
  const Bytes payload = {0x05,
                         0x01, 0x02, 0x03, 0x04,  // 1-4
                         0x11, 0x12, 0x13, 0x14,  // 5-8
                         0x21, 0x22,              // 9-10
                         0x31, 0x32, 0x33, 0x34,  // 11-14
                         0x41, 0x42,              // 15-16
                         0x51, 0x52, 0x53, 0x54,  // 17-20
                         0x61, 0x62, 0x63, 0x64,  // 21-24
                         0x71, 0x72, 0x73, 0x74,  // 25-28
                         0x39, 0x30};             // 29-30: session
  // One id byte plus 30 bytes of fields.
  ASSERT_EQ(payload.size(), 31u);
  // Every field is little-endian: 01 02 03 04 gives 0x04030201, and the session bytes 39 30 give
  // 0x3039.
  const Stats want{0x04030201, 0x14131211, 0x2221,     0x34333231, 0x4241,
                   0x54535251, 0x64636261, 0x74737271, 0x3039};
  EXPECT_EQ(parse_as<Stats>(payload), want);

  Bytes longer = payload;
  longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(longer.size(), 40u);
  // Nine trailing 0xFF bytes change nothing.
  EXPECT_EQ(parse_as<Stats>(longer), want);
}

TEST(ParseResp, Imperfect) {
  // The three flags come from bytes 2, 3 and 4; byte 3 counts here through its top bit 0x80.
  EXPECT_EQ(parse_as<ImperfectStatus>({0x09, 0x00, 0x01, 0x00, 0x07}),
            (ImperfectStatus{true, false, true}));
  EXPECT_EQ(parse_as<ImperfectStatus>({0x09, 0x00, 0x00, 0x80, 0x00}),
            (ImperfectStatus{false, true, false}));
}

TEST(ParseResp, MovementRiding) {
  // A 16-bit little-endian millisecond count where zero means no duration; FF FF gives the
  // largest, 65535 ms.
  EXPECT_EQ(parse_as<MovementRiding>({0x09, 0x01, 0x00, 0x00}).duration, std::nullopt);
  EXPECT_EQ(parse_as<MovementRiding>({0x09, 0x01, 0xE8, 0x03}).duration, milliseconds(1000));
  EXPECT_EQ(parse_as<MovementRiding>({0x09, 0x01, 0xFF, 0xFF}).duration, milliseconds(65535));
}

TEST(ParseResp, EmitPace) {
  // Mode 2, then 0x1234, 0x5678, an optional field of zero that reads as absent, 0x9ABC, and a
  // last byte 0x05 that reads as true.
  const Bytes with_mode_2 = {0x09, 0x02, 0x02, 0x34, 0x12, 0x78, 0x56,
                             0x00, 0x00, 0xBC, 0x9A, 0x05};
  EmitPaceStatus want{2, 0x1234, 0x5678, std::nullopt, 0x9ABC, true};
  EXPECT_EQ(parse_as<EmitPaceStatus>(with_mode_2), want);

  // Bytes 3-4 count only in mode 2; a non-zero optional value is present.
  const Bytes with_mode_1 = {0x09, 0x02, 0x01, 0x34, 0x12, 0x78, 0x56,
                             0x0A, 0x00, 0xBC, 0x9A, 0x00};
  // In mode 1 the 0x1234 is read as 0, and the optional 0A 00 is present as 10.
  want = {1, 0, 0x5678, std::uint16_t{10}, 0x9ABC, false};
  EXPECT_EQ(parse_as<EmitPaceStatus>(with_mode_1), want);
}

TEST(ParseResp, Bearing) {
  // Bytes 2-3 are a little-endian duration with zero meaning none; 10 01 gives 0x110, 272 ms. Byte
  // 4 is the mode.
  EXPECT_EQ(parse_as<Bearing>({0x09, 0x04, 0x00, 0x00, 0x01}), (Bearing{std::nullopt, 1}));
  EXPECT_EQ(parse_as<Bearing>({0x09, 0x04, 0x10, 0x01, 0x00}), (Bearing{milliseconds(0x110), 0}));
}

TEST(ParseResp, Render) {
  // Byte 2 is the mode and bytes 3-4 supply the two flags: 00 09 gives false, true and 01 00 gives
  // true, false.
  EXPECT_EQ(parse_as<RenderStatus>({0x09, 0x05, 0x02, 0x00, 0x09}),
            (RenderStatus{2, false, true}));
  EXPECT_EQ(parse_as<RenderStatus>({0x09, 0x05, 0x00, 0x01, 0x00}),
            (RenderStatus{0, true, false}));
}

TEST(ParseResp, Spread) {
  // A 16-bit and then a 32-bit little-endian value.
  EXPECT_EQ(parse_as<SpreadStatus>({0x09, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12}),
            (SpreadStatus{0x1234, 0x12345678}));
}

TEST(ParseResp, FirmwareInfoWithBothChips) {
  // Chip 0 value in bytes 1-4 and state in byte 5; byte 6 says chip 1 is present, with its value
  // in bytes 7-10 and state in byte 11; bytes 12-15 are the further value and byte 16 holds the
  // two flags.
  const Bytes payload = {0x0B, 0x01, 0x02, 0x03, 0x04, 0x01, 0x01, 0x11, 0x12,
                         0x13, 0x14, 0x09, 0x21, 0x22, 0x23, 0x24, 0x02};
  const auto f = parse_as<FirmwareInfo>(payload);
  EXPECT_EQ(f.chip0, (ChipFirmware{0x04030201, 1}));
  ASSERT_TRUE(f.chip1.has_value());
  EXPECT_EQ(f.chip1->value, 0x14131211u);
  EXPECT_EQ(f.chip1->state, 9);  // kept as sent
  // clipped_state turns the sent state 9 into 5, while `state` keeps the 9.
  EXPECT_EQ(f.chip1->clipped_state(), 5);
  EXPECT_EQ(f.further_value, 0x24232221u);
  EXPECT_FALSE(f.first_flag);
  EXPECT_TRUE(f.second_flag);
  EXPECT_TRUE(f.any_on_probation());
}

TEST(ParseResp, FirmwareInfoWithoutSecondChip) {
  // Chip 1 bytes are not read when the presence byte is 0.
  const Bytes payload = {0x0B, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF,
                         0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
  // With the presence byte 0, the FF FF FF FF and state bytes after it never reach a chip 1
  // record.
  const auto f = parse_as<FirmwareInfo>(payload);
  EXPECT_EQ(f.chip0, (ChipFirmware{1, 2}));
  EXPECT_FALSE(f.chip1.has_value());
  // Flag byte 0x01 sets only the first flag.
  EXPECT_TRUE(f.first_flag);
  EXPECT_FALSE(f.second_flag);
  EXPECT_FALSE(f.any_on_probation());
}

TEST(ExpectResp, AcceptsOnlyTheAskedKind) {
  auto health = expect_resp<Health>(Bytes{0x01, 0x05});
  ASSERT_TRUE(health.ok());
  EXPECT_TRUE(health->flags[2]);

  // A valid reply of a different kind and a reply too short to decode both give NoValidReply.
  auto wrong_kind = expect_resp<Stats>(Bytes{0x01, 0x05});
  ASSERT_FALSE(wrong_kind.ok());
  EXPECT_EQ(wrong_kind.error().kind(), ErrorKind::NoValidReply);

  auto too_short = expect_resp<Stats>(Bytes{0x05});
  ASSERT_FALSE(too_short.ok());
  EXPECT_EQ(too_short.error().kind(), ErrorKind::NoValidReply);
}

TEST(RespAs, NullForNothingOrAnotherKind) {
  // No reply at all gives nullptr, just as a reply of another kind does.
  EXPECT_EQ(resp_as<Health>(std::nullopt), nullptr);
  const auto caps = parse(payload_of({0x03}, 7));
  EXPECT_EQ(resp_as<Health>(caps), nullptr);
  EXPECT_NE(resp_as<Caps>(caps), nullptr);
}

}  // namespace
}  // namespace tavrin
