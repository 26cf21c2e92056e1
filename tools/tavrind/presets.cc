#include "presets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tavrind {

namespace {

class HoldingsTarget : public tavrin_preset::Target {
 public:
  HoldingsTarget(TavrinDevice* device, Holdings& holdings, std::string owner)
      : device_(device), holdings_(holdings), owner_(std::move(owner)) {}
  TavrinDevice* device() override { return device_; }
  TavrinStatus lock(const tavrin_preset::Lock& lock) override {
    if (lock.blanket) return holdings_.blanket(owner_, lock.group, lock.direction, lock.scale);
    const TavrinLockTarget& t = lock.target;
    if (t.target != TAVRIN_LOCK_TARGET_USAGE) {
      return holdings_.lock(owner_, {kAxisClass, t.target, lock.direction}, lock.scale);
    }
    const std::uint8_t direction = t.usage.usage_class == TAVRIN_CLASS_MEDIA ? 0 : lock.direction;
    return holdings_.lock(owner_, {t.usage.usage_class, t.usage.id, direction}, lock.scale);
  }
  TavrinStatus transform(const TavrinTransform& t) override {
    return holdings_.transform(owner_, t);
  }
  TavrinStatus set_rewrite(const TavrinRewriteRule& rule) override {
    return holdings_.set_rewrite(owner_, rule);
  }

 private:
  TavrinDevice* device_;
  Holdings& holdings_;
  std::string owner_;
};

std::vector<std::string> preset_files(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return {path};
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    if (entry.path().extension() == ".toml" && entry.is_regular_file(ec)) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::optional<tavrin_preset::Preset> choose_preset(const std::string& path,
                                                   const std::string& serial, std::string& source) {
  std::optional<tavrin_preset::Preset> for_any;
  std::string any_source;
  for (const std::string& file : preset_files(path)) {
    tavrin_preset::Problems problems;
    auto preset = tavrin_preset::load(file, problems);
    for (const std::string& line : problems.lines) {
      std::fprintf(stderr, "tavrind: preset not applied: %s\n", line.c_str());
    }
    if (!preset || !tavrin_preset::matches(*preset, serial)) continue;
    if (!preset->serial.empty()) {
      source = file;
      return preset;
    }
    if (!for_any) {
      for_any = std::move(preset);
      any_source = file;
    }
  }
  source = any_source;
  return for_any;
}

TavrinStatus apply_preset(const tavrin_preset::Preset& preset, TavrinDevice* device,
                          Holdings& holdings, const std::string& source, std::string& failure,
                          const std::string& owner) {
  HoldingsTarget target(device, holdings, owner);
  return tavrin_preset::apply(preset, target, source, failure);
}

tavrin_preset::Preset settings_only(const tavrin_preset::Preset& preset) {
  tavrin_preset::Preset out = preset;
  out.locks.clear();
  out.transforms.clear();
  out.rewrites.clear();
  return out;
}

}  // namespace tavrind
