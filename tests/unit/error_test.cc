// The error values, their messages and status codes, and the last-error
// rules of the C boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <thread>

#include "capi/error.h"
#include "error/error.h"
#include "error/error_kinds.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using testing::last_error;

struct ErrorCase {
  Error error;
  ErrorKind kind;
  TavrinStatus status;
  std::string message;
};

std::vector<ErrorCase> all_errors() {
  return {
      {Error::io("transport disconnected (reconnecting)"), ErrorKind::Io, TAVRIN_ERR_IO,
       "io error: transport disconnected (reconnecting)"},
      {Error::not_found(), ErrorKind::NotFound, TAVRIN_ERR_NOT_FOUND, "no tavrin device found"},
      {Error::no_valid_reply(), ErrorKind::NoValidReply, TAVRIN_ERR_NO_VALID_REPLY,
       "no reply to version query during handshake"},
      {Error::protocol_version(7), ErrorKind::ProtocolVersion, TAVRIN_ERR_PROTOCOL_VERSION,
       "unsupported protocol version 7 (expected 9)"},
      {Error::timeout(), ErrorKind::Timeout, TAVRIN_ERR_TIMEOUT, "query timed out"},
      {Error::device_disconnected(), ErrorKind::DeviceDisconnected, TAVRIN_ERR_DISCONNECTED,
       "device disconnected"},
      {Error::payload_too_long(), ErrorKind::PayloadTooLong, TAVRIN_ERR_PAYLOAD_TOO_LONG,
       "frame payload too long (max 512 bytes)"},
      {Error::lock_scale_range(-300, -200, 200), ErrorKind::LockScaleRange,
       TAVRIN_ERR_LOCK_SCALE_RANGE,
       "lock scale -300 is outside -200 to 200 (percent of the physical value kept: 0 "
       "blocks, 100 passes, above amplifies, negative reverses)"},
      {Error::lock_scale_reverse(-50, 3), ErrorKind::LockScaleReverse,
       TAVRIN_ERR_LOCK_SCALE_REVERSE,
       "lock scale -50 reverses, but class 3 carries one bit with nothing to reverse; use 0 "
       "to block or 100 to pass"},
      {Error::catch_table_full(40, 32), ErrorKind::CatchTableFull, TAVRIN_ERR_CATCH_TABLE_FULL,
       "subscription needs 40 catch entries; the box holds 32"},
      {Error::empty_subscription(), ErrorKind::EmptySubscription,
       TAVRIN_ERR_EMPTY_SUBSCRIPTION, "a catch subscription needs at least one filter"},
      {Error::imperfect_clone_off(), ErrorKind::ImperfectCloneOff,
       TAVRIN_ERR_IMPERFECT_CLONE_OFF,
       "advanced control (§3.14) needs the imperfect-clone opt-in, which the box reports "
       "off; call allow_imperfect_clones(true) first"},
      {Error::rewrite_mask_length(4, 3), ErrorKind::RewriteMaskLength,
       TAVRIN_ERR_REWRITE_MASK_LENGTH, "rewrite match and mask differ in length (match 4, mask 3)"},
      {Error::rewrite_match_too_long(20, 16), ErrorKind::RewriteMatchTooLong,
       TAVRIN_ERR_REWRITE_MATCH_TOO_LONG, "rewrite match has 20 bytes; at most 16 are compared"},
      {Error::rewrite_rules_full(8), ErrorKind::RewriteRulesFull, TAVRIN_ERR_REWRITE_RULES_FULL,
       "all 8 rewrite rules are in use; remove one first"},
      {Error::rewrite_pool_full(30, 10, 256), ErrorKind::RewritePoolFull,
       TAVRIN_ERR_REWRITE_POOL_FULL,
       "rewrite payload of 30 bytes exceeds the 10 bytes left in the 256-byte pool; remove a "
       "rule or shorten a payload first"},
      {Error::rewrite_action_class("Drop", "Setup"), ErrorKind::RewriteActionClass,
       TAVRIN_ERR_REWRITE_ACTION_CLASS, "Drop is not valid on a Setup rewrite rule"},
      {Error::rewrite_head_overflow("Replace", 9, 60, 64, "Report"),
       ErrorKind::RewriteHeadOverflow, TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,
       "Replace rewrite payload of 9 bytes at offset 60 exceeds the 64-byte head the box holds "
       "for a Report rule"},
      {Error::transform_target("Swap", "X", "X"), ErrorKind::TransformTarget,
       TAVRIN_ERR_TRANSFORM_TARGET,
       "Swap transform cannot address X → X: swap takes two axes; remap takes axis→axis, "
       "button→button, button→key or button→media; neither takes one field as both ends. To "
       "weigh a field, use scale"},
      {Error::transforms_full(16), ErrorKind::TransformsFull, TAVRIN_ERR_TRANSFORMS_FULL,
       "16 transforms already held for this device; remove one first. The count is host-side "
       "and can include an entry the box refused for naming a field the clone does not "
       "declare; query_transforms reports what the box has"},
      {Error::capture_on_decoded("Keyboard"), ErrorKind::CaptureOnDecoded,
       TAVRIN_ERR_CAPTURE_ON_DECODED,
       "Keyboard arrives decoded with no packet, so a capture on it does nothing"},
      {Error::traffic_not_input("Setup"), ErrorKind::TrafficNotInput,
       TAVRIN_ERR_TRAFFIC_NOT_INPUT,
       "Setup is traffic and cannot be decoded to an input edge; use catch_events"},
      {Error::everything_as_input(), ErrorKind::EverythingAsInput,
       TAVRIN_ERR_EVERYTHING_AS_INPUT,
       "CatchFilter::everything() covers traffic as well as input; use "
       "CatchFilter::all_input()"},
      {Error::direction_before_bearing("Forward", "button lock"),
       ErrorKind::DirectionBeforeBearing, TAVRIN_ERR_DIRECTION_BEFORE_BEARING,
       "Forward is measured against the bearing at emit time, which a button lock is "
       "addressed before; use Both, Positive or Negative"},
      {Error::raw_direction("Both"), ErrorKind::RawDirection, TAVRIN_ERR_RAW_DIRECTION,
       "raw injection needs one endpoint flow, Direction::IN or Direction::OUT; Both is "
       "neither"},
      {Error::clip_frame_limit(9, "usages", 8), ErrorKind::ClipFrameLimit,
       TAVRIN_ERR_CLIP_FRAME_LIMIT, "clip frame has 9 usages, over the limit of 8"},
      {Error::clip_frame_too_large(600), ErrorKind::ClipFrameTooLarge,
       TAVRIN_ERR_CLIP_FRAME_TOO_LARGE,
       "clip frame encodes to 600 bytes, over the 512 one append carries; split it across "
       "frames"},
      {Error::clip_transfer_length(8, 0), ErrorKind::ClipTransferLength,
       TAVRIN_ERR_CLIP_TRANSFER_LENGTH,
       "clip transfer needs 8 data bytes and has 0: wLength for an OUT request, none for an "
       "IN one"},
      {Error::bad_clip_packet_trigger("has an empty match"), ErrorKind::BadClipPacketTrigger,
       TAVRIN_ERR_CLIP_PACKET_TRIGGER, "a clip packet trigger has an empty match"},
      {Error::blanket_sentinel(255, "Keyboard"), ErrorKind::BlanketSentinel,
       TAVRIN_ERR_BLANKET_SENTINEL,
       "id 0x00FF is the wire's blanket sentinel; an exact Keyboard subscription to it would "
       "address the whole class"},
      {Error::input_edges(), ErrorKind::InputEdges, TAVRIN_ERR_INPUT_EDGES,
       "input subscription must cover both edges: without the release a fresh press looks "
       "like a chord, and without the opposite sign an axis never returns to rest. Drop the "
       "direction and match on Input::Press or the delta's sign"},
      {Error::update_failed(4, "the box refused the image"), ErrorKind::UpdateFailed,
       TAVRIN_ERR_UPDATE_FAILED, "activating failed: the box refused the image"},
  };
}

