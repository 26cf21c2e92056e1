/*
 * Keeps the state the link wants the box to hold: usage overrides, lock rows keyed by class and
 * id, the order in which media rows were first locked, rewrite rules and transforms. Each change
 * returns an undo record that the matching restore_ method replays to put the state back.
 * held_locks() turns the rows into the fewest lock commands, widening a whole-button row over the
 * recorded button count.
 */
#include "link/desired_state.h"

#include <algorithm>
#include <tuple>

namespace tavrin {

namespace {

constexpr std::uint8_t kButtonClass = raw(Class::Button);
constexpr std::uint8_t kMediaClass = raw(Class::Media);

// Counts only per-item media rows; the media blanket does not.
bool is_media_row(TargetKey key) { return key.cls == kMediaClass && !key.is_whole_class(); }

// A usage carries one bit: it can only be blocked or passed.
std::int16_t effective_scale(TargetKey key, std::int16_t scale) {
  // Axes keep their scale. Any other usage collapses: a scale below kScalePass becomes
  // kScaleBlock, and anything else becomes kScalePass.
  if (key.is_axis()) return scale;
  return scale < kScalePass ? kScaleBlock : kScalePass;
}

void set_slot(Slots& slots, Direction direction, std::int16_t scale) {
  switch (direction) {
    case Direction::Both:
      // Both starts from a default row, so With and Against values set earlier are not kept.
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
  // Example: with With and Against at pass and positive == negative == kScaleBlock, one Both
  // command results; all slots at pass give none; positive at kScaleBlock with negative at pass
  // gives one Positive command.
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

// ---- Usage overrides ----

void DesiredState::apply(std::uint16_t id, std::uint8_t cls, Action action) {
  const TargetKey key{cls, id};
  // SoftRelease removes the override instead of storing it, so the map holds only the other
  // actions.
  if (action == Action::SoftRelease) {
    overrides_.erase(key);
  } else {
    overrides_[key] = action;
  }
}

std::vector<std::pair<Usage, Action>> DesiredState::held() const {
  std::vector<std::pair<Usage, Action>> out;
  for (const auto& [key, action] : overrides_) {
    const auto cls = class_from_raw(key.cls);
    // Raw classes with no known Class are skipped.
    if (!cls || action == Action::SoftRelease) continue;
    out.emplace_back(Usage{*cls, key.id}, action);
  }
  return out;
}

// ---- Locks ----

void DesiredState::clear_button_rows(LockUndo& undo) {
  // Starts at the first button key and walks while the class is Button, which relies on the map
  // ordering keys by class and then id. The whole-class row is stepped over and kept; every other
  // row is saved to undo and then erased.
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

void DesiredState::split_button_blanket(LockUndo& undo) {
  const TargetKey blanket = TargetKey::whole(Class::Button);
  const auto found = slots_.find(blanket);
  if (found == slots_.end()) return;
  const Slots blanket_slots = found->second;
  const std::uint8_t n = effective_button_count();
  // Example: with 5 buttons and row 2 already set, rows 0, 1, 3 and 4 get the blanket's slots and
  // are recorded as absent, so restoring erases them; row 2 keeps its own slots.
  for (std::uint16_t j = 0; j < n; ++j) {
    const auto [_, inserted] = slots_.try_emplace(TargetKey{kButtonClass, j}, blanket_slots);
    if (inserted) undo.rows.push_back({TargetKey{kButtonClass, j}, std::nullopt});
  }
  // The blanket is saved last and then removed, so after a per-button lock its buttons are held
  // row by row.
  undo.rows.push_back({blanket, blanket_slots});
  slots_.erase(blanket);
}

void DesiredState::track_media(TargetKey key, bool held) {
  if (!is_media_row(key)) return;
  const auto at = std::find(media_order_.begin(), media_order_.end(), key.id);
  // A media row leaves the order when it no longer holds anything and joins the end when it is
  // first held, so held_locks ranks media rows by when they were first locked.
  if (!held) {
    if (at != media_order_.end()) media_order_.erase(at);
  } else if (at == media_order_.end()) {
    media_order_.push_back(key.id);
  }
}

LockUndo DesiredState::apply_lock(TargetKey key, Direction direction, std::int16_t scale) {
  const std::int16_t recorded = effective_scale(key, scale);
  LockUndo undo;
  // Saved before any change, so restore_lock can put the whole order back.
  undo.media_order = media_order_;

  if (key.cls == kButtonClass) {
    if (key.is_whole_class()) {
      clear_button_rows(undo);
    } else {
      split_button_blanket(undo);
    }
  }

  // The row's own previous value is recorded after any button rows, so it is undone first.
  const auto existing = slots_.find(key);
  undo.rows.push_back(
      {key, existing == slots_.end() ? std::nullopt : std::optional<Slots>(existing->second)});
  Slots& row = slots_[key];
  set_slot(row, direction, recorded);

  // A row whose slots are all pass is erased rather than kept.
  const bool held = !row.all_pass();
  if (!held) slots_.erase(key);
  track_media(key, held);
  return undo;
}

void DesiredState::restore_lock(const LockUndo& undo) {
  // Replays in reverse. Example: locking button 2 under a blanket records {2, absent} from the
  // split, then the blanket, then {2, blanket slots}. In reverse, row 2 first gets the blanket
  // slots back, the blanket returns, and then the rows split from it, row 2 included, are erased.
  for (auto it = undo.rows.rbegin(); it != undo.rows.rend(); ++it) {
    if (it->previous) {
      slots_[it->key] = *it->previous;
    } else {
      slots_.erase(it->key);
    }
  }
  media_order_ = undo.media_order;
}

std::vector<LockCommand> DesiredState::held_locks() const {
  // Media rows rank by when they were first locked; rows missing from the
  // media order (the media blanket) come after all that are in it.
  auto rank = [this](TargetKey key) -> std::size_t {
    if (key.cls != kMediaClass) return 0;
    const auto at = std::find(media_order_.begin(), media_order_.end(), key.id);
    // An id missing from the order ranks at the order's size, after every listed id.
    return static_cast<std::size_t>(at - media_order_.begin());
  };
  std::vector<std::pair<TargetKey, Slots>> rows(slots_.begin(), slots_.end());
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return std::make_tuple(a.first.cls, rank(a.first), a.first.id) <
           std::make_tuple(b.first.cls, rank(b.first), b.first.id);
  });

  const std::uint8_t n = effective_button_count();
  std::vector<LockCommand> out;
  for (const auto& [key, row] : rows) {
    const auto commands = row_commands(row);
    std::vector<std::uint16_t> ids;
    // The whole-button row becomes the same commands for each button from 0 to n-1, where n is the
    // recorded count or the default.
    if (key == TargetKey::whole(Class::Button)) {
      for (std::uint16_t j = 0; j < n; ++j) ids.push_back(j);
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

// ---- Rewrite rules ----

std::optional<std::size_t> DesiredState::find_rewrite(const RewriteKey& key) const {
  for (std::size_t i = 0; i < rewrites_.size(); ++i) {
    if (rewrites_[i].has_key(key)) return i;
  }
  return std::nullopt;
}

RewriteUndo DesiredState::apply_rewrite(StoredRewrite rule) {
  // The undo index defaults to the end, where a new rule goes.
  RewriteUndo undo{rule.key(), rewrites_.size(), std::nullopt};
  if (const auto at = find_rewrite(undo.key)) {
    undo.index = *at;
    undo.previous = rewrites_[*at];
    // An identical rule changes nothing; a changed one is erased and appended, so it moves to the
    // end.
    if (rewrites_[*at] == rule) return undo;
    rewrites_.erase(rewrites_.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  rewrites_.push_back(std::move(rule));
  return undo;
}

bool DesiredState::holds_rewrite(const RewriteKey& key) const {
  return find_rewrite(key).has_value();
}

RewriteUndo DesiredState::remove_rewrite(const RewriteKey& key) {
  RewriteUndo undo{key, rewrites_.size(), std::nullopt};
  if (const auto at = find_rewrite(key)) {
    undo.index = *at;
    undo.previous = std::move(rewrites_[*at]);
    rewrites_.erase(rewrites_.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return undo;
}

void DesiredState::restore_rewrite(const RewriteUndo& undo) {
  // Drops whatever now holds the key, then puts the previous rule back at its old index, clamped
  // to the current length.
  std::erase_if(rewrites_, [&](const StoredRewrite& r) { return r.has_key(undo.key); });
  if (!undo.previous) return;
  const std::size_t index = std::min(undo.index, rewrites_.size());
  rewrites_.insert(rewrites_.begin() + static_cast<std::ptrdiff_t>(index), *undo.previous);
}

std::size_t DesiredState::rewrite_pool_used_except(const RewriteKey& key) const {
  std::size_t used = 0;
  for (const StoredRewrite& r : rewrites_) {
    if (!r.has_key(key)) used += r.payload.size();
  }
  return used;
}

std::vector<StoredRewrite> DesiredState::take_rewrites() { return std::exchange(rewrites_, {}); }

// ---- Transforms ----

std::optional<std::size_t> DesiredState::find_transform(TargetKey source, TargetKey dest) const {
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    if (transforms_[i].source == source && transforms_[i].dest == dest) return i;
  }
  return std::nullopt;
}

TransformUndo DesiredState::add_transform(const StoredTransform& transform) {
  TransformUndo undo{transform.source, transform.dest, transforms_.size(), std::nullopt};
  if (const auto at = find_transform(transform.source, transform.dest)) {
    undo.index = *at;
    undo.previous = transforms_[*at];
    // Unlike a rewrite, an existing transform is replaced in place and keeps its position.
    transforms_[*at] = transform;
  } else {
    transforms_.push_back(transform);
  }
  return undo;
}

TransformUndo DesiredState::remove_transform(const StoredTransform& transform) {
  TransformUndo undo{transform.source, transform.dest, transforms_.size(), std::nullopt};
  if (const auto at = find_transform(transform.source, transform.dest)) {
    undo.index = *at;
    undo.previous = transforms_[*at];
    transforms_.erase(transforms_.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return undo;
}

void DesiredState::restore_transform(const TransformUndo& undo) {
  const auto at = find_transform(undo.source, undo.dest);
  // With no previous value, the transform had been added, so it is removed. Otherwise an existing
  // one is overwritten in place, or the old one is reinserted at its clamped index.
  if (!undo.previous) {
    if (at) transforms_.erase(transforms_.begin() + static_cast<std::ptrdiff_t>(*at));
    return;
  }
  if (at) {
    transforms_[*at] = *undo.previous;
    return;
  }
  const std::size_t index = std::min(undo.index, transforms_.size());
  transforms_.insert(transforms_.begin() + static_cast<std::ptrdiff_t>(index), *undo.previous);
}

bool DesiredState::holds_transform(TargetKey source, TargetKey dest) const {
  return find_transform(source, dest).has_value();
}

std::vector<StoredTransform> DesiredState::take_transforms() {
  return std::exchange(transforms_, {});
}

// ---- Capabilities ----

void DesiredState::record_button_count(std::uint8_t buttons) {
  caps_known_ = true;
  // Clamped to kMaxButtonCount, so a whole-button row never expands past it.
  button_count_ = std::min(buttons, kMaxButtonCount);
}

std::uint8_t DesiredState::effective_button_count() const {
  // kDefaultButtonCount is used until a count is recorded.
  return caps_known_ ? button_count_ : kDefaultButtonCount;
}

// ---- Whole record ----

void DesiredState::clear() {
  // Recorded capabilities stay as they are.
  overrides_.clear();
  slots_.clear();
  media_order_.clear();
  rewrites_.clear();
  transforms_.clear();
  clip_reset();
}

bool DesiredState::is_empty() const {
  return overrides_.empty() && slots_.empty() && rewrites_.empty() && transforms_.empty() &&
         clip_is_empty() && catch_.empty();
}

}  // namespace tavrin
