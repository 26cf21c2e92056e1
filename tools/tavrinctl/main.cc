// tavrinctl: look at and drive a Tavrin box from the command line.
//
//   tavrinctl [--port PATH | --id ID] COMMAND [ARGS]
//
// Without --port or --id the first box found is used. Exit codes: 0 done,
// 1 the box or the link failed, 2 bad usage, 3 no box found, 4 the box
// speaks another protocol version.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "tavrin.h"

namespace {

void usage(FILE* to) {
  std::fprintf(to,
               "usage: tavrinctl [--port PATH | --id ID] COMMAND [ARGS]\n"
               "\n"
               "commands:\n");
  for (const tavrinctl::Command& c : tavrinctl::commands()) {
    std::fprintf(to, "  %-28s %s\n", c.synopsis, c.help);
  }
  std::fprintf(to,
               "\nWithout --port or --id the first box found is used.\n"
               "Exit codes: 0 done, 1 failure, 2 bad usage, 3 no box found,\n"
               "4 the box speaks another protocol version.\n");
}

}  // namespace

int main(int argc, char** argv) {
  tavrinctl::Target target;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--help") {
      usage(stdout);
      return 0;
    }
    if ((args[i] == "--port" || args[i] == "--id") && i + 1 < args.size()) {
      (args[i] == "--port" ? target.port : target.id) = std::string(args[i + 1]);
      ++i;
      continue;
    }
    std::fprintf(stderr, "tavrinctl: unknown option %.*s\n", static_cast<int>(args[i].size()),
                 args[i].data());
    usage(stderr);
    return tavrinctl::kExitUsage;
  }
  if (i == args.size()) {
    usage(stderr);
    return tavrinctl::kExitUsage;
  }
  const std::string_view name = args[i];
  const std::vector<std::string_view> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                           args.end());
  for (const tavrinctl::Command& c : tavrinctl::commands()) {
    if (name == c.name) return c.run(target, rest);
  }
  std::fprintf(stderr, "tavrinctl: unknown command %.*s\n", static_cast<int>(name.size()),
               name.data());
  usage(stderr);
  return tavrinctl::kExitUsage;
}
