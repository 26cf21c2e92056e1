// The box ports this process holds open, each with the record its session
// made when it opened the port.
//
// A held port cannot be opened a second time (the serial transport claims
// it for one session), and must not be: a second reader would split the
// box's bytes with the session. So listing in the holding process reports
// such a port from this record and asks the box through the session's own
// link. An entry lives as long as its session: it refers to the link
// without keeping it alive, and entries whose link has gone are dropped on
// the next use of the registry, which keeps it as small as the number of
// open sessions.
//
// Concurrency: every function may be called from any thread; one
// process-wide mutex guards the entries and is never held across I/O.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "link/link.h"
#include "types/version.h"

namespace tavrin {

struct HeldPort {
  std::string path;   // the path the session was opened with
  dev_t device = 0;   // the port's device number, 0 when unknown
  Version version;    // what the box reported in the handshake
  Link::Weak link;
};

// Records a port that a session has just opened.
void hold_port(HeldPort port);

// The entry of a live session on the port at `path` (same device number,
// or the same path compared component by component), with its link.
struct HeldSession {
  HeldPort port;
  Link link;
};
std::optional<HeldSession> held_session_at(std::string_view path);

}  // namespace tavrin
