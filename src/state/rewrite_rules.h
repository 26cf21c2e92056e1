// RewriteRecord: the rewrite rules the box should hold, oldest first, and
// the payload bytes they take from the box's shared payload pool.
//
// Thread safety: none inside; part of DesiredState, used under its lock.
//
// A change returns a RewriteUndo; restoring it puts the list back exactly
// as it was, so a rule whose frame failed to go out leaves no trace.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "types/rewrite.h"

namespace tavrin {

// What a rewrite change touched: the rule's identity, the index it stood at
// (the list length when it was absent) and the rule it replaced or removed.
struct RewriteUndo {
  RewriteKey key;
  std::size_t index = 0;
  std::optional<StoredRewrite> previous;
};

class RewriteRecord {
 public:
  // Stores `rule`. An identical stored rule keeps its place; a rule whose
  // content changed moves to the end of the list.
  RewriteUndo apply(StoredRewrite rule);
  bool holds(const RewriteKey& key) const;
  // Removes the first stored rule with that identity, if any.
  RewriteUndo remove(const RewriteKey& key);
  void restore(const RewriteUndo& undo);
  // Payload bytes held in the pool by every stored rule whose identity
  // differs from `key`.
  std::size_t pool_used_except(const RewriteKey& key) const;
  // Empties the list and returns what it held, oldest first.
  std::vector<StoredRewrite> take();

  const std::vector<StoredRewrite>& rules() const { return rules_; }
  bool empty() const { return rules_.empty(); }
  void clear() { rules_.clear(); }

 private:
  std::optional<std::size_t> find(const RewriteKey& key) const;

  std::vector<StoredRewrite> rules_;
};

}  // namespace tavrin
