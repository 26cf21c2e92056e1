// The presets tavrind was started with (--preset FILE or a directory of
// *.toml files): the one for its box is applied when the box is opened,
// and its settings and patches, which the library does not remember, again
// whenever the session is restored after an unplug or a box restart (the
// library itself restores the locks, transforms and rules).
#pragma once

#include <optional>
#include <string>

#include "holdings.h"
#include "preset.h"

namespace tavrind {

// Reads FILE, or every *.toml file of DIR in name order, and picks the
// preset for the box with `serial`: one naming that serial before one for
// any box. Files with problems are reported on stderr and skipped.
std::optional<tavrin_preset::Preset> choose_preset(const std::string& path,
                                                   const std::string& serial, std::string& source);

// Applies a preset, its locks, transforms and rules recorded in
// `holdings` under `owner` ("" for unscoped). Returns TAVRIN_OK, or the
// refusal with `failure` naming the entry's line.
TavrinStatus apply_preset(const tavrin_preset::Preset& preset, TavrinDevice* device,
                          Holdings& holdings, const std::string& source, std::string& failure,
                          const std::string& owner = "");

// What a restored session needs again: the preset without the locks,
// transforms and rules the library re-sent itself.
tavrin_preset::Preset settings_only(const tavrin_preset::Preset& preset);

}  // namespace tavrind
