#include "capi/patches_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capi/record.h"

namespace tavrin::capi {

static_assert(sizeof(TavrinPatch) == 520);
static_assert(offsetof(TavrinPatch, section) == 0);
static_assert(offsetof(TavrinPatch, param1) == 1);
static_assert(offsetof(TavrinPatch, param2) == 2);
static_assert(offsetof(TavrinPatch, reserved) == 3);
static_assert(offsetof(TavrinPatch, param16) == 4);
static_assert(offsetof(TavrinPatch, data_len) == 6);
static_assert(offsetof(TavrinPatch, data) == 8);

static_assert(sizeof(TavrinPatchEntry) == 8);
static_assert(offsetof(TavrinPatchEntry, param16) == 4);
static_assert(offsetof(TavrinPatchEntry, value) == 6);

static_assert(sizeof(bool) == 1);
static_assert(sizeof(TavrinPatchSet) == 134);
static_assert(offsetof(TavrinPatchSet, flags) == 0);
static_assert(offsetof(TavrinPatchSet, count) == 4);
static_assert(offsetof(TavrinPatchSet, entries) == 6);

namespace {

constexpr std::size_t kDataArray = sizeof(TavrinPatch::data);
constexpr std::size_t kMaxEntries = sizeof(TavrinPatchSet::entries) / sizeof(TavrinPatchEntry);

}  // namespace

std::optional<Patch> patch_from_c(const TavrinPatch& record) {
  if (record.section > kMaxPatchSection) return std::nullopt;
  Patch patch{record.section, record.param1, record.param2, record.param16, {}};
  patch.data.assign(record.data,
                    record.data + std::min<std::size_t>(record.data_len, kDataArray));
  return patch;
}

void write_patch(const Patch& patch, TavrinPatch& out) {
  const std::size_t n = std::min(patch.data.size(), kDataArray);
  out.section = patch.section;
  out.param1 = patch.param1;
  out.param2 = patch.param2;
  out.param16 = patch.param16;
  out.data_len = static_cast<std::uint16_t>(n);
  std::memset(out.data, 0, sizeof out.data);
  if (n > 0) std::memcpy(out.data, patch.data.data(), n);
}

TavrinPatchSet patch_set_to_c(const PatchSet& set) {
  auto record = zeroed_record<TavrinPatchSet>();
  for (std::size_t i = 0; i < set.flags.size(); ++i) record.flags[i] = set.flags[i];
  const std::size_t n = std::min(set.entries.size(), kMaxEntries);
  record.count = static_cast<std::uint16_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PatchEntry& e = set.entries[i];
    record.entries[i] = TavrinPatchEntry{e.section, e.param1, e.param2, 0, e.param16, e.value};
  }
  return record;
}

}  // namespace tavrin::capi
