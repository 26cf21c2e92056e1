// What every tavrinctl command shares: the command table entry, the
// context the global options give, argument parsing that names what is
// wrong, opening the target box and reporting failures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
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

// The global options: which box (a port path, an id, or the first found)
// and whether data is printed as JSON.
struct Context {
  std::string port;
  std::string id;
  bool json = false;
  bool direct = false;  // --direct: open the box even when tavrind holds it
};

// The box the command talks to and the global options.
using Target = Context;
using Args = std::span<const std::string_view>;

struct Command {
  const char* name;
  const char* synopsis;  // the arguments after the name
  const char* summary;   // one line for the command list
  const char* details;   // the rest of `tavrinctl NAME --help`
  int (*run)(const Context& ctx, Args args);
};

// The commands in the order --help lists them (commands.cc).
const std::vector<Command>& commands();

// A bad argument: main prints it as one line and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- argument parsing (args.cc); each throws UsageError naming the
// ---- argument, the value and what is accepted.
void expect_count(Args args, std::size_t low, std::size_t high, const char* what);
// A whole number, decimal or 0x hex, within [low, high]: "<name> <text> is
// out of range <low>–<high>" or "<name> <text> is not a number".
long parse_number(std::string_view name, std::string_view text, long low, long high);
// The same without a message: nullopt when the text is not a number or is
// out of range.
std::optional<long> try_parse_number(std::string_view text, long low, long high);
// "button:N" (0–255), "key:N" (0–255) or "media:N" (0–65535).
TavrinUsage parse_usage(std::string_view text);
std::optional<TavrinUsage> try_parse_usage(std::string_view text);
// "button:N", "key:N" or "media:N" with any 16-bit N; nullopt otherwise.
std::optional<TavrinUsage> parse_usage_text(std::string_view text);
uint8_t parse_direction(std::string_view text);
std::optional<uint8_t> try_parse_axis(std::string_view text);
std::optional<uint8_t> try_parse_group(std::string_view text);
// Refuses anything that looks like an option: commands take none but those
// they name.
void no_options(Args args);

// ---- names the way a user types them (names.cc)
std::string usage_text(TavrinUsage usage);          // "key:4"
const char* axis_name(uint8_t axis);                 // "x"
const char* group_name_of_class(uint8_t cls);        // "buttons"
const char* direction_name(uint8_t direction);       // "both"
const char* kind_name(uint8_t kind);                 // "mouse"
const char* log_level_name(uint8_t level);           // "info"

// ---- locks (locks.cc)
// Blocking TARGET (as `lock` takes it) in both directions, to run once
// the box is open; throws UsageError for a bad target.
std::function<TavrinStatus(TavrinDevice*)> parse_block(std::string_view target);
// The box's lock table in one line ("key:4 blocked, buttons blocked",
// "none"), or why it could not be read.
std::string box_locks_line(TavrinDevice* d);

// ---- the box and failures (session.cc)
std::string last_error();
// Prints "tavrinctl: <what>: <last error>" and a hint where one helps;
// returns the exit code for the status.
int report_failure(const char* what, TavrinStatus status);
// Opens the target box; on failure reports and returns null with *exit_code set.
TavrinDevice* open_target(const Context& ctx, int* exit_code);
// Opens the box, runs `work`, frees the box; a failure of `work` is
// reported as `what`.
template <class Work>
int with_device(const Context& ctx, const char* what, Work&& work) {
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device == nullptr) return exit_code;
  const TavrinStatus status = work(device);
  if (status != TAVRIN_OK) exit_code = report_failure(what, status);
  tavrin_device_free(device);
  return exit_code;
}
// Prints "tavrinctl: note: <text>" on stderr: the command did less than
// its words suggest.
void note(const std::string& text);

}  // namespace tavrinctl
