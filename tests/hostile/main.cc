// tavrin-hostile: runs hostile-box modes for as long as asked and prints
// what each run saw. Exit status 1 when an invariant broke, 3 (from the
// watchdog) when a call hung.
//
//   tavrin-hostile [--mode NAME|all] [--seconds N] [--threads N] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostile/run.h"

using namespace tavrin::hostile;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: tavrin-hostile [--mode NAME|all] [--seconds N] [--threads N] [--seed N]\n"
               "modes:");
  for (const auto& m : all_modes()) std::fprintf(stderr, " %s", m.name);
  std::fprintf(stderr, " foreign-open\n");
  return 2;
}

bool report(const char* name, const RunReport& r) {
  std::printf("%-14s %s %s\n", name, r.violations.empty() ? "ok    " : "FAILED",
              describe(r).c_str());
  std::fflush(stdout);
  return r.violations.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "all";
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--mode" && has_value) {
      mode = argv[++i];
    } else if (arg == "--seconds" && has_value) {
      options.duration = std::chrono::seconds(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--threads" && has_value) {
      options.threads = static_cast<int>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--seed" && has_value) {
      options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return usage();
    }
  }
  if (options.threads < 1) return usage();
  bool ok = true;
  bool matched = false;
  for (const auto& m : all_modes()) {
    if (mode != "all" && mode != m.name) continue;
    matched = true;
    ok = report(m.name, run_mode(m, options)) && ok;
  }
  if (mode == "all" || mode == "foreign-open") {
    matched = true;
    ok = report("foreign-open", run_foreign_open(options)) && ok;
  }
  if (!matched) return usage();
  return ok ? 0 : 1;
}
