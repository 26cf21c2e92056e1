// The locks of one session and the order in which they may be held. This
// is the page to start from; the order of the locks that are held together
// is also stated on the locks themselves (ACQUIRED_BEFORE), so clang's
// -Wthread-safety-beta build fails on a function that takes them the wrong
// way round.
//
// Outermost first; a thread holding one of them takes only locks further
// down the list:
//
//   1. reconnect lock   (ReconnectLock::mu, LinkInner::reconnect_lock) one
//                       reconnect attempt, probes, the swap and the reapply
//                       included. Stated before 2 and 3 on ReconnectLock::mu.
//   2. identity lock    (the mutex of LinkInner::identity) only to copy or
//                       replace the identity, released before anything else;
//                       likewise the port-access lock (LinkInner::ports) and
//                       the probed-ports lock (LinkInner::probed)
//   3. reassert lock    (ReassertLock::mu, LinkInner::reassert) every change
//                       of what the box holds (change_held), the reapply,
//                       the keepalive's refresh and the restart recovery's
//                       reapply; held across their frame writes. Stated
//                       before 4 on ReassertLock::mu.
//   4. desired-state lock (Guarded<DesiredState>::mu) or the catch registry
//                       lock (CatchRegistry::mu), never both; each released
//                       before any frame write
//   5. write lock       (LinkInner::write_lock) exactly one frame's write
//                       (or one burst), taken against the writer's deadline
//
// Leaf locks, held for one operation and never while another lock of this
// list is taken: the transport slot lock (released before the write lock is
// taken), the pending lock (PendingMap), the restart-watch mutex, the
// caught-frames slot lock, the session notice hub's lock (then a notice
// queue's own), the queues' own locks (then their ReadyFd's), the held-ports
// registry lock and the transport's read and write mutexes (the latter only
// inside the write lock).
//
// Only the write lock is held for the write itself; the reconnect and
// reassert locks are held across the writes of the work they serialise,
// whose every write and wait has its own deadline. The desired-state lock
// and the leaf locks are never held across a frame write or a reply wait.
//
// The reader thread, while routing frames, takes only leaf locks and the
// catch registry's lock (from the caught-frames consumer). After a failed
// read it runs the reconnect itself, taking locks 1 to 5 in order.
#pragma once
