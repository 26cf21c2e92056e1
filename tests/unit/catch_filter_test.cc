// Catch filters: the subscription checks in their pass order, the collapse
// of duplicates, and the C records the constructors build and conversion
// accepts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "capi/convert_catch.h"
#include "support/last_error.h"
#include "tavrin.h"
#include "types/catch_filter.h"

namespace tavrin {
namespace {

using Bytes6 = std::array<std::uint8_t, 6>;

Bytes6 bytes_of(const TavrinCatchFilter& f) {
  Bytes6 out;
  std::memcpy(out.data(), &f, 6);
  return out;
}

CatchFilter key_filter(std::uint16_t id, Direction d = Direction::Both) {
  return CatchFilter::exact(CatchClass::Key, id, d);
}

CatchFilter traffic(CatchClass c, std::uint16_t id, Direction d, std::optional<std::uint8_t> cap) {
  return CatchFilter::with_capture(CatchFilter::exact(c, id, d), cap);
}

struct CheckCase {
  const char* name;
  std::vector<CatchFilter> filters;
  std::optional<ErrorKind> kind;
  const char* message;
};

TEST(CatchFilterChecks, PassesRunInOrderOverTheWholeList) {
  const CatchFilter axis_capture = CatchFilter::with_capture(CatchFilter::of_class(CatchClass::Axis), 8);
  const std::vector<CheckCase> cases = {
      {"empty", {}, ErrorKind::EmptySubscription, nullptr},
      {"direction before capture",
       {axis_capture, key_filter(4, Direction::With)},
       ErrorKind::DirectionBeforeBearing,
       "With is measured against the bearing at emit time, which a catch subscription is "
       "addressed before; use Both, Positive or Negative"},
      {"capture on decoded", {axis_capture}, ErrorKind::CaptureOnDecoded,
       "Axis arrives decoded with no packet, so a capture on it does nothing"},
      {"blanket sentinel", {key_filter(0xFFFF)}, ErrorKind::BlanketSentinel,
       "id 0xFFFF is the wire's blanket sentinel; an exact Key subscription to it would "
       "address the whole class"},
      {"no class with a capture", {CatchFilter::with_capture(CatchFilter::everything(), 100)},
       std::nullopt, nullptr},
      {"traffic capture", {traffic(CatchClass::HidIn, 2, Direction::Both, 16)}, std::nullopt,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status s = check_subscription(c.filters);
    if (!c.kind) {
      EXPECT_TRUE(s.ok());
      continue;
    }
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind(), *c.kind);
    if (c.message) {
      EXPECT_EQ(s.error().message(), c.message);
    }
  }
}

TEST(CatchFilterCollapse, DuplicatesKeepTheWidestCapture) {
  const std::vector<CatchFilter> list = {traffic(CatchClass::HidIn, 2, Direction::Both, 16),
                                         traffic(CatchClass::HidIn, 2, Direction::Both, 32),
                                         traffic(CatchClass::HidIn, 2, Direction::Positive, {})};
  const FilterSet set = collapse(list);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set.begin()->second.capture, Capture{32});
  EXPECT_EQ(set.begin()->first.direction, Direction::Both);
  EXPECT_FALSE(std::next(set.begin())->second.capture);

  const std::vector<CatchFilter> unlimited = {traffic(CatchClass::HidIn, 2, Direction::Both, 16),
                                              traffic(CatchClass::HidIn, 2, Direction::Both, {})};
  const FilterSet one = collapse(unlimited);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one.begin()->second.capture);
}

TEST(CatchFilterCapture, NoLimitIsTheWidest) {
  EXPECT_FALSE(Capture::widest(std::nullopt, Capture{40}));
  EXPECT_EQ(Capture::widest(Capture{16}, Capture{40}), Capture{40});
  EXPECT_FALSE(CatchFilter::with_capture(CatchFilter::everything(), 0).capture);
}

TEST(CatchFilterKey, OrdersAbsentFirstThenByValue) {
  const FilterKey every{};
  const FilterKey button_all{CatchClass::Button, std::nullopt, Direction::Both};
  const FilterKey button_0{CatchClass::Button, 0, Direction::Both};
  const FilterKey button_0_pos{CatchClass::Button, 0, Direction::Positive};
  const FilterKey key_all{CatchClass::Key, std::nullopt, Direction::Both};
  EXPECT_LT(every, button_all);
  EXPECT_LT(button_all, button_0);
  EXPECT_LT(button_0, button_0_pos);
  EXPECT_LT(button_0_pos, key_all);
}

