// Locks and scaling (each call may be scoped to its caller), reset and
// reapply.
#include "bus_error.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

Service& service_of(void* userdata) { return *static_cast<Service*>(userdata); }

// The table key of a lock target as the box keys it; a media lock always
// covers both directions.
LockKey key_of(std::uint8_t target, TavrinUsage usage, std::uint8_t direction) {
  if (target != TAVRIN_LOCK_TARGET_USAGE) return {kAxisClass, target, direction};
  const std::uint8_t dir = usage.usage_class == TAVRIN_CLASS_MEDIA ? 0 : direction;
  return {usage.usage_class, usage.id, dir};
}

// Reads (target, usage class, id, direction), an optional scale, and the
// scoped flag, then records and sends the lock.
int lock_call(sd_bus_message* m, void* userdata, sd_bus_error* error, bool with_scale,
              std::int16_t fixed_scale) {
  std::uint8_t target = 0;
  TavrinUsage usage{};
  std::uint8_t direction = 0;
  std::int16_t scale = fixed_scale;
  int scoped = 0;
  int r = sd_bus_message_read(m, "yyqy", &target, &usage.usage_class, &usage.id, &direction);
  if (r >= 0 && with_scale) r = sd_bus_message_read(m, "n", &scale);
  if (r >= 0) r = sd_bus_message_read(m, "b", &scoped);
  if (r < 0) return r;
  Service& service = service_of(userdata);
  const std::string owner = service.owner_of(m, scoped != 0);
  return reply_status(m, error,
                      service.holdings().lock(owner, key_of(target, usage, direction), scale));
}

int blanket_call(sd_bus_message* m, void* userdata, sd_bus_error* error, bool with_scale,
                 std::int16_t fixed_scale) {
  std::uint8_t group = 0;
  std::uint8_t direction = 0;
  std::int16_t scale = fixed_scale;
  int scoped = 0;
  int r = sd_bus_message_read(m, "yy", &group, &direction);
  if (r >= 0 && with_scale) r = sd_bus_message_read(m, "n", &scale);
  if (r >= 0) r = sd_bus_message_read(m, "b", &scoped);
  if (r < 0) return r;
  Service& service = service_of(userdata);
  const std::string owner = service.owner_of(m, scoped != 0);
  return reply_status(m, error, service.holdings().blanket(owner, group, direction, scale));
}

}  // namespace

TAVRIND_HANDLER(method_lock) { return lock_call(m, userdata, error, false, 0); }
TAVRIND_HANDLER(method_unlock) { return lock_call(m, userdata, error, false, kPass); }
TAVRIND_HANDLER(method_scale) { return lock_call(m, userdata, error, true, kPass); }
TAVRIND_HANDLER(method_lock_all) { return blanket_call(m, userdata, error, false, 0); }
TAVRIND_HANDLER(method_unlock_all) { return blanket_call(m, userdata, error, false, kPass); }
TAVRIND_HANDLER(method_scale_all) { return blanket_call(m, userdata, error, true, kPass); }

TAVRIND_HANDLER(method_reset) {
  Service& service = service_of(userdata);
  const TavrinStatus status = tavrin_device_reset(service.device());
  if (status == TAVRIN_OK) service.holdings().forget();
  return reply_status(m, error, status);
}

TAVRIND_HANDLER(method_reapply) {
  return reply_status(m, error, tavrin_device_reapply(service_of(userdata).device()));
}

}  // namespace tavrind
