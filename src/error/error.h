// The library's single error type.
//
// Every fallible core operation returns its value or an Error (see
// util/result.h). An Error knows its kind, its finished message and, for a
// protocol mismatch, the box's protocol version. The kinds, their messages
// and their status codes are listed once, in error_kinds.h; the C boundary
// turns the kind into a status code (capi/error.cc) and the core never sees
// status codes.
//
// Errors are plain values: copy and move them freely between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "error/error_kinds.h"

namespace tavrin {

// The 32 kinds, numbered 0 to 31 in the order of error_kinds.h.
enum class ErrorKind : std::uint8_t {
#define TAVRIN_KIND_ENUMERATOR(kind, status, format) kind,
  TAVRIN_ERROR_KINDS(TAVRIN_KIND_ENUMERATOR)
#undef TAVRIN_KIND_ENUMERATOR
};

#define TAVRIN_KIND_ONE(kind, status, format) +1
inline constexpr int kErrorKindCount = 0 TAVRIN_ERROR_KINDS(TAVRIN_KIND_ONE);
#undef TAVRIN_KIND_ONE

// The message format of a kind, as error_kinds.h gives it.
constexpr std::string_view message_format(ErrorKind kind) {
  switch (kind) {
#define TAVRIN_KIND_FORMAT(kind, status, format) \
  case ErrorKind::kind: return format;
    TAVRIN_ERROR_KINDS(TAVRIN_KIND_FORMAT)
#undef TAVRIN_KIND_FORMAT
  }
  return {};
}

// The kind's name as written in error_kinds.h ("LockScaleRange").
constexpr std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
#define TAVRIN_KIND_NAME(kind, status, format) \
  case ErrorKind::kind: return #kind;
    TAVRIN_ERROR_KINDS(TAVRIN_KIND_NAME)
#undef TAVRIN_KIND_NAME
  }
  return "Unknown";
}
// The protocol version this library speaks and the largest frame payload.
inline constexpr std::uint8_t kProtocolVersion = 9;
inline constexpr std::size_t kMaxPayload = 512;

class Error {
 public:
  // Input/output failure with a ready text ("not connected", a serial-layer
  // message, ...). The message becomes "io error: <text>".
  static Error io(std::string_view text);
  // Input/output failure from the operating system: "<description> (os error N)".
  static Error io_os(int errnum);
  // The same, set in words: "<before><description> (os error N)<after>",
  // e.g. before "/dev/null is not a serial port: ".
  static Error io_os(int errnum, std::string_view before, std::string_view after = {});
  static Error not_found();
  static Error no_valid_reply();
  static Error protocol_version(std::uint8_t box_version);
  static Error timeout();
  static Error device_disconnected();
  static Error payload_too_long();
  static Error lock_scale_range(std::int16_t scale, std::int16_t lowest, std::int16_t highest);
  static Error lock_scale_reverse(std::int16_t scale, std::uint8_t class_number);
  static Error catch_table_full(std::size_t needed, std::size_t held);
  static Error empty_subscription();
  static Error imperfect_clone_off();
  static Error rewrite_mask_length(std::size_t match_len, std::size_t mask_len);
  static Error rewrite_match_too_long(std::size_t match_len, std::size_t most);
  static Error rewrite_rules_full(std::size_t slots);
  static Error rewrite_pool_full(std::size_t payload_len, std::size_t left, std::size_t pool);
  // The typed values (RewriteAction, RewriteClass, TransformOp, LockTarget,
  // CatchClass, Direction) are passed as the names of their variants.
  static Error rewrite_action_class(std::string_view action, std::string_view cls);
  static Error rewrite_head_overflow(std::string_view action, std::size_t payload_len,
                                     std::size_t offset, std::size_t head,
                                     std::string_view cls);
  static Error transform_target(std::string_view op, std::string_view source,
                                std::string_view dest);
  static Error transforms_full(std::size_t held);
  static Error capture_on_decoded(std::string_view catch_class);
  static Error traffic_not_input(std::string_view catch_class);
  static Error everything_as_input();
  static Error direction_before_bearing(std::string_view direction, std::string_view addressed);
  static Error raw_direction(std::string_view direction);
  static Error clip_frame_limit(std::size_t count, std::string_view what, std::size_t limit);
  static Error clip_frame_too_large(std::size_t encoded_len);
  static Error clip_transfer_length(std::size_t needed, std::size_t given);
  static Error bad_clip_packet_trigger(std::string_view reason);
  static Error blanket_sentinel(std::uint16_t id, std::string_view catch_class);
  static Error input_edges();
  // `reason` is the text derived from the step, status byte and detail by the
  // firmware update; the step number selects the step's name.
  static Error update_failed(std::uint8_t step, std::string_view reason);

  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The box's protocol version for ProtocolVersion errors, else 0.
  std::uint8_t box_proto() const { return box_proto_; }
  // errno for errors built by io_os, else 0.
  int os_errno() const { return os_errno_; }

  bool is(ErrorKind k) const { return kind_ == k; }

 private:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // An error of kind K whose message is K's format filled with `args`; the
  // format is checked against the arguments at compile time.
  template <ErrorKind K, class... Args>
  static Error make(Args&&... args);

  ErrorKind kind_;
  std::string message_;
  std::uint8_t box_proto_ = 0;
  int os_errno_ = 0;
};

// Name of a firmware-update step as it appears in UpdateFailed messages.
std::string_view update_step_name(std::uint8_t step);

}  // namespace tavrin
