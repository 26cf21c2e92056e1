// Injection and motion.
#include "bus_error.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

TavrinDevice* device_of(void* userdata) { return static_cast<Service*>(userdata)->device(); }

// Reads a usage (class, id) and calls fn with it.
template <typename Fn>
int with_usage(sd_bus_message* m, sd_bus_error* error, Fn fn) {
  TavrinUsage usage{};
  const int r = sd_bus_message_read(m, "yq", &usage.usage_class, &usage.id);
  if (r < 0) return r;
  return reply_status(m, error, fn(usage));
}

// Reads one signed 16-bit delta and calls fn with it.
template <typename Fn>
int with_delta(sd_bus_message* m, sd_bus_error* error, Fn fn) {
  std::int16_t delta = 0;
  const int r = sd_bus_message_read(m, "n", &delta);
  if (r < 0) return r;
  return reply_status(m, error, fn(delta));
}

template <typename Fn>
int with_xy(sd_bus_message* m, sd_bus_error* error, Fn fn) {
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  const int r = sd_bus_message_read(m, "nn", &dx, &dy);
  if (r < 0) return r;
  return reply_status(m, error, fn(dx, dy));
}

}  // namespace

TAVRIND_HANDLER(method_inject) {
  TavrinUsage usage{};
  std::uint8_t action = 0;
  const int r = sd_bus_message_read(m, "yqy", &usage.usage_class, &usage.id, &action);
  if (r < 0) return r;
  return reply_status(m, error, tavrin_device_inject(device_of(userdata), usage, action));
}

TAVRIND_HANDLER(method_press) {
  return with_usage(m, error,
                    [&](TavrinUsage u) { return tavrin_device_press(device_of(userdata), u); });
}

TAVRIND_HANDLER(method_soft_release) {
  return with_usage(
      m, error, [&](TavrinUsage u) { return tavrin_device_soft_release(device_of(userdata), u); });
}

TAVRIND_HANDLER(method_force_release) {
  return with_usage(
      m, error, [&](TavrinUsage u) { return tavrin_device_force_release(device_of(userdata), u); });
}

TAVRIND_HANDLER(method_move) {
  return with_xy(m, error, [&](std::int16_t dx, std::int16_t dy) {
    return tavrin_device_move_rel(device_of(userdata), dx, dy);
  });
}

TAVRIND_HANDLER(method_move_now) {
  return with_xy(m, error, [&](std::int16_t dx, std::int16_t dy) {
    return tavrin_device_move_rel_now(device_of(userdata), dx, dy);
  });
}

TAVRIND_HANDLER(method_wheel) {
  return with_delta(m, error,
                    [&](std::int16_t d) { return tavrin_device_wheel(device_of(userdata), d); });
}

TAVRIND_HANDLER(method_pan) {
  return with_delta(m, error,
                    [&](std::int16_t d) { return tavrin_device_pan(device_of(userdata), d); });
}

TAVRIND_HANDLER(method_flush_motion) {
  return reply_status(m, error, tavrin_device_flush_motion(device_of(userdata)));
}

TAVRIND_HANDLER(method_discard_motion) {
  return reply_status(m, error, tavrin_device_discard_motion(device_of(userdata)));
}

}  // namespace tavrind
