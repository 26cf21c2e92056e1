// Clip handle exports: append, playback, settings, the clip report.
#include <span>

#include "capi/convert.h"
#include "capi/clip_handles.h"
#include "capi/convert_clip.h"
#include "capi/convert_usage.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "tavrin.h"
#include "types/lock.h"

using namespace tavrin;

namespace tavrin::capi {
namespace {

// Shared body of the playback exports: a null handle is rejected with the clip-handle message
// before op runs, and op's result becomes the status through status_of.
template <class Op>
TavrinStatus clip_op(TavrinClip* clip, Op&& op) {
  return guard_status([&] {
    if (!clip) return reject(msg::kNullClipHandle);
    return status_of(op(clip->clip));
  });
}

}  // namespace
}  // namespace tavrin::capi

extern "C" TAVRIN_API TavrinStatus tavrin_device_clip(const TavrinDevice* device,
                                                      TavrinClip** out) {
  return capi::guard_status([&] {
    // Both pointers are checked before anything is built; on success *out receives a new cell
    // holding its own ClipHandle, and so a share of the session, which the caller releases with
    // tavrin_clip_free.
    if (!device || !out) return capi::reject(capi::msg::kNullPointer);
    *out = new TavrinClip{device->device.clip()};
    return capi::succeed();
  });
}

extern "C" TAVRIN_API void tavrin_clip_free(TavrinClip* clip) {
  // Deleting a null pointer does nothing, so freeing a null handle is a no-op.
  capi::guard_void([&] { delete clip; });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_append(TavrinClip* clip,
                                                      const TavrinClipBuilder* builder) {
  return capi::guard_status([&] {
    if (!clip || !builder) return capi::reject(capi::msg::kNullPointer);
    // Both the clip and the builder are required; the builder's frame checks against the session
    // run inside append, and append's result is passed back as the status.
    return capi::status_of(clip->clip.append(builder->builder));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_start(TavrinClip* clip) {
  // Each playback export below differs only in the ClipHandle member it calls; null handling and
  // status mapping come from clip_op.
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.start(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_stop(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.stop(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_pause(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.pause(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_resume(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.resume(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_restart(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.restart(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_toggle(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.toggle(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_finalize(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.finalize(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_clear(TavrinClip* clip) {
  return capi::clip_op(clip, [](const ClipHandle& c) { return c.clear(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_set_loop(TavrinClip* clip, uint8_t on) {
  // The byte goes through flag_arg, so any non-zero value turns looping on: 2 means on just as 1
  // does, and only 0 means off.
  return capi::clip_op(clip,
                       [&](const ClipHandle& c) { return c.set_loop(capi::flag_arg(on)); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_set_retain(TavrinClip* clip, uint8_t on) {
  return capi::clip_op(clip,
                       [&](const ClipHandle& c) { return c.set_retain(capi::flag_arg(on)); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_set_ride(TavrinClip* clip, uint8_t on) {
  return capi::clip_op(clip,
                       [&](const ClipHandle& c) { return c.set_ride(capi::flag_arg(on)); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_set_autolock(TavrinClip* clip,
                                                            const uint8_t* groups,
                                                            size_t count) {
  return capi::guard_status([&] {
    if (!clip) return capi::reject(capi::msg::kNullClipHandle);
    // A null list is the empty list, whatever the count says.
    const std::span<const uint8_t> list =
        groups ? std::span<const uint8_t>(groups, count) : std::span<const uint8_t>();
    // Every byte is validated before set_autolock runs, so one bad group, say the third of five,
    // rejects the whole call and set_autolock is never reached.
    for (uint8_t g : list) {
      if (!blanket_from_raw(g)) return capi::reject(capi::msg::kInvalidBlanketGroup);
    }
    return capi::status_of(clip->clip.set_autolock(list));
  });
}

extern "C" TAVRIN_API bool tavrin_clip_lost(const TavrinClip* clip) {
  // A null handle gives false, the same answer as a clip that is not lost, so callers cannot tell
  // the two apart from this result.
  return capi::guard(false, [&] { return clip != nullptr && clip->clip.lost(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_query_status(const TavrinClip* clip,
                                                            TavrinClipStatus* out) {
  // The query runs on the handle's ClipHandle and its result is turned into the C record by
  // clip_status_to_c; null handling and the status follow fill_record.
  return capi::fill_record(
      clip, out, [](const TavrinClip& c) { return c.clip.query_status(); },
      capi::clip_status_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_query_config(const TavrinClip* clip,
                                                            TavrinClipSettings* out) {
  // Same shape as the status query, with clip_settings_to_c as the converter.
  return capi::fill_record(
      clip, out, [](const TavrinClip& c) { return c.clip.query_config(); },
      capi::clip_settings_to_c);
}

extern "C" TAVRIN_API bool tavrin_clip_status_is_held(const TavrinClipStatus* status,
                                                      TavrinUsage usage) {
  return capi::guard(false, [&] {
    // lists_usage searches the held list of held_count entries for usage; a null status gives
    // false rather than an error status.
    return status != nullptr && capi::lists_usage(status->held, status->held_count, usage);
  });
}
