// Clip builder exports. Builders belong to no session; the frame checks
// run when a builder is appended.
#include <utility>

#include "capi/clip_handles.h"
#include "capi/clip_items.h"
#include "capi/convert_usage.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "tavrin.h"

using namespace tavrin;

namespace tavrin::capi {
namespace {

// Runs one edit that cannot fail by itself: a null handle is rejected with the builder message,
// and otherwise the edit is applied and the status is OK.
template <class Change>
TavrinStatus change_builder(TavrinClipBuilder* builder, Change&& change) {
  return guard_status([&] {
    if (!builder) return reject(msg::kNullClipBuilder);
    change(builder->builder);
    return succeed();
  });
}

// An edge export: the builder handle is checked before the usage.
TavrinStatus builder_edge(TavrinClipBuilder* builder, const TavrinUsage& usage, Action action) {
  return guard_status([&] {
    if (!builder) return reject(msg::kNullClipBuilder);
    const auto u = usage_from_c(usage);
    if (!u) return reject(msg::kInvalidClipUsage);
    // The edge goes into a fresh frame, so each press, release or edge call appends a separate
    // frame to the builder instead of joining the previous one.
    ClipFrame frame;
    frame.edge(*u, action);
    builder->builder.frame(std::move(frame));
    return succeed();
  });
}

// A raw report or transfer export: `add` fills a frame of its own (null
// when the builder handle is null), which is appended once accepted.
template <class Add>
TavrinStatus append_item(TavrinClipBuilder* builder, Add&& add) {
  return guard_status([&] {
    ClipFrame frame;
    // The frame pointer is null exactly when the builder handle is, so add reports the null handle
    // only after checking its own arguments, and the dereference below is reached only on
    // TAVRIN_OK, which needs a non-null builder.
    const TavrinStatus status = add(builder ? &frame : nullptr);
    // A rejected item leaves the builder unchanged, since the local frame is simply dropped.
    if (status == TAVRIN_OK) builder->builder.frame(std::move(frame));
    return status;
  });
}

}  // namespace
}  // namespace tavrin::capi

extern "C" TAVRIN_API TavrinClipBuilder* tavrin_clip_builder_new(void) {
  // The guard's fallback is null; the caller owns the new builder and releases it with
  // tavrin_clip_builder_free.
  return capi::guard<TavrinClipBuilder*>(nullptr, [] { return new TavrinClipBuilder{}; });
}

extern "C" TAVRIN_API void tavrin_clip_builder_free(TavrinClipBuilder* builder) {
  capi::guard_void([&] { delete builder; });
}

extern "C" TAVRIN_API size_t tavrin_clip_builder_byte_len(const TavrinClipBuilder* builder) {
  // A null handle reports 0 bytes, the same as an empty builder.
  return capi::guard<size_t>(0, [&] { return builder ? builder->builder.byte_len() : 0; });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_clear(TavrinClipBuilder* builder) {
  return capi::change_builder(builder, [](ClipBuilder& b) { b.clear(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_frame(TavrinClipBuilder* builder,
                                                             const TavrinClipFrame* frame) {
  return capi::guard_status([&] {
    if (!builder || !frame) return capi::reject(capi::msg::kNullPointer);
    // The source frame comes through a const pointer, so the caller's frame handle is left as it
    // was and still needs its own tavrin_clip_frame_free.
    builder->builder.frame(frame->frame);
    return capi::succeed();
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_gap(TavrinClipBuilder* builder,
                                                           uint16_t value) {
  return capi::change_builder(builder, [&](ClipBuilder& b) { b.gap(value); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_move(TavrinClipBuilder* builder,
                                                            int16_t dx, int16_t dy) {
  // dx and dy are passed on as signed 16-bit values with no range check at this layer.
  return capi::change_builder(builder, [&](ClipBuilder& b) { b.move_by(dx, dy); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_wheel(TavrinClipBuilder* builder,
                                                             int16_t value) {
  return capi::change_builder(builder, [&](ClipBuilder& b) { b.wheel(value); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_pan(TavrinClipBuilder* builder,
                                                           int16_t value) {
  return capi::change_builder(builder, [&](ClipBuilder& b) { b.pan(value); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_edge(TavrinClipBuilder* builder,
                                                            TavrinUsage usage, uint8_t action) {
  // The action byte is converted first, so a bad action is reported even when the builder or usage
  // is also bad; that rejection still goes through guard_status like every other status here.
  const auto a = action_from_raw(action);
  if (!a) return capi::guard_status([] { return capi::reject(capi::msg::kInvalidClipEdgeAction); });
  return capi::builder_edge(builder, usage, *a);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_press(TavrinClipBuilder* builder,
                                                             TavrinUsage usage) {
  return capi::builder_edge(builder, usage, Action::Press);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_release(TavrinClipBuilder* builder,
                                                               TavrinUsage usage) {
  // Release maps to SoftRelease, while force_release below uses ForceRelease.
  return capi::builder_edge(builder, usage, Action::SoftRelease);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_force_release(TavrinClipBuilder* builder,
                                                                     TavrinUsage usage) {
  return capi::builder_edge(builder, usage, Action::ForceRelease);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_raw(TavrinClipBuilder* builder,
                                                           uint8_t endpoint, uint8_t direction,
                                                           const uint8_t* data, size_t len) {
  // The raw item becomes a frame of its own; with a null builder, add_raw still checks direction
  // and data first and then fails with the builder message.
  return capi::append_item(builder, [&](ClipFrame* frame) {
    return capi::add_raw(frame, capi::msg::kNullClipBuilder, endpoint, direction, data, len);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_builder_transfer(TavrinClipBuilder* builder,
                                                                uint8_t target,
                                                                TavrinSetupPacket setup,
                                                                const uint8_t* out_data,
                                                                size_t out_len) {
  // Same path for a control transfer: the data pointer is checked first, then the builder, then
  // the length cap.
  return capi::append_item(builder, [&](ClipFrame* frame) {
    return capi::add_transfer(frame, capi::msg::kNullClipBuilder, target, setup, out_data,
                              out_len);
  });
}
