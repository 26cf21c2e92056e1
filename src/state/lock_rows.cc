#include "state/lock_rows.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "types/usage.h"

namespace tavrin {

namespace {

constexpr std::uint8_t kButtonClass = raw(Class::Button);
constexpr std::uint8_t kMediaClass = raw(Class::Media);

bool is_media_row(TargetKey key) { return key.cls == kMediaClass && !key.is_whole_class(); }

// A usage carries one bit: it can only be blocked or passed.
std::int16_t effective_scale(TargetKey key, std::int16_t scale) {
  if (key.is_axis()) return scale;
  return scale < kScalePass ? kScaleBlock : kScalePass;
}

void set_slot(Slots& slots, Direction direction, std::int16_t scale) {
  switch (direction) {
    case Direction::Both:
      slots = Slots{};
      slots.positive = scale;
      slots.negative = scale;
      break;
    case Direction::Positive: slots.positive = scale; break;
    case Direction::Negative: slots.negative = scale; break;
    case Direction::With: slots.with = scale; break;
    case Direction::Against: slots.against = scale; break;
  }
}

// The fewest commands that set a fresh row to `slots`.
std::vector<std::pair<Direction, std::int16_t>> row_commands(const Slots& s) {
  if (s.with == kScalePass && s.against == kScalePass && s.positive == s.negative) {
    if (s.positive == kScalePass) return {};
    return {{Direction::Both, s.positive}};
  }
  std::vector<std::pair<Direction, std::int16_t>> commands;
  const std::pair<Direction, std::int16_t> all[] = {{Direction::Positive, s.positive},
                                                     {Direction::Negative, s.negative},
                                                     {Direction::With, s.with},
                                                     {Direction::Against, s.against}};
  for (const auto& c : all) {
    if (c.second != kScalePass) commands.push_back(c);
  }
  return commands;
}

}  // namespace

void LockRecord::clear_button_rows(LockUndo& undo) {
  auto it = slots_.lower_bound(TargetKey{kButtonClass, 0});
  while (it != slots_.end() && it->first.cls == kButtonClass) {
    if (it->first.is_whole_class()) {
      ++it;
      continue;
    }
    undo.rows.push_back({it->first, it->second});
    it = slots_.erase(it);
  }
}

void LockRecord::split_button_blanket(LockUndo& undo, std::uint8_t button_count) {
  const TargetKey blanket = TargetKey::whole(Class::Button);
  const auto found = slots_.find(blanket);
  if (found == slots_.end()) return;
  const Slots blanket_slots = found->second;
  for (std::uint16_t j = 0; j < button_count; ++j) {
    const auto [_, inserted] = slots_.try_emplace(TargetKey{kButtonClass, j}, blanket_slots);
    if (inserted) undo.rows.push_back({TargetKey{kButtonClass, j}, std::nullopt});
  }
  undo.rows.push_back({blanket, blanket_slots});
  slots_.erase(blanket);
}

void LockRecord::track_media(TargetKey key, bool held) {
  if (!is_media_row(key)) return;
  const auto at = std::find(media_order_.begin(), media_order_.end(), key.id);
  if (!held) {
    if (at != media_order_.end()) media_order_.erase(at);
  } else if (at == media_order_.end()) {
    media_order_.push_back(key.id);
  }
}

LockUndo LockRecord::apply(TargetKey key, Direction direction, std::int16_t scale,
                           std::uint8_t button_count) {
  const std::int16_t recorded = effective_scale(key, scale);
  LockUndo undo;
  undo.media_order = media_order_;

  if (key.cls == kButtonClass) {
    if (key.is_whole_class()) {
      clear_button_rows(undo);
    } else {
      split_button_blanket(undo, button_count);
    }
  }

  const auto existing = slots_.find(key);
  undo.rows.push_back(
      {key, existing == slots_.end() ? std::nullopt : std::optional<Slots>(existing->second)});
  Slots& row = slots_[key];
  set_slot(row, direction, recorded);

  const bool held = !row.all_pass();
  if (!held) slots_.erase(key);
  track_media(key, held);
  return undo;
}

void LockRecord::restore(const LockUndo& undo) {
  for (auto it = undo.rows.rbegin(); it != undo.rows.rend(); ++it) {
    if (it->previous) {
      slots_[it->key] = *it->previous;
    } else {
      slots_.erase(it->key);
    }
  }
  media_order_ = undo.media_order;
}

std::vector<LockCommand> LockRecord::held(std::uint8_t button_count) const {
  // Media rows rank by when they were first locked; rows missing from the
  // media order (the media blanket) come after all that are in it.
  auto rank = [this](TargetKey key) -> std::size_t {
    if (key.cls != kMediaClass) return 0;
    const auto at = std::find(media_order_.begin(), media_order_.end(), key.id);
    return static_cast<std::size_t>(at - media_order_.begin());
  };
  std::vector<std::pair<TargetKey, Slots>> rows(slots_.begin(), slots_.end());
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return std::make_tuple(a.first.cls, rank(a.first), a.first.id) <
           std::make_tuple(b.first.cls, rank(b.first), b.first.id);
  });

  std::vector<LockCommand> out;
  for (const auto& [key, row] : rows) {
    const auto commands = row_commands(row);
    std::vector<std::uint16_t> ids;
    if (key == TargetKey::whole(Class::Button)) {
      for (std::uint16_t j = 0; j < button_count; ++j) ids.push_back(j);
    } else {
      ids.push_back(key.id);
    }
    for (const std::uint16_t id : ids) {
      for (const auto& [direction, scale] : commands) {
        out.push_back({TargetKey{key.cls, id}, direction, scale});
      }
    }
  }
  return out;
}

void LockRecord::clear() {
  slots_.clear();
  media_order_.clear();
}

}  // namespace tavrin
