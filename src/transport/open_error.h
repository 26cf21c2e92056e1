// The error a failed port open reports: the path and what is wrong in
// words, with the system's description and errno kept.
//
// Pure function; call it from any thread.
#pragma once

#include <string_view>

#include "error/error.h"

namespace tavrin {

// Error::Io for `errnum` met while opening `path`:
//   EBUSY         "<path> is busy: another session or program has it open"
//   EACCES, EPERM "no permission to open <path>: <description> (os error N);
//                  install the udev rule or join the group that owns the port"
//   ENOENT        "<path> does not exist: <description> (os error N)"
//   ENOTTY, EINVAL "<path> is not a serial port: <description> (os error N)"
//   anything else "cannot open <path>: <description> (os error N)"
// each after "io error: ".
Error open_error(std::string_view path, int errnum);

}  // namespace tavrin
