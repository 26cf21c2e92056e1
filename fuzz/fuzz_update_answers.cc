// Feeds arbitrary firmware-update answers (update-status frames) through a
// whole link into the update's answer inbox, then has the update's steps
// look for answers, and checks the result against a plain model of what
// the inbox promises: at most 64 answers queued (the oldest
// going first), answers for another step set aside (at most 64, oldest
// dropped), stale answers for a step dropped before it is sent, and every
// answer a step gets is the status and detail of an answer of at least 7
// bytes for its op, in arrival order.
//
// Input layout: a run of chunks, each a length byte then that many bytes;
// every chunk is the payload of one update-status frame. The steps then
// look for the op of each of the first 16 non-empty chunks in turn (a
// look that finds nothing waits 1 ms); a chunk of odd length first clears
// that op's stale answers, as a step does before it is sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "device/update_answers.h"
#include "fuzz_check.h"
#include "link/link.h"
#include "protocol/query_ids.h"
#include "protocol/update_payload.h"
#include "support/fake_transport.h"
#include "util/little_endian.h"

namespace {

using namespace std::chrono_literals;
using tavrin::Bytes;
using tavrin::fuzz::check;

std::vector<Bytes> chunks_of(std::span<const std::uint8_t> bytes) {
  std::vector<Bytes> chunks;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t len = bytes[at++];
    const std::size_t n = std::min(len, bytes.size() - at);
    chunks.emplace_back(bytes.begin() + at, bytes.begin() + at + n);
    at += n;
  }
  return chunks;
}

constexpr std::size_t kMaxSteps = 16;

bool is_for(const Bytes& p, std::uint8_t op) { return !p.empty() && p[0] == op; }

// What the inbox and the stored list should hold, step by step.
struct Model {
  std::deque<Bytes> queued;
  std::deque<Bytes> stored;

  void push_bounded(std::deque<Bytes>& list, Bytes p) {
    if (list.size() == 64) list.pop_front();
    list.push_back(std::move(p));
  }
  void clear_stale(std::uint8_t op) {
    while (!queued.empty()) {
      Bytes p = std::move(queued.front());
      queued.pop_front();
      if (!is_for(p, op)) push_bounded(stored, std::move(p));
    }
    std::erase_if(stored, [op](const Bytes& p) { return is_for(p, op); });
  }
  std::optional<tavrin::UpdateAnswer> receive(std::uint8_t op) {
    const auto answer = [op](const Bytes& p) { return tavrin::is_answer_to(p, op); };
    if (auto it = std::find_if(stored.begin(), stored.end(), answer); it != stored.end()) {
      const auto a = tavrin::parse_update_answer(*it);
      stored.erase(it);
      return a;
    }
    while (!queued.empty()) {
      Bytes p = std::move(queued.front());
      queued.pop_front();
      if (answer(p)) return tavrin::parse_update_answer(p);
      push_bounded(stored, std::move(p));
    }
    return std::nullopt;
  }
};

void check_decoders(std::span<const std::uint8_t> p) {
  const auto answer = tavrin::parse_update_answer(p);
  check(answer.has_value() == (p.size() >= tavrin::kUpdateAnswerMinBytes));
  if (answer) check(answer->status == p[2] && answer->detail == tavrin::read_le32(p, 3));
  check(tavrin::answer_op(p).has_value() == !p.empty());
  if (!p.empty()) {
    check(*tavrin::answer_op(p) == p[0]);
    check(tavrin::is_answer_to(p, p[0]) == answer.has_value());
    check(!tavrin::is_answer_to(p, static_cast<std::uint8_t>(p[0] + 1)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_decoders({data, size});
  const std::vector<Bytes> chunks = chunks_of({data, size});
  auto transport = std::make_shared<tavrin::testing::FakeTransport>();
  std::atomic<bool> sent{false};
  // The answers go out ahead of the reply to one health query, so once
  // that query returns the reader has handed every answer to the inbox.
  transport->set_responder([&](const tavrin::testing::WrittenFrame& f,
                               tavrin::testing::FakeTransport& t) {
    if (f.type != tavrin::FrameType::Query || f.payload.empty() ||
        f.payload[0] != tavrin::query_id::kHealth || sent.exchange(true)) {
      return;
    }
    for (const Bytes& c : chunks) t.inject_frame(tavrin::FrameType::UpdateStatus, 0, c);
    t.inject_frame(tavrin::FrameType::Reply, f.seq, {tavrin::query_id::kHealth, 0, 0});
  });
  {
    const tavrin::Link link = tavrin::Link::from_transport(transport);
    const tavrin::UpdateAnswers answers(link);
    if (!link.query_timeout(tavrin::query_id::kHealth, 1000ms).ok()) return 0;
    Model model;
    for (const Bytes& c : chunks) model.push_bounded(model.queued, c);
    check(link.updates().size() == model.queued.size());
    check(link.updates().dropped() == chunks.size() - model.queued.size());
    std::size_t steps = 0;
    for (const Bytes& c : chunks) {
      if (c.empty()) continue;
      if (++steps > kMaxSteps) break;
      const std::uint8_t op = c[0];
      if (c.size() % 2 == 1) {
        answers.clear_stale(op);
        model.clear_stale(op);
      }
      // An answer that is there comes at once; the long wait only keeps a
      // descheduled fuzzer from seeing a timeout instead.
      const auto expected = model.receive(op);
      auto got = answers.receive(op, tavrin::SteadyClock::now() + (expected ? 5s : 1ms));
      check(got.ok() == expected.has_value());
      if (got.ok()) check(*got == *expected);
      // A look that finds nothing may reach its 1 ms deadline before it has
      // set every queued answer aside; looking again goes on where it
      // stopped, as the next step's look would.
      for (int again = 0; !got.ok() && link.updates().size() > model.queued.size() && again < 1000;
           ++again) {
        got = answers.receive(op, tavrin::SteadyClock::now() + 1ms);
        check(!got.ok());
      }
      check(link.updates().size() == model.queued.size());
      check(link.updates().stored().size() == model.stored.size());
    }
  }
  return 0;
}
