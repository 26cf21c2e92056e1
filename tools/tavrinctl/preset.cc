// tavrinctl preset save|apply|check FILE: what the box holds written as a
// preset, a preset applied without the service, a preset checked with
// line-numbered problems.
#include "preset.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "cli.h"

namespace tavrinctl {

namespace {

// The USB serial number of the box on `port` (or of the first box when no
// port is named), or "" when the scan does not know it.
std::string serial_of(const Context& ctx) {
  size_t total = 0;
  tavrin_find_ports(nullptr, 0, &total);
  std::vector<TavrinPortInfo> ports(total);
  ports.resize(tavrin_find_ports(ports.data(), ports.size(), nullptr));
  for (const TavrinPortInfo& p : ports) {
    const bool named = !ctx.port.empty() ? ctx.port == p.path : ctx.id == p.serial;
    if ((named || (ctx.port.empty() && ctx.id.empty())) && p.has_serial) return p.serial;
  }
  return ctx.id;
}

std::optional<tavrin_preset::Preset> checked(const std::string& path) {
  tavrin_preset::Problems problems;
  auto preset = tavrin_preset::load(path, problems);
  for (const std::string& line : problems.lines) std::fprintf(stderr, "%s\n", line.c_str());
  return preset;
}

int run_check(const std::string& path) {
  const auto preset = checked(path);
  if (!preset) return kExitUsage;
  std::printf("%s: fine: %zu lock%s, %zu transform%s, %zu rewrite rule%s, %zu patch%s%s\n",
              path.c_str(), preset->locks.size(), preset->locks.size() == 1 ? "" : "s",
              preset->transforms.size(), preset->transforms.size() == 1 ? "" : "s",
              preset->rewrites.size(), preset->rewrites.size() == 1 ? "" : "s",
              preset->patches.size(), preset->patches.size() == 1 ? "" : "es",
              preset->serial.empty() ? ", for any box" : (", for box " + preset->serial).c_str());
  return kExitOk;
}

class DirectTarget : public tavrin_preset::Target {
 public:
  explicit DirectTarget(TavrinDevice* d) : device_(d) {}
  TavrinDevice* device() override { return device_; }

 private:
  TavrinDevice* device_;
};

int run_apply(const Context& ctx, const std::string& path) {
  const auto preset = checked(path);
  if (!preset) return kExitUsage;
  const std::string serial = serial_of(ctx);
  if (!tavrin_preset::matches(*preset, serial)) {
    std::fprintf(stderr, "tavrinctl: preset apply: %s is for box %s, not %s\n", path.c_str(),
                 preset->serial.c_str(), serial.empty() ? "this one" : serial.c_str());
    return kExitUsage;
  }
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device == nullptr) return exit_code;
  DirectTarget target(device);
  std::string failure;
  const TavrinStatus status = tavrin_preset::apply(*preset, target, path, failure);
  if (status != TAVRIN_OK) {
    std::fprintf(stderr, "tavrinctl: preset apply: %s (%s)\n", failure.c_str(),
                 tavrin_status_name(status));
    exit_code = kExitFailure;
  }
  tavrin_device_free(device);
  return exit_code;
}

int run_save(const Context& ctx, const std::string& path) {
  const std::string serial = serial_of(ctx);
  return with_device(ctx, "reading what the box holds", [&](TavrinDevice* device) {
    std::string text;
    const TavrinStatus status = tavrin_preset::save(device, serial, text);
    if (status != TAVRIN_OK) return status;
    if (path == "-") {
      std::fputs(text.c_str(), stdout);
      return status;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
      std::fprintf(stderr, "tavrinctl: preset save: cannot write %s\n", path.c_str());
    return status;
  });
}

int run_preset(const Context& ctx, Args args) {
  expect_count(args, 2, 2, "preset takes save, apply or check and a FILE");
  const std::string path(args[1]);
  if (args[0] == "check") return run_check(path);
  if (args[0] == "apply") return run_apply(ctx, path);
  if (args[0] == "save") return run_save(ctx, path);
  throw UsageError("preset takes save, apply or check, not '" + std::string(args[0]) + "'");
}

}  // namespace

void add_preset_commands(std::vector<Command>& out) {
  out.push_back({"preset", "save|apply|check FILE",
                 "save what the box holds as a preset, apply one, or check one",
                 "save FILE writes the box's settings, locks, transforms and rewrite rules,\n"
                 "read back from the box, as a TOML preset ('-' for standard output).\n"
                 "apply FILE sends a preset to the box; check FILE reads it and names the\n"
                 "line of every problem. A preset with any problem is not applied at all.\n"
                 "See tavrind.conf(5) for the format.",
                 run_preset});
}

}  // namespace tavrinctl
