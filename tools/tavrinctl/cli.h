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

#include "report.h"
#include "tavrin.h"

namespace tavrinctl {

// The one table of exit codes, the same for every command (--help, the
// README and the man page print it).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;      // the box or the link failed otherwise
inline constexpr int kExitUsage = 2;        // a bad argument, option or file
inline constexpr int kExitNotFound = 3;     // no box found
inline constexpr int kExitProtocol = 4;     // the box speaks another protocol version
inline constexpr int kExitRefused = 5;      // the box refused (a firmware step, clip frames)
inline constexpr int kExitNoAnswer = 6;     // the box stopped answering
inline constexpr int kExitGone = 7;         // the box went away
inline constexpr int kExitInterrupted = 130;  // Ctrl-C ended a command that had more to do
inline constexpr const char* kExitTable =
    "exit codes:\n"
    "  0    done\n"
    "  1    the box or the link failed\n"
    "  2    bad usage: a bad argument, option or file\n"
    "  3    no box found\n"
    "  4    the box speaks another protocol version\n"
    "  5    the box refused (a firmware step, clip frames)\n"
    "  6    the box stopped answering\n"
    "  7    the box went away\n"
    "  130  interrupted (Ctrl-C during flash)\n";

// The global options: which box (a port path, an id, or the first found)
// and whether data is printed as JSON.
struct Context {
  std::string port;
  std::string id;
  bool json = false;
  bool direct = false;  // --direct: open the box itself, never through tavrind
  // The command's name and its arguments as typed, for results and
  // messages.
  std::string command;
  std::vector<std::string> args;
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
const Command* find_command(std::string_view name);
// `tavrinctl NAME --help` (main.cc).
void print_command_help(const Command& c);

// A bad argument: main prints it as one line and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file argument that cannot be used: main prints it as one line naming
// the file and the reason, and exits 2.
struct FileError : std::runtime_error {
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
const char* catch_class_name(uint8_t cls);           // "hid-in"
const char* flow_name(uint8_t direction);            // "in", "out", "both"

// ---- locks (locks.cc)
// Blocking TARGET (as `lock` takes it) in both directions, and undoing
// that, to run once the box is open; throws UsageError for a bad target.
struct Block {
  std::string target;  // as typed
  std::function<TavrinStatus(TavrinDevice*)> set;
  std::function<TavrinStatus(TavrinDevice*)> undo;
};
Block parse_block(std::string_view target);
// The box's lock table in one line ("key:4 blocked, buttons blocked",
// "none"), or why it could not be read.
std::string box_locks_line(TavrinDevice* d);

// ---- the box and failures (session.cc)
std::string last_error();
// Errors as one JSON object per line on stderr ({"error", "status"}) instead
// of "tavrinctl: ..." lines; main sets it from --json.
void set_json_errors(bool json);
bool json_errors();
// One error line (and a hint line when given), or its JSON object.
void say_error(const std::string& text, const char* status, const std::string& hint = "");
// The exit code of the table for a library status.
int exit_code_for(TavrinStatus status);
// A library failure as a sentence in the user's terms; `subject` is what
// the user typed that the failure is about (may be empty).
std::string user_words(TavrinStatus status, const std::string& message,
                       const std::string& subject);
// Says "<what>: <user words>" and a hint where one helps; returns the exit
// code for the status.
int report_failure(const char* what, TavrinStatus status, const std::string& subject = "");
// Under --json: {"ok":true,"command":NAME, ...result} on stdout; nothing
// otherwise.
void print_done(const Context& ctx, const std::vector<Field>& result);
// {"args": [...]} as typed.
Field arguments_field(const Context& ctx);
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

// The same for a command that changes the box: a failure names what was
// typed, and under --json a success prints the result (print_done) with
// the arguments as typed.
template <class Work>
int change_device(const Context& ctx, const char* what, Work&& work) {
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device == nullptr) return exit_code;
  const TavrinStatus status = work(device);
  if (status != TAVRIN_OK) {
    std::string typed;
    for (const std::string& a : ctx.args) typed += (typed.empty() ? "" : " ") + a;
    exit_code = report_failure(what, status, typed);
  } else {
    print_done(ctx, {arguments_field(ctx)});
  }
  tavrin_device_free(device);
  return exit_code;
}

}  // namespace tavrinctl
