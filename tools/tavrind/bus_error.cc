/*
 * Turns library statuses into D-Bus error replies. error_name joins a fixed prefix to the status
 * name rewritten in camel case. library_error and bad_argument fill an sd_bus_error and return the
 * negative errno that a method handler passes back to sd-bus.
 */
#include "bus_error.h"

#include <cctype>
#include <cerrno>
#include <string_view>

namespace tavrind {

namespace {

constexpr std::string_view kErrorPrefix = "org.tavrin.Error.";

// "TAVRIN_ERR_LOCK_SCALE_RANGE" -> "LockScaleRange".
std::string camel_case(std::string_view status_name) {
  constexpr std::string_view kStatusPrefix = "TAVRIN_ERR_";
  // The TAVRIN_ERR_ prefix is removed only when it is present, so any other name is camel-cased
  // whole: "TAVRIN_OK" gives "TavrinOk".
  if (status_name.substr(0, kStatusPrefix.size()) == kStatusPrefix) {
    status_name.remove_prefix(kStatusPrefix.size());
  }
  std::string out;
  bool word_start = true;
  for (char c : status_name) {
    // Underscores are dropped and mark the start of a word, so a run of them acts as one break:
    // "LOCK__X" gives "LockX".
    if (c == '_') {
      word_start = true;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    out += static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
    word_start = false;
  }
  return out;
}

}  // namespace

std::string error_name(TavrinStatus status) {
  return std::string(kErrorPrefix) + camel_case(tavrin_status_name(status));
}

int library_error(sd_bus_error* error, TavrinStatus status) {
  char message[1024];
  tavrin_last_error_message(message, sizeof message);
  const std::string name = error_name(status);
  // When the calling thread has no last error message, the status name itself becomes the message
  // text.
  sd_bus_error_set(error, name.c_str(), message[0] != '\0' ? message : tavrin_status_name(status));
  return -EIO;
}

int bad_argument(sd_bus_error* error, const std::string& message) {
  sd_bus_error_set(error, error_name(TAVRIN_ERR_INVALID_ARGUMENT).c_str(), message.c_str());
  return -EINVAL;
}

}  // namespace tavrind
