// Clip trigger exports.
#include "capi/clip_handles.h"
#include "capi/convert_clip.h"
#include "capi/convert_usage.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "tavrin.h"

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_clip_bind(TavrinClip* clip, TavrinClipTrigger trigger) {
  // The trigger record is converted before the handle is checked, so an invalid trigger is
  // reported even when clip is null.
  return capi::guard_status([&] {
    const auto t = capi::clip_trigger_from_c(trigger);
    if (!t) return capi::reject(capi::msg::kInvalidClipTrigger);
    if (!clip) return capi::reject(capi::msg::kNullClipHandle);
    return capi::status_of(clip->clip.bind(*t));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_unbind(TavrinClip* clip, TavrinUsage usage,
                                                      uint8_t edge) {
  return capi::guard_status([&] {
    const auto u = capi::usage_from_c(usage);
    // The edge byte is accepted up to the raw value of Direction::Negative and then cast straight
    // to Direction, which relies on every raw value from 0 to that bound being a Direction.
    if (!u || edge > raw(Direction::Negative)) {
      return capi::reject(capi::msg::kInvalidClipTriggerUsage);
    }
    if (!clip) return capi::reject(capi::msg::kNullClipHandle);
    return capi::status_of(clip->clip.unbind(*u, static_cast<Direction>(edge)));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_bind_packet(TavrinClip* clip,
                                                           const TavrinClipPacketTrigger* trigger) {
  return capi::guard_status([&] {
    // Unlike bind, these exports check the pointers first and the record second; bind passes true
    // and unbind passes false as the conversion's second argument.
    if (!clip || !trigger) return capi::reject(capi::msg::kNullPointer);
    const auto t = capi::clip_packet_trigger_from_c(*trigger, true);
    if (!t) return capi::reject(capi::msg::kInvalidClipPacketTrigger);
    return capi::status_of(clip->clip.bind_packet(*t));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_unbind_packet(
    TavrinClip* clip, const TavrinClipPacketTrigger* trigger) {
  return capi::guard_status([&] {
    if (!clip || !trigger) return capi::reject(capi::msg::kNullPointer);
    const auto t = capi::clip_packet_trigger_from_c(*trigger, false);
    if (!t) return capi::reject(capi::msg::kInvalidClipPacketTrigger);
    return capi::status_of(clip->clip.unbind_packet(*t));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_clip_clear_triggers(TavrinClip* clip) {
  // Triggers are removed through the clip's own clear_triggers; only a null handle is rejected
  // here.
  return capi::guard_status([&] {
    if (!clip) return capi::reject(capi::msg::kNullClipHandle);
    return capi::status_of(clip->clip.clear_triggers());
  });
}
