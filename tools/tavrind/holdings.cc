/*
 * Keeps ledgers of the locks, transforms and rewrite rules each owner set, in step with the box.
 * Each set or remove updates the ledger first and then calls the library, and it restores the
 * ledger from the returned undo if the call fails. withdraw turns an owner's ledger entries into
 * changes, and the matching apply sends each one. Failed sends are kept in pending maps keyed like
 * the ledgers, and retry_pending resends them; any later success on a key drops its pending entry.
 */
#include "holdings.h"

#include <cstring>
#include <type_traits>

namespace tavrind {

namespace {

// The keys a blanket group sets, as the box's table keys them.
std::vector<LockKey> blanket_keys(std::uint8_t group, std::uint8_t direction) {
  // Group 0 is axes 0 and 1, group 1 is axis 2, and groups 2 and 3 are whole usage classes 0 and
  // 1. Group 4 is whole class 2 with direction 0, whatever direction was given. Group 3 with
  // direction 1 gives {1, 0xFFFF, 1}.
  switch (group) {
    case 0:
      return {{kAxisClass, 0, direction}, {kAxisClass, 1, direction}};
    case 1:
      return {{kAxisClass, 2, direction}};
    case 2:
    case 3:
      return {{static_cast<std::uint8_t>(group - 2), kWholeClass, direction}};
    case 4:
      return {{2, kWholeClass, 0}};
    default:
      return {};
  }
}

}  // namespace

// ---- Locks ----

TavrinStatus Holdings::send_lock(const LockKey& key, std::int16_t scale) {
  if (key.cls == kAxisClass) {
    return tavrin_device_scale(device_, tavrin_lock_target_axis(static_cast<std::uint8_t>(key.id)),
                               key.direction, scale);
  }
  // A whole-class key is sent as group cls + 2, the reverse of blanket_keys: class 0 as group 2,
  // class 2 as group 4.
  if (key.id == kWholeClass) {
    return tavrin_device_scale_all(device_, static_cast<std::uint8_t>(key.cls + 2), key.direction,
                                   scale);
  }
  const TavrinUsage usage{key.cls, 0, key.id};
  return tavrin_device_scale(device_, tavrin_lock_target_usage(usage), key.direction, scale);
}

TavrinStatus Holdings::lock(const std::string& owner, const LockKey& key, std::int16_t scale) {
  // Recording before sending lets a refusal be rolled back. A success also erases any pending
  // change for the key, which retry_pending would otherwise send over the new value.
  const LockLedger::Undo undo = locks_.set(owner, key, scale);
  const TavrinStatus status = send_lock(key, scale);
  if (status != TAVRIN_OK) {
    locks_.restore(undo);
  } else {
    pending_locks_.erase(key);
  }
  return status;
}

TavrinStatus Holdings::blanket(const std::string& owner, std::uint8_t group, std::uint8_t direction,
                               std::int16_t scale) {
  std::vector<LockLedger::Undo> undos;
  const std::vector<LockKey> keys = blanket_keys(group, direction);
  for (const LockKey& key : keys) undos.push_back(locks_.set(owner, key, scale));
  // The whole group goes to the box in one call. On failure, the sets are restored in the reverse
  // of the order they were made.
  const TavrinStatus status = tavrin_device_scale_all(device_, group, direction, scale);
  if (status != TAVRIN_OK) {
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) locks_.restore(*it);
    return status;
  }
  for (const LockKey& key : keys) pending_locks_.erase(key);
  return status;
}

void Holdings::apply(const std::vector<LockLedger::Change>& changes) {
  for (const auto& change : changes) {
    // A change with no value is sent as scale kPass. A failed send is kept pending and replaces
    // any older pending change for the same key.
    if (send_lock(change.key, change.value.value_or(kPass)) != TAVRIN_OK) {
      pending_locks_.insert_or_assign(change.key, change);
    } else {
      pending_locks_.erase(change.key);
    }
  }
}

// ---- Transforms ----

TavrinStatus Holdings::transform(const std::string& owner, const TavrinTransform& t) {
  const TransformKey key = transform_key(t);
  const auto undo = transforms_.set(owner, key, TransformValue{t});
  const TavrinStatus status = tavrin_device_transform(device_, &t);
  if (status != TAVRIN_OK) {
    transforms_.restore(undo);
  } else {
    pending_transforms_.erase(key);
  }
  return status;
}

// There is no owner here: the key is erased from the ledger whoever set it.
TavrinStatus Holdings::untransform(const TavrinTransform& t) {
  const TransformKey key = transform_key(t);
  const auto undo = transforms_.erase(key);
  const TavrinStatus status = tavrin_device_untransform(device_, &t);
  if (status != TAVRIN_OK) {
    transforms_.restore(undo);
  } else {
    pending_transforms_.erase(key);
  }
  return status;
}

