/*
 * Sends one query straight on a transport nothing reads yet and decodes what comes back until a
 * reply for that id arrives. It resends at a fixed period and gives up at a fixed deadline,
 * reporting any hello it sees through the caller's flag.
 */
#include "link/probe.h"

#include <algorithm>
#include <array>

#include "protocol/frame_codec.h"
#include "protocol/frame_type.h"

namespace tavrin {

namespace {

constexpr std::size_t kProbeChunk = 256;

bool is_hello(FrameType type, std::uint8_t seq, const Bytes& payload) {
  return type == FrameType::Reply && seq == 0 && !payload.empty() && payload[0] == 0;
}

}  // namespace

ProbeAnswer probe(Transport& transport, std::uint8_t query_id, bool& hello_seen) {
  const std::uint8_t payload[] = {query_id};
  const auto frame = encode(FrameType::Query, kProbeSeq, payload);
  // A frame that cannot be encoded gives an empty answer without writing anything.
  if (!frame) return {};
  const Instant start = SteadyClock::now();
  const Instant give_up = start + kProbeGiveUp;
  FrameDecoder decoder;
  ProbeAnswer answer;
  std::array<std::uint8_t, kProbeChunk> buf{};
  const auto sink = [&](FrameType type, std::uint8_t seq, Bytes&& p) {
    if (type != FrameType::Reply) return;
    if (is_hello(type, seq, p)) hello_seen = true;
    // Only the first reply for this id is kept; later ones and replies for other ids are ignored.
    if (!answer.reply && !p.empty() && p[0] == query_id) answer.reply = std::move(p);
  };

  Instant last_write = start;
  if (!transport.write_all_until(*frame, give_up)) return {};
  while (!answer.reply) {
    const Instant now = SteadyClock::now();
    if (now >= give_up) break;
    if (now - last_write >= kProbeResend) {
      if (!transport.write_all_until(*frame, give_up)) return {};
      last_write = now;
    }
    // The read wakes at the next resend time or at the give-up time, whichever comes first, so the
    // deadline is kept even mid-read.
    const Instant wake = std::min(last_write + kProbeResend, give_up);
    auto n = transport.read_until(buf, wake);
    // A read error ends the probe without an answer, even after a hello; a zero-byte read just
    // loops.
    if (!n) return {};
    decoder.feed(std::span<const std::uint8_t>(buf.data(), *n), sink);
  }
  return answer;
}

}  // namespace tavrin
