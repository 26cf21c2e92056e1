// Comparing file-system paths component by component, without touching the
// file system: "/dev//ttyACM0", "/dev/./ttyACM0" and "/dev/ttyACM0/" all
// name "/dev/ttyACM0". Symbolic links and ".." are not resolved.
//
// Pure functions; call them from any thread.
#pragma once

#include <string_view>

namespace tavrin {

bool same_path(std::string_view a, std::string_view b);

}  // namespace tavrin
