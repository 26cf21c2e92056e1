/*
 * Turns an open's errno into an Io error whose wording names the path and what went wrong.
 */
#include "transport/open_error.h"

#include <fmt/format.h>

#include <cerrno>

namespace tavrin {

Error open_error(std::string_view path, int errnum) {
  switch (errnum) {
    // Built with plain io rather than io_os, so this message carries no system description or
    // errno.
    case EBUSY:
      return Error::io(fmt::format("{} is busy: another session or program has it open", path));
    case EACCES:
    case EPERM:
      // Only this case adds a hint after the system description.
      return Error::io_os(errnum, fmt::format("no permission to open {}: ", path),
                          "; install the udev rule or join the group that owns the port");
    case ENOENT:
      return Error::io_os(errnum, fmt::format("{} does not exist: ", path));
    case ENOTTY:
    case EINVAL:
      return Error::io_os(errnum, fmt::format("{} is not a serial port: ", path));
    default:
      return Error::io_os(errnum, fmt::format("cannot open {}: ", path));
  }
}

}  // namespace tavrin
