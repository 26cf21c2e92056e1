// File arguments, checked before the box is touched: every reason a file
// cannot be used is one FileError naming the file and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrinctl {

// The largest firmware image a chip's slot holds.
inline constexpr std::uint64_t kMaxFirmwareBytes = 64ull << 20;
// The largest clip description read: far more text than a box's clip holds.
inline constexpr std::uint64_t kMaxClipTextBytes = 16ull << 20;

// Reads FILE whole. Throws FileError "FILE: REASON" when it is missing,
// unreadable, a directory, not a regular file (a device or pipe has no
// end), larger than `limit` bytes, or empty; `what` names the content in
// the size message ("a firmware image").
std::vector<std::uint8_t> read_input_file(const std::string& path, std::uint64_t limit,
                                          const char* what);

// Checks that FILE can be created or replaced (a directory or an
// unwritable place is refused), before anything else is done.
void check_output_file(const std::string& path);

}  // namespace tavrinctl
