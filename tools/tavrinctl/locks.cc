// tavrinctl lock / unlock / scale / locks / reset: the box's lock table,
// and undoing what tavrinctl set.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "report.h"

namespace tavrinctl {

namespace {

// What a lock command addresses: a blanket group or a single target.
struct LockSpec {
  // Set only when the text names a blanket group. The target then stays default, and
  // tavrin_device_scale_all is called in place of tavrin_device_scale.
  std::optional<uint8_t> group;
  TavrinLockTarget target{};
  std::string name;  // as the user typed it
  bool usage = false;  // a usage or a group of usages: buttons, keys, media
  // True for the media group and for any single usage of the media class. note_effect uses it to
  // say that a direction other than both is ignored.
  bool media = false;
};

// Axis names are tried first, then group names, then usages, so a word that more than one parser
// accepts takes the first match. Text that none of them accepts throws UsageError with the full
// list of forms.
LockSpec parse_lock_target(std::string_view text) {
  LockSpec spec;
  spec.name = std::string(text);
  if (const auto axis = try_parse_axis(text)) {
    spec.target = tavrin_lock_target_axis(*axis);
  } else if (const auto group = try_parse_group(text)) {
    spec.group = group;
    // Every group except cursor counts as usages, so the checks on direction and on reversal apply
    // to buttons, keys and media but not to cursor.
    spec.usage = *group != TAVRIN_BLANKET_CURSOR;
    spec.media = *group == TAVRIN_BLANKET_MEDIA;
  } else if (const auto usage = try_parse_usage(text)) {
    spec.target = tavrin_lock_target_usage(*usage);
    spec.usage = true;
    spec.media = usage->usage_class == TAVRIN_CLASS_MEDIA;
  } else {
    throw UsageError("target '" + spec.name +
                     "' is not x, y, wheel, pan, cursor, buttons, keys, media or a usage "
                     "(button:N, key:N, media:N)");
  }
  return spec;
}

// Says when the box will do less, or other, than the words suggest.
void note_effect(const LockSpec& spec, uint8_t direction, int16_t scale) {
  // Directions at or above TAVRIN_DIRECTION_WITH are refused for usages and usage groups. This is
  // an error that stops the command, while the cases below only print a note.
  if (spec.usage && direction >= TAVRIN_DIRECTION_WITH) {
    throw UsageError(std::string("direction '") + direction_name(direction) +
                     "' applies to axes only (x, y, wheel, pan, cursor)");
  }
  // Only a note is printed; the request still goes to the box with the direction the user gave.
  if (spec.media && direction != TAVRIN_DIRECTION_BOTH) {
    note(std::string("media locks apply to both directions; '") + direction_name(direction) +
         "' is ignored");
  }
  // Example: scale 50 on button:1 notes that it blocks, and 150 notes that it passes; exactly 0
  // and 100 print no note. Negative scales never reach here for usages, because run_lock_command
  // throws first.
  if (spec.usage && scale > 0 && scale < 100) {
    note(spec.name + " carries one bit: a scale of " + std::to_string(scale) +
         " blocks it, as 0 does");
  } else if (spec.usage && scale > 100) {
    note(spec.name + " carries one bit: a scale of " + std::to_string(scale) +
         " passes it, as 100 does");
  }
}

// TARGET [PERCENT] [DIRECTION]
int run_lock_command(const Context& ctx, Args args, std::optional<int16_t> fixed_scale,
                     const char* what) {
  no_options(args);
  // lock and unlock fix the scale, so they have no PERCENT slot. scale_args moves the accepted
  // argument count and the position of DIRECTION by one.
  const std::size_t scale_args = fixed_scale ? 0 : 1;
  expect_count(args, 1 + scale_args, 2 + scale_args,
               fixed_scale ? "TARGET [DIRECTION]" : "TARGET PERCENT [DIRECTION]");
  const LockSpec spec = parse_lock_target(args[0]);
  // parse_number bounds the value to -255..255, which fits in int16_t, so the cast keeps the
  // value.
  const int16_t scale =
      fixed_scale ? *fixed_scale : static_cast<int16_t>(parse_number("scale", args[1], -255, 255));
  // Example: "scale x 50 negative" has 3 = 2 + scale_args arguments, so the last one is parsed as
  // the direction; "scale x 50" defaults to both.
  const uint8_t direction =
      args.size() == 2 + scale_args ? parse_direction(args.back()) : uint8_t{TAVRIN_DIRECTION_BOTH};
  // The reversal check comes before note_effect, so a negative scale on a usage is an error rather
  // than a note.
  if (spec.usage && scale < 0) {
    throw UsageError("scale " + std::to_string(scale) + " reverses, which " + spec.name +
                     " cannot: use 0 to block or 100 to pass");
  }
  note_effect(spec, direction, scale);
  // A group goes to tavrin_device_scale_all with the group byte, and anything else to
  // tavrin_device_scale with the parsed target. The verb is passed to change_device for its
  // messages.
  return change_device(ctx, what, [&](TavrinDevice* d) {
    return spec.group ? tavrin_device_scale_all(d, *spec.group, direction, scale)
                      : tavrin_device_scale(d, spec.target, direction, scale);
  });
}

int run_lock(const Context& ctx, Args args) {
  // lock is a fixed scale of 0, so the arguments are TARGET and an optional DIRECTION.
  return run_lock_command(ctx, args, int16_t{0}, "locking");
}

int run_unlock(const Context& ctx, Args args) {
  // unlock is a fixed scale of 100, with the same argument shape as lock.
  return run_lock_command(ctx, args, int16_t{100}, "unlocking");
}

int run_scale(const Context& ctx, Args args) {
  // With no fixed scale, PERCENT is required as the second argument.
  return run_lock_command(ctx, args, std::nullopt, "scaling");
}

// Output is in the forms the parsers accept. Targets that are not usages print as axis names,
// whole-class usage entries print as group names, and any other entry prints as class:id.
std::string target_text(const TavrinLockEntry& e) {
  if (e.target.target != TAVRIN_LOCK_TARGET_USAGE) return axis_name(e.target.target);
  if (e.whole_class) return group_name_of_class(e.target.usage.usage_class);
  return usage_text(e.target.usage);
}

std::vector<Field> lock_fields(const TavrinLockEntry& e) {
  const std::string target = target_text(e);
  // Example: 0 gives blocked, -50 reversed, 100 passed, and both 50 and 150 give scaled.
  const char* effect = e.scale == 0 ? "blocked" : e.scale < 0 ? "reversed" : e.scale == 100 ? "passed" : "scaled";
  // run_locks prints the text of these fields by position, so this order must match its columns.
  return {{"target", "target", target, json_string(target)},
          {"direction", "direction", direction_name(e.direction), json_string(direction_name(e.direction))},
          {"scale", "percent kept", std::to_string(e.scale) + "%", std::to_string(e.scale)},
          {"effect", "effect", effect, json_string(effect)}};
}

// The box's lock table, or the status of the failed query.
TavrinStatus read_locks(TavrinDevice* d, TavrinLocks& out) { return tavrin_device_query_locks(d, &out); }

int run_locks(const Context& ctx, Args args) {
  no_options(args);
  expect_count(args, 0, 0, "no arguments");
  // The table is filled by the query inside with_device and read only after with_device returns
  // kExitOk.
  auto locks = std::make_unique<TavrinLocks>();
  const int code = with_device(ctx, "reading the lock table",
                               [&](TavrinDevice* d) { return read_locks(d, *locks); });
  if (code != kExitOk) return code;
  std::vector<std::vector<Field>> items;
  // Reading stops at 256 entries even if count reports more.
  for (uint16_t i = 0; i < locks->count && i < 256; ++i) items.push_back(lock_fields(locks->entries[i]));
  if (ctx.json) {
    // JSON output always prints the list, empty or not, while text output prints "no locks held"
    // instead.
    print_items("locks", items, true);
  } else if (items.empty()) {
    std::printf("no locks held\n");
  } else {
    // The header and the rows share one format, so the columns line up; item[0..3] follow
    // lock_fields' order.
    std::printf("%-12s %-10s %6s  %s\n", "target", "direction", "kept", "effect");
    for (const auto& item : items) {
      std::printf("%-12s %-10s %6s  %s\n", item[0].text.c_str(), item[1].text.c_str(),
                  item[2].text.c_str(), item[3].text.c_str());
    }
  }
  return kExitOk;
}

}  // namespace

Block parse_block(std::string_view target) {
  const LockSpec spec = parse_lock_target(target);
  // spec is copied into each action, so the returned actions stay valid after this call returns.
  // Both act in both directions.
  const auto scale_to = [spec](int16_t scale) {
    return [spec, scale](TavrinDevice* d) {
      return spec.group ? tavrin_device_scale_all(d, *spec.group, TAVRIN_DIRECTION_BOTH, scale)
                        : tavrin_device_scale(d, spec.target, TAVRIN_DIRECTION_BOTH, scale);
    };
  };
  // The name as typed, then an action that scales to 0 (block), then one that scales to 100
  // (pass).
  return {spec.name, scale_to(0), scale_to(100)};
}

std::string box_locks_line(TavrinDevice* d) {
  auto locks = std::make_unique<TavrinLocks>();
  // A failed read becomes text, so the caller always gets a printable line.
  if (read_locks(d, *locks) != TAVRIN_OK) return "cannot be read (" + last_error() + ")";
  if (locks->count == 0) return "none";
  std::string line;
  for (uint16_t i = 0; i < locks->count && i < 256; ++i) {
    const TavrinLockEntry& e = locks->entries[i];
    if (!line.empty()) line += ", ";
    // Example: an x lock at 0 and a buttons lock at 50 give "x blocked, buttons 50%".
    line += target_text(e) + " " + (e.scale == 0 ? "blocked" : std::to_string(e.scale) + "%");
  }
  return line;
}

namespace {

// ---- reset ----

// Media usages the reset releases: the consumer controls keyboards and
// mice send lie far below this.
constexpr uint16_t kMediaReleased = 1024;

TavrinStatus unlock_entry(TavrinDevice* d, const TavrinLockEntry& e) {
  // A whole-class entry is undone through the group call, with the group taken as
  // TAVRIN_BLANKET_BUTTONS plus the usage class. The entry's own direction is kept, so the same
  // slot is cleared.
  if (e.whole_class && e.target.target == TAVRIN_LOCK_TARGET_USAGE) {
    const auto group = static_cast<uint8_t>(TAVRIN_BLANKET_BUTTONS + e.target.usage.usage_class);
    return tavrin_device_scale_all(d, group, e.direction, 100);
  }
  return tavrin_device_scale(d, e.target, e.direction, 100);
}

TavrinStatus release_overrides(TavrinDevice* d) {
  // Button and key ids 0-255 are released in turn. The first failing status ends the whole
  // release.
  for (uint16_t id = 0; id < 256; ++id) {
    if (TavrinStatus s = tavrin_device_soft_release(d, tavrin_usage_button(id))) return s;
    if (TavrinStatus s = tavrin_device_soft_release(d, tavrin_usage_key(id))) return s;
  }
  // Media ids 0 to kMediaReleased - 1.
  for (uint16_t id = 0; id < kMediaReleased; ++id) {
    if (TavrinStatus s = tavrin_device_soft_release(d, tavrin_usage_media(id))) return s;
  }
  return TAVRIN_OK;
}

int run_reset(const Context& ctx, Args args) {
  no_options(args);
  expect_count(args, 0, 0, "no arguments");
  auto locks = std::make_unique<TavrinLocks>();
  // The steps run in order: read the table, unlock each entry, soft-release usages, discard
  // motion, then reset the box. Any failing step returns its status, and the later steps do not
  // run.
  return with_device(ctx, "resetting", [&](TavrinDevice* d) {
    // The table is read before anything is unlocked, so the count reported below is the number of
    // entries at the start.
    if (TavrinStatus s = read_locks(d, *locks)) return s;
    for (uint16_t i = 0; i < locks->count && i < 256; ++i) {
      if (TavrinStatus s = unlock_entry(d, locks->entries[i])) return s;
    }
    if (TavrinStatus s = release_overrides(d)) return s;
    if (TavrinStatus s = tavrin_device_discard_motion(d)) return s;
    // The box's own reset: it forgets what any session set (transforms,
    // rewrite rules, patches, the clip), and the catch table is cleared,
    // entries a killed watch left behind included.
    if (TavrinStatus s = tavrin_device_reset(d)) return s;
    if (ctx.json) {
      // The button, key and media counts are the fixed ranges walked, not the number that were
      // actually held.
      print_done(ctx, {{"locks_released", "", "", std::to_string(locks->count)},
                       {"buttons_released", "", "", "256"},
                       {"keys_released", "", "", "256"},
                       {"media_released", "", "", std::to_string(kMediaReleased)},
                       {"motion_discarded", "", "", "true"},
                       {"box_reset", "", "", "true"}});
      return TAVRIN_OK;
    }
    // Example: a count of 1 prints "1 lock"; any other count, 0 included, takes the plural.
    std::printf("released %u lock%s, every button and key and media usages 0-%u, and the "
                "queued motion; reset the box (transforms, rewrite rules, patches, clip and "
                "catch table cleared)\n",
                static_cast<unsigned>(locks->count), locks->count == 1 ? "" : "s",
                static_cast<unsigned>(kMediaReleased - 1));
    return TAVRIN_OK;
  });
}

// Shared help text for lock, unlock and scale.
constexpr const char* kTargetHelp =
    "TARGET is an axis (x, y, wheel, pan), a group (cursor = x and y, buttons, keys,\n"
    "media) or a usage (button:N, key:N with N 0-255; media:N with N 0-65535).\n"
    "DIRECTION is both (default), positive, negative, or with / against (axes only,\n"
    "measured against the box's bearing). Media locks always apply to both directions.";

}  // namespace

Command lock_command() {
  return {"lock", "TARGET [DIRECTION]", "block a target's physical input", kTargetHelp, run_lock};
}

Command unlock_command() {
  return {"unlock", "TARGET [DIRECTION]", "pass a target's physical input again", kTargetHelp,
          run_unlock};
}

Command scale_command() {
  // Static, so the pointer from c_str() stays valid after the function returns.
  static const std::string details =
      std::string("0 blocks, 100 passes, above 100 amplifies, negative reverses (axes only).\n"
                  "Buttons, keys and media carry one bit: below 100 blocks, 100 and above "
                  "passes.\n") +
      kTargetHelp;
  return {"scale", "TARGET PERCENT [DIRECTION]", "keep PERCENT (-255 to 255) of a target's input",
          details.c_str(), run_scale};
}

Command locks_command() {
  return {"locks", "", "the box's lock table",
          "Prints each lock the box holds the way 'lock' and 'scale' take it back.", run_locks};
}

Command reset_command() {
  return {"reset", "", "release everything tavrinctl set on the box",
          "Unlocks every entry of the box's lock table, releases every button and key and\n"
          "the media usages 0-1023 (what 'press' and 'release --force' hold), drops the\n"
          "queued motion, then resets the box: its transforms, rewrite rules, patches,\n"
          "clip and catch table (entries a killed 'watch' left included) are cleared.\n"
          "The box's options are left as they are ('factory-reset --yes' resets them).",
          run_reset};
}

}  // namespace tavrinctl
