/*
 * Builds the C records for the version, a cloned device and a box list entry. Text fields are
 * written with copy_text. Box info is the only conversion that can fail: it zeroes the whole
 * record first, then returns false before the version and device info are written if port_to_c
 * cannot fit the port.
 */
#include "capi/convert_session.h"

#include <algorithm>
#include <cstddef>

#include "capi/convert.h"
#include "capi/ports.h"
#include "capi/record.h"

static_assert(sizeof(TavrinVersion) == 43);
static_assert(alignof(TavrinVersion) == 1);
static_assert(offsetof(TavrinVersion, proto) == 0);
static_assert(offsetof(TavrinVersion, version_bytes) == 1);
static_assert(offsetof(TavrinVersion, mac) == 4);
static_assert(offsetof(TavrinVersion, name) == 10);

static_assert(sizeof(TavrinDeviceInfo) == 140);
static_assert(alignof(TavrinDeviceInfo) == 2);
static_assert(offsetof(TavrinDeviceInfo, ids) == 0);
static_assert(offsetof(TavrinDeviceInfo, flag0) == 8);
static_assert(offsetof(TavrinDeviceInfo, flag1) == 9);
static_assert(offsetof(TavrinDeviceInfo, kind) == 10);
static_assert(offsetof(TavrinDeviceInfo, name) == 11);

static_assert(sizeof(TavrinBoxInfo) == 832);
static_assert(alignof(TavrinBoxInfo) == 2);
static_assert(offsetof(TavrinBoxInfo, port) == 0);
static_assert(offsetof(TavrinBoxInfo, version) == 646);
static_assert(offsetof(TavrinBoxInfo, device_info) == 690);
static_assert(offsetof(TavrinBoxInfo, has_device_info) == 830);

namespace tavrin::capi {

TavrinVersion version_to_c(const Version& version) {
  auto out = zeroed_record<TavrinVersion>();
  out.proto = version.proto;
  // version_bytes and mac are copied whole into their fixed arrays, the name through copy_text.
  std::ranges::copy(version.version_bytes, out.version_bytes);
  std::ranges::copy(version.mac, out.mac);
  copy_text(out.name, version.name);
  return out;
}

TavrinDeviceInfo device_info_to_c(const DeviceInfo& info) {
  auto out = zeroed_record<TavrinDeviceInfo>();
  std::ranges::copy(info.ids, out.ids);
  out.flag0 = info.flag0 ? 1 : 0;
  out.flag1 = info.flag1 ? 1 : 0;
  out.kind = info.kind;
  copy_text(out.name, info.name);
  return out;
}

bool box_info_to_c(const BoxInfo& box, TavrinBoxInfo& out) {
  // Zeroing first keeps has_device_info and device_info at zero when the box has no device info.
  out = zeroed_record<TavrinBoxInfo>();
  // On failure the version and device fields are still zero, but the port record may already be
  // partly written.
  if (!port_to_c(box.port, out.port)) return false;
  out.version = version_to_c(box.version);
  if (box.device_info) {
    out.device_info = device_info_to_c(*box.device_info);
    // has_device_info is the only way callers can tell a filled device_info from an all-zero one.
    out.has_device_info = 1;
  }
  return true;
}

}  // namespace tavrin::capi
