#include "types/clip_trigger.h"

namespace tavrin {

namespace {

Error refuse(std::string_view reason) { return Error::bad_clip_packet_trigger(reason); }

bool crosses_packets(CatchClass c) {
  return c != CatchClass::Bus && c != CatchClass::ClipTransfer && is_traffic(c);
}

// HidIn and Emit only flow IN, HidOut only OUT; the others either way.
bool class_carries(CatchClass c, Direction d) {
  if (d == Direction::Both) return true;
  switch (c) {
    case CatchClass::HidIn:
    case CatchClass::Emit: return d == Direction::Positive;
    case CatchClass::HidOut: return d == Direction::Negative;
    default: return true;
  }
}

bool match_outside_mask(const ClipPacketTrigger& t) {
  for (std::size_t i = 0; i < t.match.size(); ++i) {
    if ((t.match[i] & ~t.mask[i]) != 0) return true;
  }
  return false;
}

Status check_once_per_run(const ClipPacketTrigger& t) {
  if (t.direction == Direction::Both || t.cls == CatchClass::Control || t.id == kTriggerAnyId) {
    return refuse("needs one stream for once_per_run to have a run over: a report class, a "
                  "concrete id, and IN or OUT");
  }
  if (t.match.size() <= t.selector) {
    return refuse("needs match bytes past its selector: they are the condition the run is over");
  }
  for (std::size_t i = t.selector; i < t.mask.size(); ++i) {
    if (t.mask[i] != 0) return {};
  }
  return refuse("needs a masked bit past its selector: a condition every packet of the stream "
                "meets is a run that never ends");
}

}  // namespace

ClipPacketKey clip_packet_key(const ClipPacketTrigger& t) {
  return {raw(t.cls), t.id, raw(t.direction), t.match, t.mask};
}

Status check_packet_trigger_key(const ClipPacketTrigger& t) {
  if (!crosses_packets(t.cls)) {
    return refuse("names a surface packets cross: HidIn, HidOut, VendorInterrupt, VendorBulk, "
                  "Control or Emit");
  }
  if (is_bearing_relative(t.direction)) {
    return Error::direction_before_bearing(to_string(t.direction), "clip packet trigger");
  }
  if (t.match.size() != t.mask.size()) return refuse("takes a match and a mask of one length");
  if (t.match.size() > kMaxTriggerMatch) return refuse("compares at most 16 match bytes");
  if (!class_carries(t.cls, t.direction)) {
    return refuse("names a direction its class never carries: HidIn and Emit flow IN, HidOut "
                  "flows OUT");
  }
  if (match_outside_mask(t)) {
    return refuse("has a match bit outside its mask, which no packet can equal: a packet byte is "
                  "masked before it is compared");
  }
  return {};
}

Status check_packet_trigger(const ClipPacketTrigger& t) {
  TAVRIN_TRY(check_packet_trigger_key(t));
  if (t.consume && t.cls == CatchClass::Control) {
    return refuse("takes consume on a report or vendor class; a Control transfer always runs to "
                  "completion");
  }
  if (t.once_per_run) return check_once_per_run(t);
  if (t.selector != 0) return refuse("has a selector length only with once_per_run");
  return {};
}

}  // namespace tavrin
