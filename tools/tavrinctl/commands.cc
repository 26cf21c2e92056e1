/*
 * Builds the table of subcommands once and returns that same vector on every later call. The
 * eighteen single-command factories fill the start of the table in a fixed order, then each
 * group's add function appends its own entries to the same vector. Since --help lists the commands
 * in table order, the order of these calls is the order users see.
 */
#include "cli.h"

namespace tavrinctl {

Command info_command();
Command options_command();
Command stats_command();
Command list_command();
Command ports_command();
Command locks_command();
Command catches_command();
Command logs_command();
Command press_command();
Command release_command();
Command click_command();
Command move_command();
Command wheel_command();
Command pan_command();
Command lock_command();
Command unlock_command();
Command scale_command();
Command reset_command();
void add_transform_commands(std::vector<Command>& out);
void add_rewrite_commands(std::vector<Command>& out);
void add_patch_commands(std::vector<Command>& out);
void add_flash_commands(std::vector<Command>& out);
void add_clip_commands(std::vector<Command>& out);
void add_record_commands(std::vector<Command>& out);
void add_watch_command(std::vector<Command>& out);
void add_traffic_command(std::vector<Command>& out);
void add_preset_commands(std::vector<Command>& out);
void add_box_setting_commands(std::vector<Command>& out);

// One line per command, in the order --help lists them.
const std::vector<Command>& commands() {
  // A function-local static is initialised exactly once, and thread-safely, by this lambda, so the
  // commands are built only on the first call.
  static const std::vector<Command> all = [] {
    std::vector<Command> out = {
      info_command(),
      options_command(),
      stats_command(),
      list_command(),
      ports_command(),
      locks_command(),
      catches_command(),
      logs_command(),
      press_command(),
      release_command(),
      click_command(),
      move_command(),
      wheel_command(),
      pan_command(),
      lock_command(),
      unlock_command(),
      scale_command(),
      reset_command(),
    };
    // Groups are appended after the eighteen base commands, starting with the box settings; moving
    // any of these calls reorders the help listing.
    add_box_setting_commands(out);
    add_transform_commands(out);
    add_rewrite_commands(out);
    add_patch_commands(out);
    add_flash_commands(out);
    add_watch_command(out);
    add_traffic_command(out);
    add_clip_commands(out);
    add_record_commands(out);
    add_preset_commands(out);
    return out;
  }();
  return all;
}

}  // namespace tavrinctl
