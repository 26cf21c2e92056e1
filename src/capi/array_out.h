// The shape every array-filling export shares: (array or null, capacity,
// total pointer or null). The items are listed and converted to C records,
// items that do not convert being left out; the number of records goes to
// the total, min(capacity, that number) records are copied, and the number
// copied is returned; with a null array nothing is copied and 0 is
// returned. An internal fault returns 0 and leaves the last error alone, as
// for every plain-value export.
//
// Call from any thread; `list` and `to_c` run on the caller's thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "capi/error.h"

namespace tavrin::capi {

// `list()` gives the items; `to_c(item, record)` fills one record and
// returns false for an item that has no C form.
template <class Record, class List, class ToC>
std::size_t fill_array(Record* out, std::size_t capacity, std::size_t* total, List&& list,
                       ToC&& to_c) noexcept {
  return guard<std::size_t>(0, [&]() -> std::size_t {
    std::vector<Record> records;
    for (const auto& item : list()) {
      Record record;
      if (to_c(item, record)) records.push_back(record);
    }
    if (total != nullptr) *total = records.size();
    if (out == nullptr) return 0;
    const std::size_t copied = std::min(capacity, records.size());
    std::copy_n(records.begin(), copied, out);
    return copied;
  });
}

}  // namespace tavrin::capi
