// Device operations for rewrite rules: what the box does with USB packets
// of one traffic class that match a byte pattern. Kept beside Device as
// free functions so that each feature owns its header.
//
// Setting a rule is advanced control: it needs the box's imperfect-clone
// opt-in, read from the box before anything is locked, recorded or sent.
// The box holds at most 32 rules and 2048 payload bytes; both limits are
// checked against the host's record, under the reassert guard, before the
// rule is recorded. A rule is recorded before its frame goes out and the
// record restored when the send fails.
//
// Concurrency: as for Device, any thread at any time; changes are
// serialised by the reassert guard, and the desired-state lock is held only
// around the record, the pool and count checks and the undo.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "types/rewrite.h"
#include "types/rewrite_table.h"
#include "util/result.h"

namespace tavrin {

// The head of a packet the box holds for a rule of each class.
inline constexpr std::size_t kControlHead = 2056;
inline constexpr std::size_t kPacketHead = 64;
// The most payload bytes one rewrite frame carries beside a match and mask
// of `match_len` bytes each.
constexpr std::size_t rewrite_frame_room(std::size_t match_len) { return 501 - 2 * match_len; }

namespace rewrite {
// The record form of a rule: the same fields, copied.
StoredRewrite to_stored(const RewriteRule& rule);
}  // namespace rewrite

// Checks (in order) match and mask lengths, the 16-byte match limit, the
// direction, the action against the class, the frame room and the head,
// then the box's opt-in, then the pool and the 32 slots; records the rule
// and sends an add frame. A rule with a held identity replaces it (and
// moves to the end of the record when its content changed).
Status set_rewrite(const Device& device, const RewriteRule& rule);
// Records the removal of the rule's identity and sends a remove frame; a
// rule that is not held still sends its frame. Needs no opt-in.
Status remove_rewrite(const Device& device, const RewriteRule& rule);
// Empties the record and sends the remove-every-rule frame; on a failed
// send every rule is put back, in order.
Status clear_rewrite(const Device& device);
// The box's table summary (query id 12).
Result<RewriteTable> query_rewrite(const Device& device);
// One rule of the box's table (query id 13 with the index).
Result<RewriteRule> query_rewrite_entry(const Device& device, std::uint8_t index);

}  // namespace tavrin
