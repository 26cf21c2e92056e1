// tavrinctl transforms / transform: the box's transform table, and
// swapping or remapping fields.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "control_cli.h"

namespace tavrinctl {

namespace {

using namespace control;

// Any op other than TAVRIN_TRANSFORM_SWAP is named "remap", in both the table and the JSON.
const char* op_name(uint8_t op) { return op == TAVRIN_TRANSFORM_SWAP ? "swap" : "remap"; }

void print_table(const TavrinTransforms& t) {
  if (t.count == 0) {
    std::printf("no transforms held\n");
  } else {
    std::printf("%-6s %-16s %s\n", "op", "source", "dest");
    // At most 32 entries are printed, whatever count reports; print_json keeps the same cap.
    for (uint16_t i = 0; i < t.count && i < 32; ++i) {
      const TavrinTransform& e = t.entries[i];
      std::printf("%-6s %-16s %s\n", op_name(e.op), target_text(e.source).c_str(),
                  target_text(e.dest).c_str());
    }
  }
  // The flag line is printed in both branches, including when the table is empty.
  std::printf("box flag %s\n", t.flag ? "set" : "clear");
}

void print_json(const TavrinTransforms& t) {
  Json json;
  // The output shape is {"flag": bool, "transforms": [{"op", "source", "dest"}, ...]}, with each
  // field written by json_target.
  json.open_object().key("flag").value(t.flag != 0).key("transforms").open_array();
  for (uint16_t i = 0; i < t.count && i < 32; ++i) {
    const TavrinTransform& e = t.entries[i];
    json.open_object().key("op").value(op_name(e.op)).key("source");
    json_target(json, e.source);
    json.key("dest");
    json_target(json, e.dest);
    json.close_object();
  }
  json.close_array().close_object();
  std::printf("%s\n", json.text().c_str());
}

int run_transforms(const Target& target, Args args) {
  // --json may follow the command or come from the target options; any other word left over is a
  // usage error.
  const bool json = take_json_flag(args) || target.json;
  if (!args.empty()) throw UsageError("transforms takes only --json");
  return with_device(target, "reading the transform table", [&](TavrinDevice* d) {
    TavrinTransforms table;
    const TavrinStatus status = tavrin_device_query_transforms(d, &table);
    // The table is printed only when the query succeeds, and the status goes back to with_device
    // either way.
    if (status == TAVRIN_OK) json ? print_json(table) : print_table(table);
    return status;
  });
}

// add|remove swap|remap SOURCE DEST, or clear.
int run_transform(const Target& target, Args args) {
  // "clear" is taken only on its own. "clear x" falls through and is refused below as "'clear' is
  // not add, remove or clear".
  if (args.size() == 1 && args[0] == "clear") {
    return change_device(target, "clearing the transforms", tavrin_device_clear_transforms);
  }
  if (args.empty() || (args[0] != "add" && args[0] != "remove")) {
    throw UsageError(args.empty() ? std::string("missing add, remove or clear")
                                  : "'" + std::string(args[0]) + "' is not add, remove or clear");
  }
  if (args.size() < 2 || (args[1] != "swap" && args[1] != "remap")) {
    throw UsageError(args.size() < 2 ? std::string("missing swap or remap")
                                     : "'" + std::string(args[1]) + "' is not swap or remap");
  }
  // Both the minimum and the maximum given here are four: add|remove, swap|remap, SOURCE and DEST.
  expect_count(args, 4, 4, "SOURCE and DEST");
  // Both fields are checked before either is used, so the first bad one is named. For "transform
  // add remap button:1 foo", the error cites 'foo'.
  for (int i = 2; i < 4; ++i) {
    if (!parse_target(args[i])) {
      throw UsageError("field '" + std::string(args[i]) +
                       "' is not x, y, wheel, pan, button:N, key:N or media:N");
    }
  }
  // The loop above proved that both parses hold a value, so the dereferences below are backed.
  const auto source = parse_target(args[2]);
  const auto dest = parse_target(args[3]);
  // Value-initialised, so every byte not assigned below is zero.
  TavrinTransform t{};
  t.op = args[1] == "swap" ? TAVRIN_TRANSFORM_SWAP : TAVRIN_TRANSFORM_REMAP;
  t.source = *source;
  t.dest = *dest;
  // args[0] can only be add or remove here, so everything that is not add removes the same record.
  if (args[0] == "add") {
    return change_device(target, "adding the transform",
                       [&](TavrinDevice* d) { return tavrin_device_transform(d, &t); });
  }
  return change_device(target, "removing the transform",
                     [&](TavrinDevice* d) { return tavrin_device_untransform(d, &t); });
}

}  // namespace

void add_transform_commands(std::vector<Command>& out) {
  out.push_back({"transforms", "[--json]", "the box's transform table", "",
                 run_transforms});
  out.push_back({"transform", "add|remove|clear ...",
                 "add|remove swap|remap SRC DST: swap two axes, remap an axis or a button",
                 "  transform add|remove swap AXIS AXIS      swap two axes\n"
                 "  transform add|remove remap SOURCE DEST   remap axis to axis, or button to\n"
                 "                                           button, key or media\n"
                 "  transform clear                          remove every transform\n"
                 "AXIS: x, y, wheel, pan. A usage field: button:N, key:N, media:N.",
                 run_transform});
}

}  // namespace tavrinctl
