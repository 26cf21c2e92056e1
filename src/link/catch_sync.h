// The catch-table frames that turn the box's table from one state into
// another: removals of what goes, then adds of what is new or whose capture
// changed. When a blanket entry (every class) must go, one blanket removal
// FF FF FF 00 00 00 clears the box's table and every wanted entry is added
// again.
//
// Pure; call it from any thread.
#pragma once

#include <vector>

#include "types/catch_filter.h"
#include "util/bytes.h"

namespace tavrin {

// The FrameType::CatchEntry payloads, in the order they must be sent.
std::vector<Bytes> catch_sync_payloads(const FilterSet& old_table, const FilterSet& new_table);

}  // namespace tavrin
