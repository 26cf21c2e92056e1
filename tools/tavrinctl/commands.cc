#include "commands.h"

namespace tavrinctl {

void add_info_commands(std::vector<Command>& out);
void add_option_commands(std::vector<Command>& out);
void add_input_commands(std::vector<Command>& out);
void add_clip_commands(std::vector<Command>& out);
void add_record_commands(std::vector<Command>& out);
void add_watch_command(std::vector<Command>& out);
void add_traffic_command(std::vector<Command>& out);

const std::vector<Command>& commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> out;
    add_info_commands(out);
    add_option_commands(out);
    add_input_commands(out);
    add_clip_commands(out);
    add_record_commands(out);
    add_watch_command(out);
    add_traffic_command(out);
    return out;
  }();
  return all;
}

}  // namespace tavrinctl
