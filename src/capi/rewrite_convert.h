// Conversions between TavrinRewriteRule / TavrinRewriteTable and the
// core's rewrite rules and table.
#pragma once

#include <optional>

#include "tavrin.h"
#include "types/rewrite.h"
#include "types/rewrite_table.h"

namespace tavrin::capi {

// A rule whose class is a rewrite class, direction at most 4 and action at
// most 8; nothing otherwise. The match takes the first min(match_len, 16)
// bytes of its array and zeros up to a longer declared length; the mask
// likewise; the payload the first min(payload_len, 512) bytes.
std::optional<RewriteRule> rewrite_rule_from_c(const TavrinRewriteRule& record);
// Every field, the lengths capped at 16, 16 and 512, zeros past each.
TavrinRewriteRule rewrite_rule_to_c(const RewriteRule& rule);
// The first 32 entries in reply order; the rest of the record zero.
TavrinRewriteTable rewrite_table_to_c(const RewriteTable& table);

}  // namespace tavrin::capi