TEST(ErrorTable, EveryKindHasItsMessageAndStatus) {
  const auto cases = all_errors();
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(kErrorKindCount));
  std::set<ErrorKind> kinds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(capi::status_for(c.error.kind()), c.status);
    kinds.insert(c.kind);
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(kErrorKindCount));
}

TEST(ErrorTable, NoKindMapsToStatusEleven) {
  for (int k = 0; k < kErrorKindCount; ++k) {
    EXPECT_NE(capi::status_for(static_cast<ErrorKind>(k)), 11) << "kind " << k;
  }
}

// The list of kinds itself: every row's kind maps to the status the row
// names, and that status's name is the row's. A row whose status constant
// does not exist would not compile.
TEST(ErrorTable, EveryRowMapsItsKindToItsStatusAndName) {
  struct Row {
    ErrorKind kind;
    TavrinStatus status;
    const char* status_name;
    std::string_view kind_name;
  };
  const Row rows[] = {
#define TAVRIN_TEST_ROW(kind, status, format) \
  {ErrorKind::kind, TAVRIN_##status, "TAVRIN_" #status, #kind},
      TAVRIN_ERROR_KINDS(TAVRIN_TEST_ROW)
#undef TAVRIN_TEST_ROW
  };
  ASSERT_EQ(std::size(rows), static_cast<std::size_t>(kErrorKindCount));
  std::set<int> statuses;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.status_name);
    EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
    EXPECT_EQ(kind_name(row.kind), row.kind_name);
    EXPECT_EQ(capi::status_for(row.kind), row.status);
    EXPECT_STREQ(tavrin_status_name(row.status), row.status_name);
    EXPECT_FALSE(message_format(row.kind).empty());
    statuses.insert(row.status);
  }
  // No two kinds share a status, and none of them is a boundary status.
  EXPECT_EQ(statuses.size(), std::size(rows));
  EXPECT_EQ(statuses.count(TAVRIN_OK), 0u);
  EXPECT_EQ(statuses.count(TAVRIN_ERR_INVALID_ARGUMENT), 0u);
  EXPECT_EQ(statuses.count(TAVRIN_ERR_INTERNAL), 0u);
}

