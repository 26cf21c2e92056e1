/*
 * Moves update answers between the link's live queue and its stored list so that each waiting step
 * gets the answer to its own op. clear_stale runs before a step is sent; receive then drains the
 * stored list first and the queue after, storing whatever belongs to another op.
 */
#include "device/update_answers.h"

#include <algorithm>
#include <chrono>

#include "protocol/update_payload.h"
#include "util/timings.h"

namespace tavrin {

namespace {

bool non_empty_for(const Bytes& payload, std::uint8_t op) {
  return !payload.empty() && payload[0] == op;
}

}  // namespace

void UpdateAnswers::clear_stale(std::uint8_t op) const {
  // Drains the queue without waiting; the loop ends at the first empty pop.
  while (auto payload = link_.updates().try_pop()) {
    if (non_empty_for(*payload, op)) continue;
    link_.updates().hold(std::move(*payload));
  }
  forget_stored(op);
}

void UpdateAnswers::forget_stored(std::uint8_t op) const {
  link_.updates().stored().remove_if([op](const Bytes& p) { return non_empty_for(p, op); });
}

std::optional<UpdateAnswer> UpdateAnswers::take_stored(std::uint8_t op) const {
  auto stored = link_.updates().stored().take_first([op](const Bytes& p) { return is_answer_to(p, op); });
  if (!stored) return std::nullopt;
  return parse_update_answer(*stored);
}

Result<UpdateAnswer> UpdateAnswers::receive(std::uint8_t op, Instant deadline) const {
  for (;;) {
    if (auto answer = take_stored(op)) return *answer;
    const Instant now = SteadyClock::now();
    if (now >= deadline) return Error::timeout();
    // The wait is capped at kStoredAnswerLook so that an answer another thread stored meanwhile is
    // found before the full deadline passes.
    const Instant look_again = now + kStoredAnswerLook;
    auto received = link_.updates().pop_until(std::min(deadline, look_again));
    if (received.disconnected()) return Error::device_disconnected();
    if (!received.has_value()) continue;
    Bytes payload = *std::move(received);
    if (is_answer_to(payload, op)) return *parse_update_answer(payload);
    link_.updates().hold(std::move(payload));
  }
}

}  // namespace tavrin
