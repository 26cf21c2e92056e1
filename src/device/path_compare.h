// Comparing file-system paths component by component, without touching the
// file system: "/dev//ttyACM0", "/dev/./ttyACM0" and "/dev/ttyACM0/" all
// name "/dev/ttyACM0". Symbolic links and ".." are not resolved.
//
// Pure functions; call them from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

bool same_path(std::string_view a, std::string_view b);

// The kernel name of the device node that `path` names below /dev, read
// the same component-wise way: "/dev//ttyACM0" gives "ttyACM0", and a node
// in a subdirectory, "/dev/usb/tty1", gives "usb!tty1". Nothing for a path
// that is not an absolute one below /dev, or that has a ".." below it.
std::optional<std::string> dev_node_kernel_name(std::string_view path);

}  // namespace tavrin
