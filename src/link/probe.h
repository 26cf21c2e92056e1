// Probes: queries sent straight on a freshly opened transport, before the
// reader uses it, to check that the box behind a port is the one a
// reconnect looks for.
//
// Concurrency: a probe owns its transport for its duration; nothing else
// reads it yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "transport/transport.h"
#include "util/bytes.h"
#include "util/timings.h"

namespace tavrin {

inline constexpr std::uint8_t kProbeSeq = 0x80;

struct ProbeAnswer {
  // The first reply whose byte 0 is the query id, when one came.
  std::optional<Bytes> reply;
};

// Writes query [query_id] with sequence byte 0x80, again every 300 ms, and
// reads until a reply with that id comes or 1.2 s have passed; a write or
// read error ends it without an answer. Any hello (reply, sequence 0,
// payload starting with 0) that goes by sets `hello_seen`.
ProbeAnswer probe(Transport& transport, std::uint8_t query_id, bool& hello_seen);

}  // namespace tavrin
