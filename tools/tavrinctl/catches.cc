// tavrinctl catches: the box's catch table as the box reports it, so that
// what watch, traffic and record leave behind can be seen (and 'reset'
// clears it).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "report.h"

namespace tavrinctl {

namespace {

// Reads the box's catch table once through with_device and prints one row per entry, as an aligned
// table or, under --json, as items. Each entry's class, id and direction bytes become the words a
// user types, with class 0xFF and id 0xFFFF shown as "any".
std::string id_text(uint16_t id) { return id == 0xFFFF ? "any" : std::to_string(id); }

std::string class_text(uint8_t cls) { return cls == 0xFF ? "any" : catch_class_name(cls); }

// Classes up to TAVRIN_CATCH_AXIS name their direction byte with direction_name; every later class
// reads the same byte as a flow (in, out, both).
const char* edge_or_flow(uint8_t cls, uint8_t direction) {
  if (cls <= TAVRIN_CATCH_AXIS) return direction_name(direction);
  return flow_name(direction);
}

int run_catches(const Context& ctx, Args args) {
  no_options(args);
  expect_count(args, 0, 0, "no arguments");
  auto state = std::make_unique<TavrinCatchState>();
  // The device is opened, queried and freed inside with_device; a failed query has already been
  // reported when the code comes back non-zero.
  const int code = with_device(ctx, "reading the catch table", [&](TavrinDevice* d) {
    return tavrin_device_query_catch(d, state.get());
  });
  if (code != kExitOk) return code;
  std::vector<std::vector<Field>> items;
  // No more than the first 32 entries are read, whatever count the box reports.
  for (uint16_t i = 0; i < state->count && i < 32; ++i) {
    const TavrinCatchEntry& e = state->entries[i];
    const std::string cls = class_text(e.filter.catch_class);
    const std::string id = id_text(e.filter.id);
    const char* dir = edge_or_flow(e.filter.catch_class, e.filter.direction);
    items.push_back({{"class", "", cls, json_string(cls)},
                     {"id", "", id, e.filter.id == 0xFFFF ? "null" : std::to_string(e.filter.id)},
                     {"direction", "", dir, json_string(dir)},
                     {"capture", "", std::to_string(e.filter.capture),
                      std::to_string(e.filter.capture)},
                     {"raw_value", "", std::to_string(e.value), std::to_string(e.value)}});
  }
  if (ctx.json) {
    print_items("catches", items, true);
  } else if (items.empty()) {
    std::printf("no catch entries\n");
  } else {
    // The header widths match the row format below, and each row's fields are taken by position in
    // the order they were pushed.
    std::printf("%-16s %-6s %-9s %7s  %s\n", "class", "id", "direction", "capture", "raw value");
    for (const auto& item : items) {
      std::printf("%-16s %-6s %-9s %7s  %s\n", item[0].text.c_str(), item[1].text.c_str(),
                  item[2].text.c_str(), item[3].text.c_str(), item[4].text.c_str());
    }
  }
  return kExitOk;
}

}  // namespace

Command catches_command() {
  return {"catches", "", "the box's catch table (what watch, traffic and record subscribe)",
          "Prints each entry of the box's catch table: class, id (any: every id),\n"
          "direction and the bytes of a packet it captures (0: all).",
          run_catches};
}

}  // namespace tavrinctl
