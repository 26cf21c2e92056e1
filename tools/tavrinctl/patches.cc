// tavrinctl patches / patch: the patches staged on the box, and staging,
// applying or clearing them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "control_cli.h"

namespace tavrinctl {

namespace {

using namespace control;

void print_set(const TavrinPatchSet& set, const std::vector<TavrinPatch>& patches) {
  std::printf("%u patch%s staged (box flags %d %d %d %d)\n", set.count,
              set.count == 1 ? "" : "es", set.flags[0], set.flags[1], set.flags[2],
              set.flags[3]);
  if (set.count == 0) return;
  std::printf("%-3s %-7s %-6s %-6s %-7s %-6s %s\n", "#", "section", "param1", "param2", "param16",
              "value", "data");
  for (uint16_t i = 0; i < set.count && i < 16; ++i) {
    const TavrinPatchEntry& e = set.entries[i];
    const std::string data =
        i < patches.size() ? hex(patches[i].data, patches[i].data_len, 16) : "-";
    std::printf("%-3u %-7u 0x%02x   0x%02x   0x%04x  %-6u %s\n", i, e.section, e.param1,
                e.param2, e.param16, e.value, data.empty() ? "-" : data.c_str());
  }
}

void print_set_json(const TavrinPatchSet& set, const std::vector<TavrinPatch>& patches) {
  Json json;
  json.open_object().key("flags").open_array();
  for (bool f : set.flags) json.value(f);
  json.close_array().key("patches").open_array();
  for (uint16_t i = 0; i < set.count && i < 16; ++i) {
    const TavrinPatchEntry& e = set.entries[i];
    json.open_object()
        .key("section")
        .value(static_cast<long long>(e.section))
        .key("param1")
        .value(static_cast<long long>(e.param1))
        .key("param2")
        .value(static_cast<long long>(e.param2))
        .key("param16")
        .value(static_cast<long long>(e.param16))
        .key("value")
        .value(static_cast<long long>(e.value));
    if (i < patches.size()) json.key("data").value(hex(patches[i].data, patches[i].data_len));
    json.close_object();
  }
  json.close_array().close_object();
  std::printf("%s\n", json.text().c_str());
}

int run_patches(const Target& target, Args args) {
  const bool json = take_json_flag(args) || target.json;
  if (!args.empty()) throw UsageError("patches takes only --json");
  bool missing = false;
  const int code = with_device(target, "reading the staged patches", [&](TavrinDevice* d) {
    TavrinPatchSet set;
    TavrinStatus status = tavrin_device_query_patches(d, &set);
    if (status != TAVRIN_OK) return status;
    std::vector<TavrinPatch> patches(std::min<uint16_t>(set.count, 16));
    for (std::size_t i = 0; i < patches.size(); ++i) {
      status = tavrin_device_query_patch_entry(d, static_cast<uint8_t>(i), &patches[i]);
      if (status == TAVRIN_ERR_NO_VALID_REPLY) {
        // The set counts an entry the box does not answer for.
        say_error("reading the staged patches: the box has no patch entry " + std::to_string(i),
                  tavrin_status_name(status));
        missing = true;
        return TAVRIN_OK;
      }
      if (status != TAVRIN_OK) return status;
    }
    json ? print_set_json(set, patches) : print_set(set, patches);
    return TAVRIN_OK;
  });
  return missing ? kExitFailure : code;
}

// stage SECTION [--param1 N] [--param2 N] [--param16 N] [--data HEX]
int run_stage(const Target& target, Args args) {
  TavrinPatch p;
  std::memset(&p, 0, sizeof p);
  const auto section = args.empty() ? std::nullopt : try_parse_number(args[0], 0, 255);
  if (!section) {
    throw UsageError(args.empty() ? std::string("expected stage SECTION [options]")
                                  : "section '" + std::string(args[0]) + "' is not 0 to 255");
  }
  p.section = static_cast<uint8_t>(*section);
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) {
      throw UsageError("option '" + std::string(args[i]) + "' needs a value");
    }
    const std::string_view opt = args[i], val = args[i + 1];
    if (opt == "--data") {
      const auto data = parse_hex(val);
      if (!data || data->size() > sizeof p.data) {
        throw UsageError("--data '" + std::string(val) +
                         "' is not up to 512 bytes in hex, such as 05010902");
      }
      p.data_len = static_cast<uint16_t>(data->size());
      std::copy(data->begin(), data->end(), p.data);
      continue;
    }
    const bool wide = opt == "--param16";
    const auto v = try_parse_number(val, 0, wide ? 0xFFFF : 0xFF);
    if (opt != "--param1" && opt != "--param2" && !wide) {
      throw UsageError("unknown option '" + std::string(opt) +
                       "' (options are --param1, --param2, --param16 and --data)");
    }
    if (!v) {
      throw UsageError(std::string(opt) + " '" + std::string(val) + "' is not 0 to " +
                       (wide ? "0xffff" : "0xff"));
    }
    if (opt == "--param1") {
      p.param1 = static_cast<uint8_t>(*v);
    } else if (opt == "--param2") {
      p.param2 = static_cast<uint8_t>(*v);
    } else if (wide) {
      p.param16 = static_cast<uint16_t>(*v);
    } else {
      throw UsageError("options are --param1, --param2, --param16 and --data");
    }
  }
  return change_device(target, "staging the patch",
                     [&](TavrinDevice* d) { return tavrin_device_set_patch(d, &p); });
}

int run_patch(const Target& target, Args args) {
  if (args.size() == 1 && args[0] == "apply") {
    return change_device(target, "applying the patches", tavrin_device_apply_patch);
  }
  if (args.size() == 1 && args[0] == "clear") {
    return change_device(target, "clearing the patches", tavrin_device_clear_patch);
  }
  if (!args.empty() && args[0] == "stage") return run_stage(target, args.subspan(1));
  throw UsageError(args.empty() ? std::string("missing stage, apply or clear")
                                : "'" + std::string(args[0]) +
                                      "' is not stage SECTION [options], apply or clear");
}

}  // namespace

void add_patch_commands(std::vector<Command>& out) {
  out.push_back({"patches", "[--json]", "the patches staged on the box", "",
                 run_patches});
  out.push_back({"patch", "stage|apply|clear ...",
                 "stage SECTION with --param1 --param2 --param16 --data; apply or clear them all",
                 "  patch stage SECTION [options]   stage a patch of SECTION (0-255)\n"
                 "  patch apply                     apply the staged patches\n"
                 "  patch clear                     drop every staged patch\n"
                 "Options: --param1 N and --param2 N (0-0xff), --param16 N (0-0xffff),\n"
                 "--data HEX (at most 512 bytes).\n"
                 "Applying needs the imperfect-clone opt-in: tavrinctl set imperfect on.",
                 run_patch});
}

}  // namespace tavrinctl
