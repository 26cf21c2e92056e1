// One hostile-box run: open a session on a HostileBox, turn the box
// hostile, hammer the session through the C interface from several
// threads, free it, and check the invariants:
//
//   - no call returns later than its timeout plus the slack (100 ms; more
//     under sanitizers, which slow everything down);
//   - no call reports success for a reply the box spoiled;
//   - the process's resident memory grows by less than a bound, and by
//     less than a smaller one over the second half of the run (bounded
//     queues are full by then; only unbounded growth goes on);
//   - after the free, the process has the descriptors and threads it had
//     before the open, and the free itself returned promptly.
//
// A watchdog ends the process with a message when a call has not returned
// long after its deadline, so a hang is reported instead of waited out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hostile/hostile_box.h"

namespace tavrin::hostile {

struct RunOptions {
  std::chrono::milliseconds duration{2000};
  int threads = 8;
  std::uint32_t seed = 1;
};

struct RunReport {
  std::uint64_t calls = 0;
  std::uint64_t successes = 0;
  std::uint64_t protocol_refusals = 0;  // status 4, after a foreign hello
  std::chrono::milliseconds longest_overrun{0};
  std::size_t rss_growth_kb = 0;
  std::size_t rss_late_growth_kb = 0;  // over the second half of the run
  std::chrono::milliseconds free_took{0};
  std::uint64_t flood_frames = 0;
  // Each broken invariant, in words; empty when the run held.
  std::vector<std::string> violations;
};

RunReport run_mode(const ModeInfo& mode, const RunOptions& options);

// The checks a run makes also see whether opening a box that speaks
// protocol 7 fails cleanly (status 4, the version in the last error) and
// leaves no descriptor or thread behind.
RunReport run_foreign_open(const RunOptions& options);

std::string describe(const RunReport& report);

}  // namespace tavrin::hostile
