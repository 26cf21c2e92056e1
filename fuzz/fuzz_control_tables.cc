// Reads arbitrary payloads as the box's control tables and entries: the
// transform table (query 16), the rewrite table (12) and one rewrite rule
// (13), the staged patch set (14) and one patch (15). Checks what each
// decoded value promises: the whole-table decoders agree with parse_resp,
// keep no more entries than announced and skip only entries that name
// nothing; every kept entry is the one it was read from, which the frame
// the library sends to re-create it shows (a transform, a rewrite rule or
// a patch re-encodes to the same bytes).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "protocol/patch_payload.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "protocol/rewrite_payload.h"
#include "protocol/transform_payload.h"
#include "util/little_endian.h"

using tavrin::fuzz::check;

namespace {

// parse_resp gives the same table for a payload whose byte 0 is its id.
template <class T>
void check_agrees(std::span<const std::uint8_t> p, std::uint8_t id, const std::optional<T>& t) {
  if (p.empty() || p[0] != id) return;
  const auto resp = tavrin::parse_resp(p);
  const T* via_resp = tavrin::resp_as<T>(resp);
  check(t.has_value() == (via_resp != nullptr));
  if (t && via_resp) check(*t == *via_resp);
}

// A table of `count` entries of `entry_size` bytes after `header` bytes
// decodes exactly when every announced entry fits.
bool table_fits(std::span<const std::uint8_t> p, std::size_t header, std::size_t count_at,
                std::size_t entry_size) {
  return p.size() >= header && p.size() >= header + entry_size * p[count_at];
}

bool names_target(std::uint8_t cls, std::uint16_t id) { return cls <= 2 || (cls == 3 && id <= 3); }

void check_transforms(std::span<const std::uint8_t> p) {
  const auto t = tavrin::parse_transforms(p);
  check(t.has_value() == table_fits(p, 3, 2, 7));
  check_agrees(p, tavrin::query_id::kTransforms, t);
  if (!t) return;
  check(t->flag == ((p[1] & 1) != 0));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < p[2]; ++i) {
    const auto e = p.subspan(3 + 7 * i, 7);
    if (e[0] > 1 || !names_target(e[1], tavrin::read_le16(e, 2)) ||
        !names_target(e[4], tavrin::read_le16(e, 5))) {
      continue;
    }
    check(kept < t->entries.size());
    const auto stored = tavrin::StoredTransform::of(t->entries[kept++]);
    const auto wire = tavrin::transform_payload(stored, true);
    for (std::size_t k = 0; k < 7; ++k) check(wire[k] == e[k]);
    check(wire[7] == 1);
  }
  check(kept == t->entries.size());
}

void check_rewrite_table(std::span<const std::uint8_t> p) {
  const auto t = tavrin::parse_rewrite_table(p);
  check(t.has_value() == table_fits(p, 4, 3, 12));
  check_agrees(p, tavrin::query_id::kRewriteTable, t);
  if (!t) return;
  check(t->flag == ((p[1] & 1) != 0) && t->table_byte == p[2]);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < p[3]; ++i) {
    const auto e = p.subspan(4 + 12 * i, 12);
    const bool rewrite_class = (e[0] >= 4 && e[0] <= 9) || e[0] == 255;
    if (!rewrite_class || e[3] > 4 || e[4] > 8) continue;
    check(kept < t->entries.size());
    const tavrin::RewriteEntry& r = t->entries[kept++];
    check(tavrin::raw(r.cls) == e[0] && r.id == tavrin::read_le16(e, 1));
    check(tavrin::raw(r.direction) == e[3] && tavrin::raw(r.action) == e[4]);
    check(r.value8 == e[5] && r.value32 == tavrin::read_le32(e, 6));
    check(r.value16 == tavrin::read_le16(e, 10));
  }
  check(kept == t->entries.size());
}

// A rule reply is the index and then the add frame's bytes with the
// operation byte in between; re-encoding gives them back.
void check_rewrite_rule(std::span<const std::uint8_t> p) {
  const auto rule = tavrin::parse_rewrite_rule(p);
  if (!rule) return;
  check(rule->match.size() == rule->mask.size() && rule->match.size() == p[10]);
  tavrin::StoredRewrite stored{rule->cls,    rule->id,    rule->direction, rule->action,
                               rule->offset, rule->match, rule->mask,      rule->payload};
  const tavrin::Bytes wire = tavrin::rewrite_add_payload(stored);
  check(wire.size() + 2 == p.size());
  for (std::size_t k = 0; k < wire.size(); ++k) {
    if (k != 4) check(wire[k] == p[k + 2]);  // byte 4 is the operation
  }
}

void check_patch_set(std::span<const std::uint8_t> p) {
  const auto s = tavrin::parse_patch_set(p);
  check(s.has_value() == table_fits(p, 3, 2, 7));
  check_agrees(p, tavrin::query_id::kPatchSet, s);
  if (!s) return;
  for (std::size_t bit = 0; bit < 4; ++bit) check(s->flags[bit] == ((p[1] >> bit & 1) != 0));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < p[2]; ++i) {
    const auto e = p.subspan(3 + 7 * i, 7);
    if (e[0] > tavrin::kMaxPatchSection) continue;
    check(kept < s->entries.size());
    const tavrin::PatchEntry& entry = s->entries[kept++];
    check(entry.section == e[0] && entry.param1 == e[1] && entry.param2 == e[2]);
    check(entry.param16 == tavrin::read_le16(e, 3) && entry.value == tavrin::read_le16(e, 5));
  }
  check(kept == s->entries.size());
}

// A patch reply is the index and then the staging frame's bytes.
void check_patch_entry(std::span<const std::uint8_t> p) {
  const auto patch = tavrin::parse_patch_entry(p);
  check(patch.has_value() == (p.size() > 6 && p[2] <= tavrin::kMaxPatchSection));
  if (!patch) return;
  const tavrin::Bytes wire = tavrin::patch_stage_payload(*patch);
  check(wire.size() + 2 == p.size() && std::equal(wire.begin(), wire.end(), p.begin() + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> p(data, size);
  check_transforms(p);
  check_rewrite_table(p);
  check_rewrite_rule(p);
  check_patch_set(p);
  check_patch_entry(p);
  return 0;
}
