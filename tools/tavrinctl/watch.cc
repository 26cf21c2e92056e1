// tavrinctl watch: live input edges and motion, with host time and lag.
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "follow.h"

namespace tavrinctl {

namespace {

// Any class other than button, key or media prints as "?".
const char* class_name(uint8_t c) {
  switch (c) {
    case TAVRIN_CLASS_BUTTON: return "button";
    case TAVRIN_CLASS_KEY: return "key";
    case TAVRIN_CLASS_MEDIA: return "media";
  }
  return "?";
}

// Any kind that is neither press nor release is named motion.
const char* kind_name(uint8_t kind) {
  switch (kind) {
    case TAVRIN_INPUT_PRESS: return "press";
    case TAVRIN_INPUT_RELEASE: return "release";
  }
  return "motion";
}

void print_text(const TavrinInputEvent& e, const TavrinTimePoint& t) {
  // Nanosecond counts are printed as seconds and milliseconds. For example, host_ns 1500000000
  // prints 1.500000 s, and lag_ns 250000 prints lag 0.250 ms.
  std::printf("%12.6f s  lag %7.3f ms  %-7s ", static_cast<double>(t.host_ns) / 1e9,
              static_cast<double>(t.lag_ns) / 1e6, kind_name(e.kind));
  if (e.kind == TAVRIN_INPUT_MOTION) {
    std::printf("x %d y %d wheel %d pan %d\n", e.x, e.y, e.wheel, e.pan);
  } else {
    std::printf("%s %u\n", class_name(e.usage.usage_class), e.usage.id);
  }
}

void print_json(const TavrinInputEvent& e, const TavrinTimePoint& t) {
  // Each event becomes one JSON object on its own line. It also carries box_us and domain, which
  // the text form leaves out.
  std::printf("{\"host_ns\":%llu,\"box_us\":%llu,\"lag_ns\":%llu,\"domain\":%u,\"kind\":\"%s\"",
              static_cast<unsigned long long>(t.host_ns),
              static_cast<unsigned long long>(t.box_us), static_cast<unsigned long long>(t.lag_ns),
              e.domain, kind_name(e.kind));
  if (e.kind == TAVRIN_INPUT_MOTION) {
    std::printf(",\"x\":%d,\"y\":%d,\"wheel\":%d,\"pan\":%d}\n", e.x, e.y, e.wheel, e.pan);
  } else {
    std::printf(",\"class\":\"%s\",\"id\":%u}\n", class_name(e.usage.usage_class), e.usage.id);
  }
}

// Passes again what --lock blocked for this session; a box that is away
// cannot be told, which is said.
void undo_blocks(TavrinDevice* device, std::span<const Block> blocks) {
  for (const Block& block : blocks) {
    // Any nonzero status is a failure. Each failure is reported and the loop carries on, so the
    // later blocks are still undone.
    if (const TavrinStatus s = block.undo(device)) {
      report_failure("unlocking what --lock blocked", s, block.target);
    }
  }
}

int run_watch(const Target& target, Args args) {
  bool json = target.json;
  int give_up = kDefaultGiveUpSeconds;
  std::vector<Block> blocks;
  // The loop walks by index because --lock consumes the word after it. A --lock given as the last
  // word falls through to the error branch.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (take_give_up(args, i, give_up)) {
    } else if (args[i] == "--lock" && i + 1 < args.size()) {
      blocks.push_back(parse_block(args[++i]));
    } else {
      throw UsageError("unexpected argument '" + std::string(args[i]) +
                       "' (watch takes --json, --lock TARGET and --give-up SECONDS)");
    }
  }
  const int signals = block_stop_signals();
  // A negative result ends the command before the box is opened or any lock is set.
  if (signals < 0) {
    std::fprintf(stderr, "tavrinctl: cannot watch for Ctrl-C\n");
    return kExitFailure;
  }
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(target, &exit_code);
  if (device == nullptr) return exit_code;
  // Locks set here belong to this session: the library gives them back to
  // a box that was unplugged or restarted, and every way out of the
  // command takes them off again (undo_blocks).
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // When a lock fails, only the locks before it are undone: failing at the third undoes the
    // first two.
    if (const TavrinStatus s = blocks[i].set(device)) {
      exit_code = report_failure("locking", s, blocks[i].target);
      undo_blocks(device, std::span(blocks).first(i));
      tavrin_device_free(device);
      return exit_code;
    }
  }
  TavrinCatchFilter filters[4];
  // The count of 4 passed below matches this array's size.
  tavrin_catch_filter_all_input(filters);
  TavrinInputStream* stream = nullptr;
  const TavrinStatus status = tavrin_device_input_events(device, filters, 4, &stream);
  // If subscribing fails, every lock already set is undone before the device is freed.
  if (status != TAVRIN_OK) {
    exit_code = report_failure("subscribing to input", status);
    undo_blocks(device, blocks);
    tavrin_device_free(device);
    return exit_code;
  }
  SessionFollow session(device, give_up);
  // With --lock, the box's lock table is shown now and again each time the session restores the
  // box.
  const auto say_locks = [&] {
    say_notice("locks on the box: " + box_locks_line(device));
  };
  if (!blocks.empty()) {
    say_locks();
    session.on_restored(say_locks);
  }
  // The notice goes to stderr, and it is left out under --json.
  if (!json) std::fprintf(stderr, "watching input; Ctrl-C ends\n");
  Clock clock;
  // Each call of the callback drains every waiting event and flushes stdout, so a pipe sees each
  // batch at once. The stream's connection state becomes its result.
  const FollowEnd end = follow(tavrin_input_stream_fd(stream), signals, session, [&] {
    TavrinInputEvent e;
    while (tavrin_input_stream_try_recv(stream, &e)) {
      // clock.observe gives the host time, box time and lag printed with the event.
      const TavrinTimePoint t = clock.observe(e);
      json ? print_json(e, t) : print_text(e, t);
    }
    std::fflush(stdout);
    return tavrin_input_stream_is_connected(stream);
  });
  // Freeing the stream removes the subscription from the box.
  tavrin_input_stream_free(stream);
  // The locks come off after the stream is freed and before the device is, for whatever end follow
  // reported.
  undo_blocks(device, blocks);
  tavrin_device_free(device);
  return follow_exit_code(end);
}

}  // namespace

void add_watch_command(std::vector<Command>& out) {
  out.push_back({"watch", "[--json] [--lock TARGET]... [--give-up SECONDS]",
                 "live presses, releases and motion with host time and lag; Ctrl-C ends",
                 "Rides out an unplug and a box restart: the session finds the box again and\n"
                 "restores what it holds, saying so on stderr one line at a time. --lock blocks\n"
                 "TARGET for this session, and the box's lock table is read back after every\n"
                 "restoration. TARGET is x, y, wheel, pan, cursor, buttons, keys, media or a\n"
                 "usage (button:N, key:N, media:N). The locks and the box's catch entries are\n"
                 "removed on every way out: Ctrl-C, SIGTERM, SIGHUP, a closed output\n"
                 "(watch | head -1). Ends with exit code 0 on those, and with 7 when the box\n"
                 "stays away longer than --give-up seconds (default 30).",
                 run_watch});
}

}  // namespace tavrinctl
