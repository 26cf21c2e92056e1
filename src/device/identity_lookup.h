// The USB serial number recorded for a session at open, found by looking
// up the one tty the path names instead of scanning every tty.
//
// Pure lookups with no shared state; call them from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The serial number of the box port whose device node is `path`, compared
// component by component as file-system paths ("/dev//ttyACM0" names
// "/dev/ttyACM0"; symbolic links and ".." are not resolved). Nothing when
// no box port has that node or its bridge reports no serial number: the
// answer a scan of every box port would give, at the cost of one lookup.
std::optional<std::string> box_serial_at(std::string_view path);

}  // namespace tavrin
