// The locks of one session and the order in which they may be held.
//
// Outermost first; a thread holding one of them takes only locks further
// down the list:
//
//   1. reconnect lock   (LinkInner::reconnect_lock) one reconnect attempt
//   2. identity lock    (LinkInner::identity_lock) only to copy or replace
//                       the identity, released before anything else
//   3. reassert guard   (LinkInner::reassert, Link::reassert_guard) every
//                       change of what the box holds, the reapply and the
//                       keepalive's refresh and recovery
//   4. desired-state lock (Guarded<DesiredState>) or the catch registry
//                       lock, never both; released before any write
//   5. write lock       (LinkInner::write_lock) exactly one frame's write,
//                       taken against the writer's deadline
//
// Leaf locks, held for one operation and never while another lock of the
// link is taken: the transport slot lock, the pending lock (PendingMap),
// the restart-watch mutex, the caught-frames slot lock, the session
// notice hub's lock (then a notice queue's own), the queues' own
// locks and the transport's read and write mutexes (the latter only inside
// the write lock).
//
// No lock is held across a frame write or a reply wait except the write
// lock, and that one only for its own write, which ends by its deadline.
// The reader thread takes only leaf locks (and the catch registry's lock,
// from the caught-frames consumer), so it never waits on a caller.
#pragma once