TEST(CatchFilterRecords, ConstructorsBuildTheDocumentedBytes) {
  EXPECT_EQ(bytes_of(tavrin_catch_filter_everything()), (Bytes6{0xFF, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_catch_filter_watch_axes()), (Bytes6{3, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_catch_filter_watch(tavrin_usage_media(0xE9))),
            (Bytes6{2, 0, 0xE9, 0, 0, 0}));
  TavrinUsage class3{3, 0, 7};
  EXPECT_EQ(bytes_of(tavrin_catch_filter_watch(class3)), (Bytes6{0xFF, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_catch_filter_watch_axis(4)), (Bytes6{0xFF, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_catch_filter_watch_axis(1)), (Bytes6{3, 0, 1, 0, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_catch_filter_traffic(8, 0x0102)), (Bytes6{8, 0, 2, 1, 0, 0}));

  TavrinCatchFilter all[4];
  tavrin_catch_filter_all_input(all);
  for (std::uint8_t c = 0; c < 4; ++c) {
    EXPECT_EQ(bytes_of(all[c]), (Bytes6{c, 0, 0xFF, 0xFF, 0, 0}));
  }
  tavrin_catch_filter_all_input(nullptr);  // writes nothing, does not crash

  const TavrinCatchFilter base = tavrin_catch_filter_traffic(4, 9);
  TavrinCatchFilter dirty = base;
  dirty.reserved = 0x55;
  for (const TavrinCatchFilter f : {base, dirty}) {
    EXPECT_EQ(bytes_of(tavrin_catch_filter_on_press(f)), bytes_of(tavrin_catch_filter_inbound(f)));
    EXPECT_EQ(bytes_of(tavrin_catch_filter_on_release(f)),
              bytes_of(tavrin_catch_filter_outbound(f)));
    EXPECT_EQ(tavrin_catch_filter_on_release(f).direction, 2);
    EXPECT_EQ(tavrin_catch_filter_with_capture(f, 64).reserved, 0);
  }
  EXPECT_TRUE(tavrin_catch_filter_same_address(base, tavrin_catch_filter_with_capture(base, 64)));
  const TavrinCatchFilter key4 = tavrin_catch_filter_watch(tavrin_usage_key(4));
  EXPECT_FALSE(tavrin_catch_filter_same_address(key4, tavrin_catch_filter_on_press(key4)));

  EXPECT_TRUE(tavrin_catch_class_is_input(3));
  EXPECT_FALSE(tavrin_catch_class_is_input(4));
  EXPECT_TRUE(tavrin_catch_class_is_traffic(11));
  EXPECT_FALSE(tavrin_catch_class_is_traffic(12));
}

TEST(CatchFilterRecords, ConversionRefusesWhatNoFilterHolds) {
  const auto convert = [](std::uint8_t cls, std::uint16_t id, std::uint8_t dir, std::uint8_t cap) {
    TavrinCatchFilter r{};
    r.catch_class = cls;
    r.id = id;
    r.direction = dir;
    r.capture = cap;
    return capi::catch_filter_from_c(r);
  };
  EXPECT_FALSE(convert(12, 0xFFFF, 0, 0));
  EXPECT_FALSE(convert(255, 5, 0, 0));
  EXPECT_FALSE(convert(4, 1, 5, 0));
  const auto every = convert(255, 0xFFFF, 2, 0);
  ASSERT_TRUE(every);
  EXPECT_FALSE(every->cls);
  EXPECT_FALSE(every->id);
  EXPECT_EQ(every->direction, Direction::Negative);
  const auto with = convert(1, 4, 3, 0);  // With passes conversion, refused later
  ASSERT_TRUE(with);
  EXPECT_EQ(with->direction, Direction::With);
  const auto hid = convert(4, 0xFFFF, 0, 0);
  ASSERT_TRUE(hid);
  EXPECT_FALSE(hid->id);
  EXPECT_FALSE(hid->capture);
  EXPECT_EQ(convert(4, 2, 0, 9)->capture, Capture{9});
}

}  // namespace
}  // namespace tavrin
