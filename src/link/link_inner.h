// LinkInner: the state one Link shares among its copies. Each component is
// shared on its own so the reader and keepalive threads hold just what they
// use and never the LinkInner itself; the LinkInner goes with the last
// Link, and its destructor shuts the threads down.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "link/box_identity.h"
#include "link/catch_reg.h"
#include "link/correlation.h"
#include "link/counters.h"
#include "link/desired_state.h"
#include "link/logs.h"
#include "link/restart_watch.h"
#include "link/stored_frames.h"
#include "link/transport_slot.h"
#include "link/write.h"
#include "util/bytes.h"
#include "util/channel.h"
#include "util/guarded.h"
#include "util/stop_flag.h"

namespace tavrin {

struct LinkInner {
  explicit LinkInner(TransportPtr transport);
  // Sets the stop flag, wakes the reader out of its read, joins the reader
  // and then the keepalive thread, and closes the log queue and the
  // incoming-data channel so their receivers see the link gone.
  ~LinkInner();

  LinkInner(const LinkInner&) = delete;
  LinkInner& operator=(const LinkInner&) = delete;

  WriteCtx writer() const { return {slot, write_lock, counters, seq}; }

  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<std::mutex> write_lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::atomic<std::uint8_t>> seq = std::make_shared<std::atomic<std::uint8_t>>(0);
  std::shared_ptr<PendingMap> pending = std::make_shared<PendingMap>();
  std::shared_ptr<LogQueue> logs = std::make_shared<LogQueue>(kLogQueueCapacity);
  std::shared_ptr<Channel<Bytes>> incoming = std::make_shared<Channel<Bytes>>();
  std::shared_ptr<StoredFrames> stored = std::make_shared<StoredFrames>();
  std::shared_ptr<std::mutex> reconnect_lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::mutex> reassert = std::make_shared<std::mutex>();
  std::shared_ptr<RestartWatch> watch = std::make_shared<RestartWatch>();
  std::shared_ptr<Counters> counters = std::make_shared<Counters>();
  // What the box should hold, under the desired-state lock.
  std::shared_ptr<Guarded<DesiredState>> desired = std::make_shared<Guarded<DesiredState>>();
  std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>(false);
  // Catch subscriptions; the reader shares it to deliver caught events.
  std::shared_ptr<CatchRegistry> catches = std::make_shared<CatchRegistry>();

  mutable std::mutex identity_lock;
  std::optional<BoxIdentity> identity;  // guarded by identity_lock

  std::thread reader;
  std::thread keepalive;
};

}  // namespace tavrin
