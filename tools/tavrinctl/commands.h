// The subcommands of tavrinctl and what they share.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavrin.h"

namespace tavrinctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotFound = 3;
inline constexpr int kExitProtocol = 4;

// Which box the command talks to: a port path, an id, or the first found.
struct Target {
  std::string port;
  std::string id;
};

using Args = std::span<const std::string_view>;

struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  int (*run)(const Target& target, Args args);
};

const std::vector<Command>& commands();

// Prints "tavrinctl: <what>: <last error>" and maps the status to an exit code.
int report_failure(const char* what, TavrinStatus status);

// Opens the target box; on failure reports and returns null with *exit_code set.
TavrinDevice* open_target(const Target& target, int* exit_code);

}  // namespace tavrinctl
