// What clients set on the box that can be scoped to them: locks and
// scales, transforms and rewrite rules. Each change is recorded under its
// owner (a client's unique bus name, or "" for a change that outlives its
// client) before it is sent, and the record is put back when the library
// refuses it. When an owner leaves, exactly its layers are withdrawn from
// the box; a withdrawal the box cannot take while it is away is sent again
// once the session is restored (the library would otherwise restore the
// withdrawn change itself).
//
// Not thread-safe: the service's event loop thread alone uses it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "box_keys.h"
#include "tavrin.h"

namespace tavrind {

class Holdings {
 public:
  explicit Holdings(TavrinDevice* device) : device_(device) {}

  TavrinStatus lock(const std::string& owner, const LockKey& key, std::int16_t scale);
  TavrinStatus blanket(const std::string& owner, std::uint8_t group, std::uint8_t direction,
                       std::int16_t scale);
  TavrinStatus transform(const std::string& owner, const TavrinTransform& t);
  TavrinStatus untransform(const TavrinTransform& t);
  TavrinStatus clear_transforms();
  TavrinStatus set_rewrite(const std::string& owner, const TavrinRewriteRule& rule);
  TavrinStatus remove_rewrite(const TavrinRewriteRule& rule);
  TavrinStatus clear_rewrites();

  // The box was reset: nobody holds anything any more.
  void forget();
  // Takes `owner`'s layers off the box.
  void withdraw(const std::string& owner);
  // Sends the withdrawals the box missed while it was away.
  void retry_pending();

 private:
  TavrinStatus send_lock(const LockKey& key, std::int16_t scale);
  void apply(const std::vector<LockLedger::Change>& changes);
  void apply(const std::vector<TransformLedger::Change>& changes);
  void apply(const std::vector<RewriteLedger::Change>& changes);

  TavrinDevice* device_;
  LockLedger locks_;
  TransformLedger transforms_;
  RewriteLedger rewrites_;
  std::map<LockKey, LockLedger::Change> pending_locks_;
  std::map<TransformKey, TransformLedger::Change> pending_transforms_;
  std::map<RewriteKey, RewriteLedger::Change> pending_rewrites_;
};

}  // namespace tavrind
