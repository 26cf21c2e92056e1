#include "commands.h"

namespace tavrinctl {

void add_info_commands(std::vector<Command>& out);
void add_option_commands(std::vector<Command>& out);
void add_input_commands(std::vector<Command>& out);
void add_transform_commands(std::vector<Command>& out);
void add_rewrite_commands(std::vector<Command>& out);
void add_patch_commands(std::vector<Command>& out);

const std::vector<Command>& commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> out;
    add_info_commands(out);
    add_option_commands(out);
    add_input_commands(out);
    add_transform_commands(out);
    add_rewrite_commands(out);
    add_patch_commands(out);
    return out;
  }();
  return all;
}

}  // namespace tavrinctl
