// Names the calling thread for debuggers and ps. Linux keeps at most 15
// characters; a longer name is cut to its first 15.
#pragma once

#include <string_view>

namespace tavrin {

void set_current_thread_name(std::string_view name);

}  // namespace tavrin
