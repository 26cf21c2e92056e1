// Runs parse_resp on arbitrary payloads and checks what a decoded record
// promises: the kind matches the payload's query id, modes are in range,
// text is valid UTF-8. Also checks lossy UTF-8 decoding on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "protocol/patch_payload.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "protocol/rewrite_payload.h"
#include "util/utf8.h"

namespace {

// Aborts on any broken promise, so the fuzzer records the input that broke it as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// Lossy decoding must always yield valid UTF-8, and must give back the input byte for byte when
// the input already was valid UTF-8.
void check_lossy_utf8(std::span<const std::uint8_t> bytes) {
  const std::string text = tavrin::utf8_lossy(bytes);
  check(tavrin::is_valid_utf8(text));
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (tavrin::is_valid_utf8(raw)) check(text == raw);
}

// Visitor over the record parse_resp decoded; p is the whole payload and p[0] its query id, so
// every overload first checks that the record's kind matches that id and the payload's minimum
// length.
struct RecordCheck {
  std::span<const std::uint8_t> p;

  // All option replies share one query id; the second byte says which option the reply carries.
  bool option_is(std::uint8_t id) const {
    return p[0] == tavrin::query_id::kOption && p[1] == id;
  }

  void operator()(const tavrin::Version& v) const {
    check(p[0] == tavrin::query_id::kVersion && p.size() >= 11);
    check(tavrin::is_valid_utf8(v.name));
    check(v.mac_hex().size() == 12);
  }
  void operator()(const tavrin::Health&) const { check(p[0] == tavrin::query_id::kHealth); }
  void operator()(const tavrin::DeviceInfo& d) const {
    check(p[0] == tavrin::query_id::kDeviceInfo && p.size() >= 11);
    check(d.kind <= tavrin::DeviceInfo::kMouse);
    check(tavrin::is_valid_utf8(d.name));
  }
  void operator()(const tavrin::Caps&) const { check(p[0] == tavrin::query_id::kCaps); }
  void operator()(const tavrin::Rate&) const { check(p[0] == tavrin::query_id::kRate); }
  void operator()(const tavrin::Stats&) const {
    check(p[0] == tavrin::query_id::kStats && p.size() >= 31);
  }
  void operator()(const tavrin::ImperfectStatus&) const {
    check(option_is(tavrin::option_id::kImperfect));
  }
  void operator()(const tavrin::MovementRiding& m) const {
    check(option_is(tavrin::option_id::kMovementRiding));
    check(!m.duration || m.duration->count() > 0);
  }
  void operator()(const tavrin::EmitPaceStatus& e) const {
    check(option_is(tavrin::option_id::kEmitPace) && p.size() >= 12);
    check(e.mode <= 2);
    // The pacing value is only carried in mode 2; in modes 0 and 1 it must come out as zero.
    check(e.mode == 2 || e.mode_value == 0);
    check(!e.optional_value || *e.optional_value != 0);
  }
  void operator()(const tavrin::Bearing& b) const {
    check(option_is(tavrin::option_id::kBearing));
    check(b.mode <= 1);
  }
  void operator()(const tavrin::RenderStatus& r) const {
    check(option_is(tavrin::option_id::kRender));
    check(r.mode <= 3);
  }
  void operator()(const tavrin::SpreadStatus&) const {
    check(option_is(tavrin::option_id::kSpread));
  }
  void operator()(const tavrin::FirmwareInfo& f) const {
    check(p[0] == tavrin::query_id::kFirmwareInfo && p.size() >= 17);
    // The second chip is present exactly when payload byte 6 is non-zero.
    check(f.chip1.has_value() == (p[6] != 0));
    check(f.chip0.clipped_state() <= 5);
  }
  void operator()(const tavrin::Locks& l) const {
    check(p[0] == tavrin::query_id::kLocks && p.size() >= 2);
    // Every entry came from inside the payload, and names something.
    check(l.entries.size() <= p[1] && p.size() >= 2 + 6 * std::size_t{p[1]});
    for (const tavrin::LockEntry& e : l.entries) {
      check(tavrin::raw(e.direction) <= 4);
      check(e.target.is_axis() ? e.target.id <= 3 : e.target.cls <= 2);
    }
  }
  // The catch state and the clip report have targets of their own; here
  // only their kind and their bounds.
  void operator()(const tavrin::CatchState& c) const {
    check(p[0] == tavrin::query_id::kCatchState && p.size() >= 19);
    // The entry count is byte 18, read only after the length check above shows it exists.
    check(c.entries.size() <= p[18]);
  }
  void operator()(const tavrin::ClipStatus& c) const {
    check(p[0] == tavrin::query_id::kClipStatus && p.size() > 30);
    // Byte 30 is the held count, which the record must match exactly rather than merely stay
    // under; size > 30 keeps that index in range.
    check(c.state <= 3 && c.held.size() == p[30]);
  }
  // The three tables: every entry came from inside the payload, whose
  // count the decoder checked against its length.
  void operator()(const tavrin::RewriteTable& t) const {
    check(p[0] == tavrin::query_id::kRewriteTable && p.size() >= 4);
    // Twelve-byte entries after four header bytes: a count of 2 needs at least 28 bytes.
    check(t.entries.size() <= p[3] && p.size() >= 4 + 12 * std::size_t{p[3]});
    for (const auto& e : t.entries) check(tavrin::raw(e.direction) <= 4);
  }
  void operator()(const tavrin::PatchSet& s) const {
    check(p[0] == tavrin::query_id::kPatchSet && p.size() >= 3);
    check(s.entries.size() <= p[2] && p.size() >= 3 + 7 * std::size_t{p[2]});
    for (const auto& e : s.entries) check(e.section <= tavrin::kMaxPatchSection);
  }
  void operator()(const tavrin::Transforms& t) const {
    check(p[0] == tavrin::query_id::kTransforms && p.size() >= 3);
    check(t.entries.size() <= p[2] && p.size() >= 3 + 7 * std::size_t{p[2]});
  }
};

// The one-rule and one-patch replies have decoders of their own.
void check_entry_decoders(std::span<const std::uint8_t> p) {
  // A rule reply is 11 header bytes, then match and mask of one length, then the payload, and
  // nothing may be left over: a 4-byte match with a 3-byte payload makes 11 + 8 + 3 = 22 bytes.
  if (const auto rule = tavrin::parse_rewrite_rule(p)) {
    check(p.size() > 10 && rule->match.size() == rule->mask.size());
    check(11 + rule->match.size() * 2 + rule->payload.size() == p.size());
  }
  if (const auto patch = tavrin::parse_patch_entry(p)) {
    check(p.size() > 6 && patch->section <= tavrin::kMaxPatchSection);
    // A patch entry is 7 header bytes followed by its data, with no trailing bytes.
    check(7 + patch->data.size() == p.size());
  }
}

}  // namespace

// The lossy decoder and the entry decoders see every input; the per-record checks run only on
// payloads that parse_resp decodes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  check_lossy_utf8(payload);
  check_entry_decoders(payload);
  const auto resp = tavrin::parse_resp(payload);
  if (!resp) return 0;
  // A decoded record implies at least one byte, which every overload's read of p[0] relies on.
  check(!payload.empty());
  std::visit(RecordCheck{payload}, *resp);
  return 0;
}