TavrinStatus Holdings::clear_transforms() {
  // The box is cleared first, and the ledgers only on success, so a failure leaves them as they
  // were.
  const TavrinStatus status = tavrin_device_clear_transforms(device_);
  if (status == TAVRIN_OK) {
    transforms_.clear();
    pending_transforms_.clear();
  }
  return status;
}

void Holdings::apply(const std::vector<TransformLedger::Change>& changes) {
  for (const auto& change : changes) {
    TavrinStatus status;
    // With a value, that record is sent. Without one, the pair is removed using only what the key
    // holds.
    if (change.value) {
      status = tavrin_device_transform(device_, &change.value->record);
    } else {
      // The record of the key's last holder is gone with it; the key alone
      // names the pair to remove.
      TavrinTransform t{};
      // target_bytes built these key bytes from each target, and copying them back rebuilds source
      // and dest.
      std::memcpy(&t.source, change.key.source.data(), sizeof t.source);
      std::memcpy(&t.dest, change.key.dest.data(), sizeof t.dest);
      status = tavrin_device_untransform(device_, &t);
    }
    if (status != TAVRIN_OK) {
      pending_transforms_.insert_or_assign(change.key, change);
    } else {
      pending_transforms_.erase(change.key);
    }
  }
}

// ---- Rewrite rules ----

TavrinStatus Holdings::set_rewrite(const std::string& owner, const TavrinRewriteRule& rule) {
  const RewriteKey key = rewrite_key(rule);
  const auto undo = rewrites_.set(owner, key, RewriteValue{rule});
  const TavrinStatus status = tavrin_device_set_rewrite(device_, &rule);
  if (status != TAVRIN_OK) {
    rewrites_.restore(undo);
  } else {
    pending_rewrites_.erase(key);
  }
  return status;
}

TavrinStatus Holdings::remove_rewrite(const TavrinRewriteRule& rule) {
  const RewriteKey key = rewrite_key(rule);
  const auto undo = rewrites_.erase(key);
  const TavrinStatus status = tavrin_device_remove_rewrite(device_, &rule);
  if (status != TAVRIN_OK) {
    rewrites_.restore(undo);
  } else {
    pending_rewrites_.erase(key);
  }
  return status;
}

TavrinStatus Holdings::clear_rewrites() {
  const TavrinStatus status = tavrin_device_clear_rewrite(device_);
  if (status == TAVRIN_OK) {
    rewrites_.clear();
    pending_rewrites_.clear();
  }
  return status;
}

void Holdings::apply(const std::vector<RewriteLedger::Change>& changes) {
  for (const auto& change : changes) {
    TavrinStatus status;
    if (change.value) {
      status = tavrin_device_set_rewrite(device_, &change.value->record);
    } else {
      TavrinRewriteRule rule{};
      rule.rewrite_class = change.key.cls;
      rule.id = change.key.id;
      rule.direction = change.key.direction;
      // The key keeps a single length, so mask_len is given the same value as match_len.
      rule.match_len = rule.mask_len = change.key.match_len;
      std::memcpy(rule.match, change.key.match.data(), sizeof rule.match);
      std::memcpy(rule.mask, change.key.mask.data(), sizeof rule.mask);
      status = tavrin_device_remove_rewrite(device_, &rule);
    }
    if (status != TAVRIN_OK) {
      pending_rewrites_.insert_or_assign(change.key, change);
    } else {
      pending_rewrites_.erase(change.key);
    }
  }
}

// ---- Owners ----

void Holdings::forget() {
  // The pending maps are emptied too, so nothing is resent to a box that was reset.
  locks_.clear();
  transforms_.clear();
  rewrites_.clear();
  pending_locks_.clear();
  pending_transforms_.clear();
  pending_rewrites_.clear();
}

void Holdings::withdraw(const std::string& owner) {
  // Locks go first, then transforms, then rewrite rules, each in the order its ledger returns
  // them.
  apply(locks_.withdraw(owner));
  apply(transforms_.withdraw(owner));
  apply(rewrites_.withdraw(owner));
}

void Holdings::retry_pending() {
  // Each pending map is copied into a vector first, because apply inserts into and erases from
  // that same map while it sends.
  auto values = [](const auto& map) {
    using Change = typename std::decay_t<decltype(map)>::mapped_type;
    std::vector<Change> out;
    for (const auto& [key, change] : map) out.push_back(change);
    return out;
  };
  apply(values(pending_locks_));
  apply(values(pending_transforms_));
  apply(values(pending_rewrites_));
}

}  // namespace tavrind
