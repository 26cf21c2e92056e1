// tavrinctl: look at and drive a Tavrin box from the command line.
//
//   tavrinctl [--port PATH | --id ID] [--json] COMMAND [ARGS]
//
// Without --port or --id the first box found is used. The exit codes are
// one table for every command (kExitTable in cli.h).
#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "service_route.h"

namespace tavrinctl {

namespace {

void usage(FILE* to) {
  std::fprintf(to,
               "usage: tavrinctl [--port PATH | --id ID] [--json] COMMAND [ARGS]\n"
               "       tavrinctl COMMAND --help | --help | --version\n"
               "\ncommands:\n");
  for (const Command& c : commands()) {
    const std::string head = std::string(c.name) + (c.synopsis[0] ? " " : "") + c.synopsis;
    std::fprintf(to, "  %-28s %s\n", head.c_str(), c.summary);
  }
  std::fprintf(to,
               "\noptions:\n"
               "  --port PATH, --port=PATH   the box on this serial port\n"
               "  --id ID, --id=ID           the box with this MAC address or USB serial number\n"
               "  --json                     print data as JSON (streams: one object per line)\n"
               "  --direct                   open the box itself, never through tavrind\n"
               "  -h, --help                 this text; after a command, that command's help\n"
               "  --version                  the versions of tavrinctl and the library\n"
               "\nWithout --port or --id the first box found is used. Under --json every\n"
               "command prints one compact JSON document per line, and errors are JSON\n"
               "objects on stderr: {\"error\": TEXT, \"status\": \"TAVRIN_ERR_...\"}.\n\n%s",
               kExitTable);
}

// One short line and a pointer to the help; exit code 2.
int usage_error(const std::string& message, const Command* c) {
  if (c != nullptr) {
    say_error(std::string(c->name) + ": " + message + " (see 'tavrinctl " + c->name + " --help')",
              "TAVRIN_ERR_INVALID_ARGUMENT");
  } else {
    say_error(message + " (see 'tavrinctl --help')", "TAVRIN_ERR_INVALID_ARGUMENT");
  }
  return kExitUsage;
}

// The value of "--name VALUE" or "--name=VALUE" at args[i] (moving i past
// it), nothing when args[i] is not that option.
std::optional<std::string> option_value(const std::vector<std::string_view>& args,
                                        std::size_t& i, std::string_view name) {
  const std::string_view a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value");
    return std::string(args[++i]);
  }
  if (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=') {
    return std::string(a.substr(name.size() + 1));
  }
  return std::nullopt;
}

struct Parsed {
  Context ctx;
  const Command* command = nullptr;
  std::vector<std::string_view> rest;  // the command's own arguments
  bool help = false;
  bool version = false;
};

// Global options may stand before or after the command name; everything
// else after the name belongs to the command. "--" ends the options.
Parsed parse(const std::vector<std::string_view>& args) {
  Parsed p;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (!options_done) {
      if (a == "--") {
        options_done = true;
        continue;
      }
      if (auto v = option_value(args, i, "--port")) {
        if (v->empty()) throw UsageError("--port needs a path");
        p.ctx.port = *v;
        continue;
      }
      if (auto v = option_value(args, i, "--id")) {
        if (v->empty()) throw UsageError("--id needs an id");
        p.ctx.id = *v;
        continue;
      }
      if (a == "--json") {
        p.ctx.json = true;
        continue;
      }
      if (a == "--direct") {
        p.ctx.direct = true;
        continue;
      }
      if (a == "-h" || a == "--help") {
        p.help = true;
        continue;
      }
      if (a == "--version") {
        p.version = true;
        continue;
      }
    }
    if (p.command == nullptr) {
      if (a.starts_with("-") && !options_done) {
        throw UsageError("unknown option '" + std::string(a) + "'");
      }
      p.command = find_command(a);
      if (p.command == nullptr) throw UsageError("unknown command '" + std::string(a) + "'");
      continue;
    }
    p.rest.push_back(a);
  }
  if (!p.ctx.port.empty() && !p.ctx.id.empty()) {
    throw UsageError("--port and --id cannot be used together");
  }
  return p;
}

int run(const std::vector<std::string_view>& args) {
  Parsed p;
  // --json anywhere makes even a bad command line answer in JSON.
  for (std::string_view a : args) {
    if (a == "--") break;
    if (a == "--json") set_json_errors(true);
  }
  try {
    p = parse(args);
  } catch (const UsageError& e) {
    return usage_error(e.what(), nullptr);
  }
  if (p.version) {
    std::printf("tavrinctl %s (libtavrin %s, ABI %u)\n", TAVRIN_VERSION_STRING,
                tavrin_version_string(), static_cast<unsigned>(tavrin_abi_version()));
    return kExitOk;
  }
  if (p.help && p.command != nullptr) {
    print_command_help(*p.command);
    return kExitOk;
  }
  if (p.help) {
    usage(stdout);
    return kExitOk;
  }
  if (p.command == nullptr) return usage_error("no command given", nullptr);
  p.ctx.command = p.command->name;
  p.ctx.args.assign(p.rest.begin(), p.rest.end());
  try {
    if (auto code = route_through_service(p.ctx, *p.command, p.rest)) return *code;
    return p.command->run(p.ctx, p.rest);
  } catch (const UsageError& e) {
    return usage_error(e.what(), p.command);
  } catch (const FileError& e) {
    say_error(e.what(), "TAVRIN_ERR_INVALID_ARGUMENT");
    return kExitUsage;
  } catch (const std::exception& e) {
    // Never an abort: whatever escaped a command is one line and exit 1.
    say_error(std::string(p.command->name) + ": " + e.what(), "TAVRIN_ERR_INTERNAL");
    return kExitFailure;
  }
}

}  // namespace

void print_command_help(const Command& c) {
  std::printf("usage: tavrinctl [--port PATH | --id ID] [--json] %s%s%s\n\n%s\n", c.name,
              c.synopsis[0] ? " " : "", c.synopsis, c.summary);
  if (c.details[0]) std::printf("\n%s\n", c.details);
}

const Command* find_command(std::string_view name) {
  for (const Command& c : commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace tavrinctl

int main(int argc, char** argv) {
  // A closed pipe (tavrinctl ... | head -1) is a write error the commands
  // see, so that those which set something for their session remove it.
  signal(SIGPIPE, SIG_IGN);
  return tavrinctl::run(std::vector<std::string_view>(argv + 1, argv + argc));
}