TEST(StatusName, NamesEveryDefinedValueAndNothingElse) {
  const std::pair<int, const char*> boundary[] = {
      {0, "TAVRIN_OK"}, {9, "TAVRIN_ERR_INVALID_ARGUMENT"}, {10, "TAVRIN_ERR_INTERNAL"}};
  for (const auto& [value, name] : boundary) {
    EXPECT_STREQ(tavrin_status_name(static_cast<TavrinStatus>(value)), name);
  }
  for (int value = 0; value <= 63; ++value) {
    const char* name = tavrin_status_name(static_cast<TavrinStatus>(value));
    ASSERT_NE(name, nullptr) << value;
    const bool defined = value <= 35 && value != 11;
    EXPECT_EQ(std::string_view(name) == "TAVRIN_ERR_UNKNOWN", !defined) << value;
  }
}

TEST(StatusName, LeavesTheLastErrorAlone) {
  capi::store_error("kept", 3);
  EXPECT_STREQ(tavrin_status_name(TAVRIN_ERR_TIMEOUT), "TAVRIN_ERR_TIMEOUT");
  EXPECT_EQ(last_error(), "kept");
  EXPECT_EQ(tavrin_last_error_proto_ver(), 3);
  capi::succeed();
}

TEST(ErrorTable, UpdateStepNames) {
  EXPECT_EQ(Error::update_failed(0, "x").message(), "starting the transfer failed: x");
  EXPECT_EQ(Error::update_failed(1, "x").message(), "sending the firmware failed: x");
  EXPECT_EQ(Error::update_failed(2, "x").message(), "finishing the transfer failed: x");
  EXPECT_EQ(Error::update_failed(3, "x").message(), "cancelling the transfer failed: x");
  EXPECT_EQ(Error::update_failed(9, "x").message(), "the update failed: x");
}

TEST(ErrorTable, OsErrorCarriesDescriptionAndErrno) {
  const Error e = Error::io_os(ENOENT);
  EXPECT_EQ(e.message(), "io error: No such file or directory (os error 2)");
  EXPECT_EQ(e.os_errno(), ENOENT);
}

TEST(ErrorTable, OnlyProtocolVersionCarriesTheBoxVersion) {
  EXPECT_EQ(Error::protocol_version(8).box_proto(), 8);
  EXPECT_EQ(Error::timeout().box_proto(), 0);
}

TEST(LastError, RecordStoresMessageAndVersionAndSuccessClearsThem) {
  EXPECT_EQ(capi::record(Error::protocol_version(7)), TAVRIN_ERR_PROTOCOL_VERSION);
  EXPECT_EQ(last_error(), "unsupported protocol version 7 (expected 9)");
  EXPECT_EQ(tavrin_last_error_proto_ver(), 7);

  EXPECT_EQ(capi::status_of(Result<int>(3)), TAVRIN_OK);
  EXPECT_EQ(tavrin_last_error_message(nullptr, 0), 0u);
  EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
}

TEST(LastError, OtherFailuresResetTheVersion) {
  capi::record(Error::protocol_version(7));
  EXPECT_EQ(capi::record(Error::timeout()), TAVRIN_ERR_TIMEOUT);
  EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
  EXPECT_EQ(last_error(), "query timed out");
}

TEST(LastError, IsPerThread) {
  capi::record(Error::not_found());
  std::thread([] {
    EXPECT_EQ(tavrin_last_error_message(nullptr, 0), 0u);
    capi::record(Error::timeout());
    EXPECT_EQ(last_error(), "query timed out");
  }).join();
  EXPECT_EQ(last_error(), "no tavrin device found");
}

TEST(LastError, TruncatesToTheBufferAndReportsFullLength) {
  capi::record(Error::not_found());  // 22 bytes
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(tavrin_last_error_message(buf, 5), 22u);
  EXPECT_STREQ(buf, "no t");
  EXPECT_EQ(buf[5], 'x');  // nothing written past buf_len

  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(tavrin_last_error_message(buf, 1), 22u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');

  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(tavrin_last_error_message(buf, 0), 22u);
  EXPECT_EQ(buf[0], 'x');
  // Reading does not clear.
  EXPECT_EQ(last_error(), "no tavrin device found");
}

TEST(Guard, EscapingExceptionBecomesInternal) {
  capi::succeed();
  const TavrinStatus s = capi::guard_status([]() -> TavrinStatus { throw std::out_of_range("x"); });
  EXPECT_EQ(s, TAVRIN_ERR_INTERNAL);
  EXPECT_EQ(last_error(), "internal panic at the FFI boundary");
  EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
}

TEST(Guard, PlainValueExportGivesFallbackAndLeavesLastError) {
  capi::record(Error::not_found());
  const int v = capi::guard(-1, []() -> int { throw std::runtime_error("x"); });
  EXPECT_EQ(v, -1);
  EXPECT_EQ(last_error(), "no tavrin device found");
}

TEST(Guard, RejectStoresArgumentMessage) {
  EXPECT_EQ(capi::reject("null pointer"), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
}

}  // namespace
}  // namespace tavrin
