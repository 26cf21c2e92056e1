// Clip frame exports. Frames belong to no session; the checks that need
// the session's view (limits, directions) run when a builder is appended.
#include <span>

#include "capi/clip_handles.h"
#include "capi/clip_items.h"
#include "capi/convert_transfer.h"
#include "capi/convert_usage.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "tavrin.h"

using namespace tavrin;

namespace tavrin::capi {

// The most data bytes one raw report or transfer item can ever carry.
constexpr std::size_t kMaxItemData = 0xFFFF;

// Checks run in a fixed order so the reported error is predictable: direction, then null data with
// a non-zero length, then the frame handle, then the length cap. A zero-length item may pass null
// data and yields an empty span.
TavrinStatus add_raw(ClipFrame* frame, std::string_view null_handle, std::uint8_t endpoint,
                     std::uint8_t direction, const std::uint8_t* data, std::size_t len) {
  const auto d = direction_from_raw(direction);
  if (!d) return reject(msg::kInvalidDirection);
  if (len > 0 && !data) return reject(msg::kNullBytes);
  if (!frame) return reject(null_handle);
  // The encoding carries a raw report's length in 16 bits, so a longer one
  // can never reach the box; refused before its bytes are copied. Shorter
  // ones are checked against the frame limits when an append encodes them.
  if (len > kMaxItemData) return record(Error::payload_too_long());
  frame->raw(endpoint, *d, std::span<const std::uint8_t>(data, len));
  return succeed();
}

// Transfers have no direction argument, so the data pointer is checked first, then the frame
// handle, then the 0xFFFF cap; the setup packet is converted by setup_from_c only after all three
// pass.
TavrinStatus add_transfer(ClipFrame* frame, std::string_view null_handle, std::uint8_t target,
                          const TavrinSetupPacket& setup, const std::uint8_t* out_data,
                          std::size_t out_len) {
  if (out_len > 0 && !out_data) return reject(msg::kNullOutData);
  if (!frame) return reject(null_handle);
  // wLength is 16 bits: more data can never match it.
  if (out_len > kMaxItemData) return record(Error::payload_too_long());
  frame->transfer(target, setup_from_c(setup), std::span<const std::uint8_t>(out_data, out_len));
  return succeed();
}

namespace {

// An edge export: the usage is checked before the frame handle (the action,
// where there is one, before both).
TavrinStatus frame_edge(TavrinClipFrame* frame, const TavrinUsage& usage, Action action) {
  return guard_status([&] {
    const auto u = usage_from_c(usage);
    if (!u) return reject(msg::kInvalidClipUsage);
    if (!frame) return reject(msg::kNullClipFrame);
    // Unlike the builder's edge exports, the edge lands directly in this frame, so several edges
    // added to one frame share it.
    frame->frame.edge(*u, action);
    return succeed();
  });
}

template <class Change>
TavrinStatus change_frame(TavrinClipFrame* frame, Change&& change) {
  return guard_status([&] {
    if (!frame) return reject(msg::kNullClipFrame);
    change(frame->frame);
    return succeed();
  });
}

}  // namespace
}  // namespace tavrin::capi

extern "C" TAVRIN_API TavrinClipFrame* tavrin_clip_frame_new(void) {
  // The guard's fallback is null; the caller owns the new frame and frees it with
  // tavrin_clip_frame_free.
  return capi::guard<TavrinClipFrame*>(nullptr, [] { return new TavrinClipFrame{}; });
}

extern "C" TAVRIN_API void tavrin_clip_frame_free(TavrinClipFrame* frame) {
  capi::guard_void([&] { delete frame; });
}

extern "C" TAVRIN_API size_t tavrin_clip_frame_byte_len(const TavrinClipFrame* frame) {
  // A null frame reports 0 bytes, which cannot be told apart from an empty frame.
  return capi::guard<size_t>(0, [&] { return frame ? frame->frame.byte_len() : 0; });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_clear(TavrinClipFrame* frame) {
  return capi::change_frame(frame, [](ClipFrame& f) { f.clear(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_edge(TavrinClipFrame* frame,
                                                          TavrinUsage usage, uint8_t action) {
  const auto a = action_from_raw(action);
  // As with the builder, the action is checked before anything else; after that the usage comes
  // before the frame here, so a bad usage with a null frame reports the usage.
  if (!a) return capi::guard_status([] { return capi::reject(capi::msg::kInvalidClipEdgeAction); });
  return capi::frame_edge(frame, usage, *a);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_press(TavrinClipFrame* frame,
                                                           TavrinUsage usage) {
  return capi::frame_edge(frame, usage, Action::Press);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_release(TavrinClipFrame* frame,
                                                             TavrinUsage usage) {
  return capi::frame_edge(frame, usage, Action::SoftRelease);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_force_release(TavrinClipFrame* frame,
                                                                   TavrinUsage usage) {
  return capi::frame_edge(frame, usage, Action::ForceRelease);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_move(TavrinClipFrame* frame, int16_t dx,
                                                          int16_t dy) {
  // dx and dy go to set_motion with no range check at this layer.
  return capi::change_frame(frame, [&](ClipFrame& f) { f.set_motion(dx, dy); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_wheel(TavrinClipFrame* frame,
                                                           int16_t value) {
  return capi::change_frame(frame, [&](ClipFrame& f) { f.set_wheel(value); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_pan(TavrinClipFrame* frame, int16_t value) {
  return capi::change_frame(frame, [&](ClipFrame& f) { f.set_pan(value); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_raw(TavrinClipFrame* frame,
                                                         uint8_t endpoint, uint8_t direction,
                                                         const uint8_t* data, size_t len) {
  return capi::guard_status([&] {
    // The handle is narrowed to its ClipFrame, or to null, so add_raw reports a null handle with
    // the frame message only after its own argument checks.
    return capi::add_raw(frame ? &frame->frame : nullptr, capi::msg::kNullClipFrame, endpoint,
                         direction, data, len);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_frame_transfer(TavrinClipFrame* frame,
                                                              uint8_t target,
                                                              TavrinSetupPacket setup,
                                                              const uint8_t* out_data,
                                                              size_t out_len) {
  return capi::guard_status([&] {
    // Same mapping for transfers: a null frame handle surfaces as kNullClipFrame only once
    // out_data has been checked.
    return capi::add_transfer(frame ? &frame->frame : nullptr, capi::msg::kNullClipFrame, target,
                              setup, out_data, out_len);
  });
}
