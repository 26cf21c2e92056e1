/*
 * Turns library failures into a printed message and an exit code, and opens the box a command is
 * aimed at. When opening fails, open_target calls report_failure itself, so a caller only has to
 * check for null and return the exit code it was given.
 */
#include <cstdio>
#include <string>

#include "commands.h"

namespace tavrinctl {

namespace {

// The first call, with no buffer, supplies the size of the string; the second call writes the
// message into it. size() + 1 leaves room for the null that std::string keeps after its
// characters.
std::string last_error() {
  std::string text(tavrin_last_error_message(nullptr, 0), '\0');
  tavrin_last_error_message(text.data(), text.size() + 1);
  return text;
}

}  // namespace

int report_failure(const char* what, TavrinStatus status) {
  std::fprintf(stderr, "tavrinctl: %s: %s\n", what, last_error().c_str());
  // Not found gives 3, protocol mismatch 4, invalid argument 2, and every other status 1.
  switch (status) {
    case TAVRIN_ERR_NOT_FOUND:
      return kExitNotFound;
    case TAVRIN_ERR_PROTOCOL_VERSION:
      // This is a second line, printed after the generic one, giving the protocol number the box
      // reported.
      std::fprintf(stderr, "tavrinctl: the box speaks protocol %u; this tool needs 9 (update the "
                   "box's firmware or the library)\n",
                   static_cast<unsigned>(tavrin_last_error_proto_ver()));
      return kExitProtocol;
    case TAVRIN_ERR_INVALID_ARGUMENT:
      return kExitUsage;
    default:
      return kExitFailure;
  }
}

TavrinDevice* open_target(const Target& target, int* exit_code) {
  TavrinDevice* device = nullptr;
  TavrinStatus status;
  const char* what;
  // A port takes precedence over an id when both are set; with neither set, the first box found is
  // used.
  if (!target.port.empty()) {
    status = tavrin_device_open(target.port.c_str(), &device);
    what = "opening the box";
  } else if (!target.id.empty()) {
    status = tavrin_device_open_by_id(target.id.c_str(), &device);
    what = "opening the box by id";
  } else {
    status = tavrin_device_find(&device);
    what = "finding a box";
  }
  if (status != TAVRIN_OK) {
    *exit_code = report_failure(what, status);
    return nullptr;
  }
  return device;
}

}  // namespace tavrinctl
