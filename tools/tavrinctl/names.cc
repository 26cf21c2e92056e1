// Names printed the way a user types them back into tavrinctl.
#include <string>

#include "cli.h"

namespace tavrinctl {

// Classes 0-2 map to button, key and media; any other prints as class? followed by the id.
// Example: class 1, id 30 gives key:30.
std::string usage_text(TavrinUsage usage) {
  static const char* const classes[] = {"button", "key", "media"};
  const char* cls = usage.usage_class < 3 ? classes[usage.usage_class] : "class?";
  return std::string(cls) + ":" + std::to_string(usage.id);
}

const char* axis_name(uint8_t axis) {
  static const char* const names[] = {"x", "y", "wheel", "pan"};
  // Axes 0-3 are named; any other value prints as axis?.
  return axis < 4 ? names[axis] : "axis?";
}

const char* group_name_of_class(uint8_t cls) {
  // Uses the same class indexes as usage_text, but in plural group form.
  static const char* const names[] = {"buttons", "keys", "media"};
  return cls < 3 ? names[cls] : "class?";
}

const char* direction_name(uint8_t direction) {
  static const char* const names[] = {"both", "positive", "negative", "with", "against"};
  // Five names, indexed by the direction value; anything past them prints as direction?.
  return direction < 5 ? names[direction] : "direction?";
}

const char* kind_name(uint8_t kind) {
  // Only kinds 1 and 2 are named; every other value, 0 included, prints as other.
  switch (kind) {
    case 1: return "keyboard";
    case 2: return "mouse";
    default: return "other";
  }
}

const char* log_level_name(uint8_t level) {
  static const char* const names[] = {"trace", "debug", "info", "warn", "error"};
  return level < 5 ? names[level] : "level?";
}

const char* catch_class_name(uint8_t cls) {
  // Twelve names, indexed by catch class; 12 and above print as class?.
  static const char* const names[] = {"button", "key",         "media",   "axis",
                                      "hid-in", "hid-out",     "vendor-interrupt",
                                      "vendor-bulk", "control", "emit", "bus", "clip-transfer"};
  return cls < 12 ? names[cls] : "class?";
}

const char* flow_name(uint8_t direction) {
  // Any value other than TAVRIN_DIRECTION_IN or TAVRIN_DIRECTION_OUT prints as both.
  switch (direction) {
    case TAVRIN_DIRECTION_IN: return "in";
    case TAVRIN_DIRECTION_OUT: return "out";
    default: return "both";
  }
}

}  // namespace tavrinctl
