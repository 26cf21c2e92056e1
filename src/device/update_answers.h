// UpdateAnswers: the firmware update's one way to the box's answers.
//
// The reader thread hands every update answer to the link; answers that
// belong to another step than the one awaited are set aside in the link's
// stored-frames list (at most 64, oldest dropped) until a step asks for
// them. Everything the update does with either goes through this class.
//
// Concurrency: any number of threads may use one UpdateAnswers or several
// on the same link at once; the link's queue and list lock for themselves.
// Two threads awaiting different ops each find their own answer: an answer
// taken by the other is stored and found on the next look.
#pragma once

#include <cstdint>
#include <optional>

#include "link/link.h"
#include "link/update_inbox.h"
#include "types/update.h"
#include "util/deadline.h"
#include "util/result.h"

namespace tavrin {

class UpdateAnswers {
 public:
  explicit UpdateAnswers(Link link) : link_(std::move(link)) {}

  // Before a step is sent: answers queued for `op` are stale and dropped;
  // the others are stored. Stored answers for `op` are dropped too.
  void clear_stale(std::uint8_t op) const;
  // Drops every stored answer for `op` (leftovers of an earlier transfer).
  void forget_stored(std::uint8_t op) const;
  // The first answer for `op`: a stored one, else the next to arrive;
  // answers for other ops that arrive meanwhile are stored. Timeout when
  // none comes by `deadline`, DeviceDisconnected when the link is gone.
  Result<UpdateAnswer> receive(std::uint8_t op, Instant deadline) const;

 private:
  std::optional<UpdateAnswer> take_stored(std::uint8_t op) const;

  Link link_;
};

}  // namespace tavrin
