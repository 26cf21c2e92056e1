// tavrinctl clip: build a clip from a text description (clip_text.h),
// upload it, bind it to a key or button, play it and show its status.
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "clip_text.h"
#include "cli.h"
#include "control_cli.h"
#include "input_file.h"
#include "report.h"

namespace tavrinctl {

namespace {

// Dispatches the clip subcommands, with run_clip choosing a handler by the first argument. check
// and upload parse the whole description before any device is opened, so a bad file exits 2
// without touching the box. Every subcommand that talks to the box goes through with_clip.
// with_clip opens the device, gets a clip handle, runs a lambda, reports a failed status once, and
// then frees the clip and the device in that order. Plain actions come from a name-to-function
// table, and bind, unbind and the on/off settings parse their arguments before with_clip. Under
// --json, successes print a result through print_done, and status prints one JSON document.
constexpr const char* kClipHelp =
    "clip check FILE             read a clip description and report its size\n"
    "clip upload FILE            replace the box's clip with the described one, then\n"
    "                            read back what the box took (exit 5 when it refused\n"
    "                            frames; the box's clip is cleared only once the file\n"
    "                            is known good)\n"
    "clip start|stop|pause|resume|restart|toggle|clear|finalize\n"
    "clip bind USAGE [press|release|both] [ACTION] [--consume]\n"
    "                            run ACTION (start, stop, pause, resume, restart,\n"
    "                            toggle; default toggle) on an edge of USAGE\n"
    "                            (default press)\n"
    "clip unbind USAGE [press|release|both]\n"
    "clip unbind-all             drop every trigger\n"
    "clip loop|retain|ride on|off\n"
    "clip status                 the clip's state, settings and triggers\n"
    "clip help                   this text (as 'tavrinctl clip --help')\n"
    "USAGE is button:N, key:N (N 0-255) or media:N (N 0-65535).\n"
    "With --json every subcommand prints one JSON document.\n"
    "\n"
    "A clip description has one entry per line ('#' starts a comment):\n"
    "  gap N                     a pause of N (1 to 65535) in the box's unit\n"
    "  ITEM; ITEM; ...           one frame holding every item of the line:\n"
    "    move DX DY | wheel N | pan N\n"
    "    press USAGE | release USAGE | force-release USAGE   (button:N, key:N, media:N)\n"
    "    raw EP in|out [HEX]\n"
    "    transfer TARGET REQTYPE REQ VALUE INDEX LENGTH [HEX]\n"
    "A frame holds at most 8 edges and 8 raw reports and 512 encoded bytes.\n"
    "A bad line is reported as FILE:LINE and nothing is sent to the box.\n";

// Each action's index is the number sent to the box: parse_action returns it, action_text maps it
// back, and run_bind's default of 5 is toggle, so the order must not change.
const char* const kActions[] = {"start", "stop", "pause", "resume", "restart", "toggle"};

// A linear search over the six names; anything else gives nullopt, and the caller turns that into
// a UsageError.
std::optional<uint8_t> parse_action(std::string_view text) {
  for (uint8_t i = 0; i < 6; ++i) {
    if (text == kActions[i]) return i;
  }
  return std::nullopt;
}

std::optional<uint8_t> parse_edge(std::string_view text) {
  if (text == "both") return TAVRIN_DIRECTION_BOTH;
  if (text == "press") return TAVRIN_DIRECTION_POSITIVE;
  if (text == "release") return TAVRIN_DIRECTION_NEGATIVE;
  return std::nullopt;
}

// edge_text reads the edge back by index, with both at 0, press at 1 and release at 2. So the
// default edge of 1 in run_bind and run_unbind means press, and any value above 2 prints "?".
const char* edge_text(uint8_t edge) {
  static const char* const names[] = {"both", "press", "release"};
  return edge < 3 ? names[edge] : "?";
}

const char* action_text(uint8_t action) { return action < 6 ? kActions[action] : "?"; }

// Reads FILE whole and builds its clip; any reason the file cannot be
// used (FileError) or a bad line ("FILE:LINE: error") ends the command
// with exit 2 before the box is touched.
BuilderPtr read_description(std::string_view path, std::size_t* entries) {
  const std::string name(path);
  // The file is read whole, with kMaxClipTextBytes as its limit. Any reason it cannot be read
  // surfaces as FileError from read_input_file.
  const std::vector<uint8_t> bytes = read_input_file(name, kMaxClipTextBytes, "a clip description");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  ClipText text = parse_clip_text(in);
  // parse_clip_text leaves the builder empty exactly when a line failed, and error_line is then
  // that line's number in the file.
  if (!text.builder) {
    throw FileError(name + ":" + std::to_string(text.error_line) + ": " + text.error);
  }
  // A file with only blank and comment lines parses without error but is refused here.
  if (text.entries == 0) throw FileError(name + ": describes no frame or gap");
  *entries = text.entries;
  return std::move(text.builder);
}

// Opens the box and a clip handle, runs `work`, reports a failure as `what`.
template <class Work>
int with_clip(const Target& target, const std::string& what, Work&& work) {
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(target, &exit_code);
  if (device == nullptr) return exit_code;
  TavrinClip* clip = nullptr;
  TavrinStatus status = tavrin_device_clip(device, &clip);
  // work gets exit_code by reference so it can set a non-failure exit code, as upload does for a
  // refusal, while still returning TAVRIN_OK.
  if (status == TAVRIN_OK) status = work(clip, exit_code);
  // A failed status from tavrin_device_clip or from work replaces any exit code work set, with the
  // code report_failure maps.
  if (status != TAVRIN_OK) exit_code = report_failure(what.c_str(), status);
  // The clip handle is freed before the device it came from.
  tavrin_clip_free(clip);
  tavrin_device_free(device);
  return exit_code;
}

// "N entries, M bytes", or {"entries":N,"bytes":M}.
void print_size(const char* lead, std::size_t entries, std::size_t bytes, bool json) {
  // The JSON form drops the lead text and carries only the two numbers.
  if (json) {
    json_line({{"entries", "", "", std::to_string(entries)},
               {"bytes", "", "", std::to_string(bytes)}});
  } else {
    std::printf("%s%zu entries, %zu bytes\n", lead, entries, bytes);
  }
}

int run_check(const Target& target, Args args) {
  if (args.size() != 1) throw UsageError("clip check takes one FILE");
  std::size_t entries = 0;
  BuilderPtr builder = read_description(args[0], &entries);
  // check never opens the box: it only parses and reports the encoded length.
  print_size("", entries, tavrin_clip_builder_byte_len(builder.get()), target.json);
  return kExitOk;
}

// The box's clip report, quoted as the box gave it.
std::string box_report(const TavrinClipStatus& s) {
  // The state and the four counters are quoted as raw numbers, without the names state_text gives.
  return "state " + std::to_string(s.state) + ", counters " + std::to_string(s.counters[0]) +
         " " + std::to_string(s.counters[1]) + " " + std::to_string(s.counters[2]) + " " +
         std::to_string(s.counters[3]);
}

int run_upload(const Target& target, Args args) {
  if (args.size() != 1) throw UsageError("clip upload takes one FILE");
  std::size_t entries = 0;
  // Known good before the box's clip is cleared.
  BuilderPtr builder = read_description(args[0], &entries);
  const std::size_t bytes = tavrin_clip_builder_byte_len(builder.get());
  // The steps run in the order clear, append, finalize, query, and each runs only if the one
  // before succeeded.
  return with_clip(target, "uploading the clip", [&](TavrinClip* clip, int& exit_code) {
    TavrinStatus s = tavrin_clip_clear(clip);
    if (s == TAVRIN_OK) s = tavrin_clip_append(clip, builder.get());
    if (s == TAVRIN_OK) s = tavrin_clip_finalize(clip);
    // The box never answers an append: its report says what it holds
    // (counter 1: the content bytes it took).
    TavrinClipStatus status;
    if (s == TAVRIN_OK) s = tavrin_clip_query_status(clip, &status);
    if (s != TAVRIN_OK) return s;
    // For example, if the builder encodes 1200 bytes and the box reports 800 in counter 1, this
    // prints the refusal and exits 5.
    if (status.counters[1] != bytes) {
      say_error("uploading the clip: the box took " + std::to_string(status.counters[1]) +
                    " of the " + std::to_string(bytes) + " bytes of " + std::string(args[0]) +
                    " and refused the rest (box report: " + box_report(status) + ")",
                "TAVRIN_ERR_UPDATE_FAILED",
                "the clip is larger than the box holds, or the box refused a frame; "
                "'tavrinctl clip status' shows what it has");
      exit_code = kExitRefused;
      // OK is returned so that with_clip does not report the refusal a second time.
      return TAVRIN_OK;
    }
    print_size("uploaded ", entries, bytes, target.json);
    return s;
  });
}

// Returns -1 when the name is not in the table, which no exit code uses, so run_clip can fall
// through to its unknown-subcommand error.
int run_command(const Target& target, std::string_view name) {
  struct Entry {
    const char* name;
    TavrinStatus (*call)(TavrinClip*);
  };
  static const Entry table[] = {
      {"start", tavrin_clip_start},     {"stop", tavrin_clip_stop},
      {"pause", tavrin_clip_pause},     {"resume", tavrin_clip_resume},
      {"restart", tavrin_clip_restart}, {"toggle", tavrin_clip_toggle},
      {"clear", tavrin_clip_clear},     {"finalize", tavrin_clip_finalize},
      {"unbind-all", tavrin_clip_clear_triggers},
  };
  for (const Entry& e : table) {
    if (name == e.name) {
      // Each table command prints only its subcommand name as the JSON result.
      return with_clip(target, e.name, [&](TavrinClip* c, int&) {
        const TavrinStatus s = e.call(c);
        if (s == TAVRIN_OK) print_done(target, {{"subcommand", "", "", json_string(name)}});
        return s;
      });
    }
  }
  return -1;
}

int run_bind(const Target& target, Args args) {
  bool consume = false;
  std::vector<std::string_view> rest;
  // --consume may appear anywhere among the arguments; everything else is positional, in the order
  // USAGE, EDGE, ACTION.
  for (std::string_view a : args) {
    if (a == "--consume") {
      consume = true;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.empty() || rest.size() > 3) throw UsageError("clip bind takes USAGE [EDGE] [ACTION]");
  const TavrinUsage usage = parse_usage(rest[0]);
  // With no EDGE the edge is 1 (press, by edge_text's order); a given but unknown EDGE leaves
  // nullopt and throws below.
  const auto edge = rest.size() >= 2 ? parse_edge(rest[1]) : std::optional<uint8_t>(1);
  if (!edge) throw UsageError("edge '" + std::string(rest[1]) + "' is not press, release or both");
  // With no ACTION the action is 5, which is toggle in kActions.
  const auto action = rest.size() == 3 ? parse_action(rest[2]) : std::optional<uint8_t>(5);
  if (!action) {
    throw UsageError("action '" + std::string(rest[2]) +
                     "' is not start, stop, pause, resume, restart or toggle");
  }
  const TavrinClipTrigger trigger{usage, *edge, *action, consume, 0};
  return with_clip(target, "binding " + usage_text(usage), [&](TavrinClip* c, int&) {
    const TavrinStatus s = tavrin_clip_bind(c, trigger);
    if (s == TAVRIN_OK) {
      print_done(target, {{"usage", "", "", json_string(usage_text(usage))},
                          {"edge", "", "", json_string(edge_text(*edge))},
                          {"action", "", "", json_string(action_text(*action))},
                          {"consume", "", "", consume ? "true" : "false"}});
    }
    return s;
  });
}

int run_unbind(const Target& target, Args args) {
  if (args.empty() || args.size() > 2) throw UsageError("clip unbind takes USAGE [EDGE]");
  const TavrinUsage usage = parse_usage(args[0]);
  // As in run_bind, the edge defaults to 1, which is press.
  const auto edge = args.size() == 2 ? parse_edge(args[1]) : std::optional<uint8_t>(1);
  if (!edge) throw UsageError("edge '" + std::string(args[1]) + "' is not press, release or both");
  return with_clip(target, "unbinding " + usage_text(usage), [&](TavrinClip* c, int&) {
    const TavrinStatus s = tavrin_clip_unbind(c, usage, *edge);
    if (s == TAVRIN_OK) {
      print_done(target, {{"usage", "", "", json_string(usage_text(usage))},
                          {"edge", "", "", json_string(edge_text(*edge))}});
    }
    return s;
  });
}

int run_setting(const Target& target, std::string_view name, Args args) {
  if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
    throw UsageError("clip " + std::string(name) + " takes on or off");
  }
  const bool on = args[0] == "on";
  // Only loop and retain are matched by name; any other name selects ride, and run_clip passes
  // only those three.
  auto set = name == "loop" ? tavrin_clip_set_loop
             : name == "retain" ? tavrin_clip_set_retain
                                : tavrin_clip_set_ride;
  return with_clip(target, "setting clip " + std::string(name), [&](TavrinClip* c, int&) {
    const TavrinStatus s = set(c, on);
    if (s == TAVRIN_OK) print_done(target, {{std::string(name), "", "", on ? "true" : "false"}});
    return s;
  });
}

const char* state_text(uint8_t state) {
  static const char* const states[] = {"stopped", "playing", "paused"};
  // Values above 2 print as "other"; the raw section of the status still shows the number.
  return state < 3 ? states[state] : "other";
}

// The groups the autolock mask names, as 'lock' takes them.
std::string autolock_text(uint8_t mask) {
  static const char* const groups[] = {"cursor", "wheel", "buttons", "keys", "media"};
  std::string out;
  // Bits 0 to 4 name the groups lock takes, and bits 5 to 7 print as groupN. For example, a mask
  // of 0x05 gives "cursor buttons", and 0 gives "none".
  for (int g = 0; g < 8; ++g) {
    if ((mask >> g & 1) == 0) continue;
    if (!out.empty()) out += " ";
    out += g < 5 ? groups[g] : "group" + std::to_string(g);
  }
  return out.empty() ? "none" : out;
}

void print_status(const TavrinClipStatus& s, const TavrinClipSettings& c) {
  std::printf("state      %s\n", state_text(s.state));
  std::printf("held      ");
  // At most 256 held usages are printed, whatever held_count says; "none" below depends on
  // held_count alone.
  for (uint16_t i = 0; i < s.held_count && i < 256; ++i) {
    std::printf(" %s", usage_text(s.held[i]).c_str());
  }
  if (s.held_count == 0) std::printf(" none");
  std::printf("\nautolock   %s\n", autolock_text(c.autolock).c_str());
  std::printf("loop %s, retain %s, ride %s\n", c.loop ? "on" : "off", c.retain ? "on" : "off",
              c.ride ? "on" : "off");
  // Key triggers and packet triggers are each capped at 8 entries, however large the reported
  // counts are.
  for (uint8_t i = 0; i < c.trigger_count && i < 8; ++i) {
    const TavrinClipTrigger& t = c.triggers[i];
    std::printf("trigger    %s %s -> %s%s\n", usage_text(t.usage).c_str(), edge_text(t.edge),
                action_text(t.action), t.consume ? " (consume)" : "");
  }
  for (uint8_t i = 0; i < c.packet_trigger_count && i < 8; ++i) {
    const TavrinClipPacketTrigger& t = c.packet_triggers[i].trigger;
    std::printf("packet     %s id %u %s -> %s, %u match bytes\n", catch_class_name(t.catch_class),
                t.id, flow_name(t.direction), action_text(t.action), t.match_len);
  }
  // This section repeats the box's numbers unconverted, so a value the names above call "other"
  // can still be read.
  std::printf("raw (the box's own values)\n");
  std::printf("  state      %u\n", s.state);
  std::printf("  counters   %u %u %u %u\n", s.counters[0], s.counters[1], s.counters[2],
              s.counters[3]);
  std::printf("  values     %llu %u\n", static_cast<unsigned long long>(s.value64), s.value32);
  std::printf("  flag2      %s\n", c.flag2 ? "set" : "clear");
}

// The same as one JSON document: usages, edges and actions as they are
// typed, the autolock as its group numbers.
void print_status_json(const TavrinClipStatus& s, const TavrinClipSettings& c) {
  control::Json json;
  json.open_object().key("state").value(state_text(s.state));
  json.key("held").open_array();
  for (uint16_t i = 0; i < s.held_count && i < 256; ++i) json.value(usage_text(s.held[i]));
  json.close_array().key("autolock").value(autolock_text(c.autolock));
  json.key("loop").value(c.loop != 0).key("retain").value(c.retain != 0);
  json.key("ride").value(c.ride != 0);
  json.key("triggers").open_array();
  for (uint8_t i = 0; i < c.trigger_count && i < 8; ++i) {
    const TavrinClipTrigger& t = c.triggers[i];
    json.open_object().key("usage").value(usage_text(t.usage)).key("edge").value(edge_text(t.edge));
    json.key("action").value(action_text(t.action)).key("consume").value(t.consume);
    json.close_object();
  }
  json.close_array().key("packet_triggers").open_array();
  for (uint8_t i = 0; i < c.packet_trigger_count && i < 8; ++i) {
    const TavrinClipPacketTriggerEntry& e = c.packet_triggers[i];
    const TavrinClipPacketTrigger& t = e.trigger;
    // No more than 16 match and mask bytes are shown, even when match_len is larger.
    const std::size_t n = t.match_len < 16 ? t.match_len : 16;
    json.open_object().key("class").value(catch_class_name(t.catch_class));
    json.key("id").value(static_cast<long long>(t.id));
    json.key("direction").value(flow_name(t.direction));
    json.key("action").value(action_text(t.action)).key("consume").value(t.consume);
    json.key("once_per_run").value(t.once_per_run);
    json.key("selector").value(static_cast<long long>(t.selector));
    json.key("match").value(control::hex(t.match, n)).key("mask").value(control::hex(t.mask, n));
    json.key("box_value").value(static_cast<long long>(e.box_value));
    json.close_object();
  }
  json.close_array();
  json.key("raw").open_object().key("state").value(static_cast<long long>(s.state));
  json.key("counters").open_array();
  for (uint32_t v : s.counters) json.value(static_cast<long long>(v));
  json.close_array();
  // value64 goes through unsigned_value, so the full unsigned 64-bit range is printed and not cast
  // to long long.
  json.key("value64").unsigned_value(s.value64);
  json.key("value32").value(static_cast<long long>(s.value32));
  json.key("flag2").value(c.flag2 != 0).close_object();
  json.close_object();
  std::printf("%s\n", json.text().c_str());
}

int run_status(const Target& target, Args args) {
  if (!args.empty()) throw UsageError("clip status takes no arguments");
  return with_clip(target, "querying the clip", [&](TavrinClip* clip, int&) {
    TavrinClipStatus status;
    TavrinClipSettings settings;
    TavrinStatus s = tavrin_clip_query_status(clip, &status);
    // Settings are queried only after the status query succeeded, and nothing is printed unless
    // both succeed.
    if (s == TAVRIN_OK) s = tavrin_clip_query_config(clip, &settings);
    if (s == TAVRIN_OK) {
      target.json ? print_status_json(status, settings) : print_status(status, settings);
    }
    return s;
  });
}

int run_clip(const Target& target, Args args) {
  if (args.empty()) throw UsageError("missing SUBCOMMAND");
  // help is checked first and prints the same text as 'tavrinctl clip --help'.
  if (args[0] == "help") {
    print_command_help(*find_command("clip"));
    return kExitOk;
  }
  const std::string_view sub = args[0];
  const Args rest = args.subspan(1);
  if (sub == "check") return run_check(target, rest);
  if (sub == "upload") return run_upload(target, rest);
  if (sub == "bind") return run_bind(target, rest);
  if (sub == "unbind") return run_unbind(target, rest);
  if (sub == "status") return run_status(target, rest);
  // run_setting itself checks that exactly one argument, on or off, follows.
  if (sub == "loop" || sub == "retain" || sub == "ride") return run_setting(target, sub, rest);
  // Table commands take no arguments, so "clip start now" falls through to the unknown-subcommand
  // error.
  if (rest.empty()) {
    if (const int code = run_command(target, sub); code >= 0) return code;
  }
  throw UsageError("unknown subcommand '" + std::string(sub) +
                   "' (check, upload, bind, unbind, unbind-all, status, loop, retain, ride, "
                   "start, stop, pause, resume, restart, toggle, clear, finalize, help)");
}

}  // namespace

// The details text shown by --help is the whole of kClipHelp.
void add_clip_commands(std::vector<Command>& out) {
  out.push_back({"clip", "SUBCOMMAND ...", "build, upload, bind and play the box's clip",
                 kClipHelp, run_clip});
}

}  // namespace tavrinctl
