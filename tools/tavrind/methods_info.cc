// What the box reports about itself, and the service's properties.
#include <cstring>
#include <string>

#include "bus_error.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

TavrinDevice* device_of(void* userdata) { return static_cast<Service*>(userdata)->device(); }

std::string mac_text(const std::uint8_t (&mac)[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

}  // namespace

int reply_status(sd_bus_message* m, sd_bus_error* error, TavrinStatus status) {
  if (status != TAVRIN_OK) return library_error(error, status);
  return sd_bus_reply_method_return(m, "");
}

TAVRIND_HANDLER(method_version) {
  TavrinVersion v{};
  const TavrinStatus status = tavrin_device_query_version(device_of(userdata), &v);
  if (status != TAVRIN_OK) return library_error(error, status);
  char firmware[16];
  std::snprintf(firmware, sizeof firmware, "%u.%u.%u", v.version_bytes[0], v.version_bytes[1],
                v.version_bytes[2]);
  return sd_bus_reply_method_return(m, "ysss", v.proto, firmware, mac_text(v.mac).c_str(), v.name);
}

TAVRIND_HANDLER(method_device_info) {
  TavrinDeviceInfo info{};
  const TavrinStatus status = tavrin_device_device_info(device_of(userdata), &info);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'y', info.ids, sizeof info.ids);
  if (r >= 0)
    r = sd_bus_message_append(reply, "yyys", info.flag0, info.flag1, info.kind, info.name);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

TAVRIND_HANDLER(method_counters) {
  TavrinCounters c{};
  const TavrinStatus status = tavrin_device_counters(device_of(userdata), &c);
  if (status != TAVRIN_OK) return library_error(error, status);
  return sd_bus_reply_method_return(
      m, "ttttt", static_cast<std::uint64_t>(c.frames_sent),
      static_cast<std::uint64_t>(c.frames_received), static_cast<std::uint64_t>(c.checksum_errors),
      static_cast<std::uint64_t>(c.reconnects), static_cast<std::uint64_t>(c.restarts));
}

TAVRIND_HANDLER(method_health) {
  TavrinHealth h{};
  const TavrinStatus status = tavrin_device_query_health(device_of(userdata), &h);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'y', h.flags, sizeof h.flags);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The box's lock table as read back from the box: (target, usage class,
// id, whole class, direction, scale) per entry.
TAVRIND_HANDLER(method_locks) {
  TavrinLocks locks{};
  const TavrinStatus status = tavrin_device_query_locks(device_of(userdata), &locks);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(yyqyyn)");
  for (std::uint16_t i = 0; r >= 0 && i < locks.count && i < 256; ++i) {
    const TavrinLockEntry& e = locks.entries[i];
    r = sd_bus_message_append(reply, "(yyqyyn)", e.target.target, e.target.usage.usage_class,
                              e.target.usage.id, e.whole_class, e.direction, e.scale);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int property_string(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
  const BoxIdentity& id = static_cast<Service*>(userdata)->identity();
  const std::string* value = &id.instance;
  if (std::strcmp(property, "Port") == 0) value = &id.port;
  if (std::strcmp(property, "Serial") == 0) value = &id.serial;
  return sd_bus_message_append(reply, "s", value->c_str());
}

}  // namespace tavrind
