/**
 * \file tavrin.h
 * The one public header of libtavrin: plain C (C99 and later, and C++).
 *
 * See the \ref index "overview" for sessions, handles, threads, overflow,
 * unplugs and event loops; each declaration below says what it does, what
 * it takes, every status it can return and who may call it when.
 */

/**
 * \mainpage libtavrin reference
 *
 * libtavrin drives a Tavrin USB input-proxy box from a host program. The box
 * sits between a physical mouse or keyboard and a computer, presents a clone
 * of the device to the computer and forwards the physical input; on command
 * it injects, blocks, scales, remaps and rewrites input, reports the input
 * and USB traffic that passes through it, streams its log lines, plays clips
 * and takes firmware updates. The library reaches the box through its USB
 * serial bridge (USB 1a86:55d3) and speaks protocol version 9.
 *
 * \section families The families
 *
 * The declarations come in families, each with a page of its own:
 * \ref tavrin_sessions, \ref tavrin_queries, \ref tavrin_settings,
 * \ref tavrin_injection, \ref tavrin_locks, \ref tavrin_transforms,
 * \ref tavrin_rewrites, \ref tavrin_patches, \ref tavrin_raw,
 * \ref tavrin_catch, \ref tavrin_timeline, \ref tavrin_logs,
 * \ref tavrin_clips, \ref tavrin_firmware, \ref tavrin_upkeep and
 * \ref tavrin_constants. Each family is also a manual page in section 3
 * (man tavrin_sessions, ...), and each function has a page that leads to
 * its family's (man tavrin_device_open).
 *
 * \section errors Errors and the last error
 *
 * Every function that can fail returns a ::TavrinStatus and sets the
 * calling thread's last error on every call: empty after ::TAVRIN_OK, else a
 * UTF-8 message (tavrin_last_error_message()) and, after
 * ::TAVRIN_ERR_PROTOCOL_VERSION, the box's version
 * (tavrin_last_error_proto_ver()). Functions that return anything else
 * (handles, counts, flags, records, nothing) never touch it: a NULL from a
 * _clone or a false from a _try_recv leaves an older message in place that
 * says nothing about that call. To read the whole message, call
 * tavrin_last_error_message(NULL, 0) for its length n, then again with a
 * buffer of n + 1 bytes.
 *
 * Each function lists the statuses it can return. Two of them can come
 * from any status-returning function: ::TAVRIN_ERR_INVALID_ARGUMENT for a
 * NULL handle or pointer (the message names it) and ::TAVRIN_ERR_INTERNAL
 * when an internal fault was caught before it reached the caller ("internal
 * panic at the FFI boundary"). Every function that writes to the box can
 * fail with ::TAVRIN_ERR_IO (the port failed, a write did not finish within
 * 1 s, or the library is reconnecting: "io error: transport disconnected
 * (reconnecting)") and with ::TAVRIN_ERR_PROTOCOL_VERSION (the box came back
 * from a restart speaking another protocol version). Every query can also
 * fail with ::TAVRIN_ERR_TIMEOUT and ::TAVRIN_ERR_NO_VALID_REPLY. A refused
 * command (any status other than ::TAVRIN_OK) changes nothing on the host
 * unless its description says otherwise, and its out-parameters are left
 * untouched.
 *
 * \section sessions Sessions, handles and their lifetimes
 *
 * A session is one open connection to one box: tavrin_device_open(),
 * tavrin_device_open_by_id(), tavrin_device_find(),
 * tavrin_device_find_mouse_box() or tavrin_device_find_keyboard_box() open
 * it and hand out a ::TavrinDevice handle. A box belongs to one session at
 * a time: while one session or program has its port open, opening it again
 * fails with ::TAVRIN_ERR_IO ("... is busy: another session or program has
 * it open").
 *
 * Handles are opaque pointers released by their family's _free function,
 * which ignores NULL. A session lasts until the last handle holding it is
 * freed; then its threads are joined and its port is closed, on the thread
 * that frees that handle. These hold the session:
 * - each ::TavrinDevice handle (tavrin_device_clone() makes another);
 * - each ::TavrinEventStream and ::TavrinInputStream (a catch subscription
 *   keeps its session alive);
 * - each ::TavrinClip handle.
 *
 * These do not, and outlive their session harmlessly: ::TavrinLogStream and
 * ::TavrinSessionStream (once the session is gone they hand out what they
 * still hold, then report ::TAVRIN_ERR_DISCONNECTED). ::TavrinClipFrame,
 * ::TavrinClipBuilder and ::TavrinTimeline belong to no session at all.
 *
 * Freeing the last handle of a catch subscription ends the subscription on
 * the freeing thread (it may write to the box).
 *
 * \section threads Threads
 *
 * Every function may be called from any thread, and handles may be shared
 * between threads; the objects behind them lock for themselves. So two
 * threads may, for example, inject on one ::TavrinDevice while a third
 * waits in tavrin_event_stream_recv() on a stream of the same session.
 * The exceptions are named where they apply:
 * - free a handle only once no other thread is still using that same handle
 *   (a thread that outlives the others can hold its own _clone);
 * - a ::TavrinInputStream has one reader: do not use one input stream from
 *   two threads at once;
 * - a ::TavrinTimeline, ::TavrinClipFrame or ::TavrinClipBuilder has no lock:
 *   one thread at a time.
 *
 * The last error is per thread: read it on the thread that made the failing
 * call, before that thread's next status-returning call.
 *
 * Each session runs two threads of its own: "tavrin-reader" reads the port
 * and routes what the box sends (and reconnects when the port fails), and
 * "tavrin-keepalive" watches the box every 500 ms and restores it after a
 * restart. Every call runs on the caller's thread, firmware staging
 * included. The one callback, the firmware progress function
 * (::TavrinProgressFn), runs on the thread that called
 * tavrin_device_stage_firmware(); no library thread ever calls into the
 * program.
 *
 * Every blocking call has a limit except the plain _recv functions of the
 * streams, which wait until something arrives or the stream ends: use the
 * _recv_timeout forms or the descriptors when a thread must not wait
 * forever.
 *
 * \section overflow When a stream or queue overflows
 *
 * The library never waits for a slow reader; instead each queue is bounded
 * and drops its oldest entry to make room:
 * - each catch subscription (::TavrinEventStream and its clones, or one
 *   ::TavrinInputStream) queues up to 256 caught events; when full, the
 *   oldest is dropped and counted: tavrin_event_stream_dropped(),
 *   tavrin_input_stream_dropped();
 * - each session keeps its box's newest 1024 log lines in one queue, from
 *   the moment it is opened and whether or not a log stream is open; all
 *   log streams of the session share that queue (each line goes to one
 *   reader). When it is full the oldest line is dropped, silently and
 *   without a count;
 * - each ::TavrinSessionStream holds the newest 64 notices; older ones are
 *   dropped and counted: tavrin_session_stream_dropped().
 *
 * \section resilience What survives an unplug or a box restart
 *
 * The library keeps a host-side record of what it asked the box to hold:
 * the usage overrides of tavrin_device_press() and
 * tavrin_device_force_release(), locks and scales, the catch table of the
 * live subscriptions, rewrite rules, transforms, and the clip's settings and
 * triggers. When the port fails, the session's reader thread looks for the
 * same box again (by USB serial number and MAC, under any device name),
 * with a backoff from 100 ms up to 2 s, until the box is back or the
 * session ends; then it sends the record again (reapply). Meanwhile
 * commands fail with ::TAVRIN_ERR_IO and "io error: transport disconnected
 * (reconnecting)"; what they record stays recorded and is sent once the
 * box is back. When the box restarts while the port stays up, the
 * keepalive thread notices and restores the record,
 * clip settings and triggers included.
 *
 * Not recorded, and so lost on a box restart: the box settings
 * (tavrin_device_allow_imperfect_clones(), tavrin_device_set_bearing() and
 * the rest of that family), staged patches, relative motion and the clip's
 * content; tavrin_clip_lost() says when content this session appended was
 * wiped. Streams and handles stay valid across both: event and input
 * streams keep their subscriptions, log streams keep their queue.
 *
 * To learn of these changes without polling, open a ::TavrinSessionStream
 * (tavrin_device_session_notices()): it reports ::TAVRIN_SESSION_DISCONNECTED,
 * ::TAVRIN_SESSION_RECONNECTED, ::TAVRIN_SESSION_RESTART_DETECTED,
 * ::TAVRIN_SESSION_STATE_RESTORED and ::TAVRIN_SESSION_RECOVERY_FAILED as
 * they happen. tavrin_device_counters() counts reconnects and restarts.
 *
 * \section eventloop Streams in an event loop
 *
 * Every stream has a descriptor to wait on beside descriptors of your own
 * in poll(), epoll, select, a GLib or libuv loop, or Python's asyncio
 * (loop.add_reader): tavrin_event_stream_fd(), tavrin_input_stream_fd(),
 * tavrin_log_stream_fd(), tavrin_session_stream_fd(), and the hotplug
 * monitor's tavrin_monitor_fd(). Each is
 * level-triggered: it polls readable while the stream has something for
 * _try_recv to return, and also once the stream has ended with nothing
 * left. So:
 * 1. wait until the descriptor polls readable;
 * 2. call the stream's _try_recv until it returns false;
 * 3. if the descriptor still polls readable, the stream has ended (its
 *    plain _recv would now report ::TAVRIN_ERR_DISCONNECTED): stop watching
 *    it; otherwise go back to 1.
 *
 * In asyncio, for example, loop.add_reader(fd, drain) with a drain that
 * runs steps 2 and 3 waits on any number of streams and timers in one loop,
 * with no thread per stream. With epoll in edge-triggered mode, step 2 must
 * drain the stream, or the next wake-up may never come. The descriptors belong to the library: never
 * read, write or close them; each stays valid while its stream handle (or,
 * for event streams, any clone of it) lives.
 *
 * \section arrays Arrays
 *
 * Array-filling functions take (array or NULL, capacity, total or NULL):
 * they write the full count to *total, copy min(capacity, count) records and
 * return the number copied. To size the array, call with a NULL array and a
 * total, allocate, and call again. Every call scans anew, so boxes plugged
 * in or out between the two calls change the count: use the number
 * returned, and call again if *total came out above the capacity.
 *
 * \section text Text in records
 *
 * Text in records is NUL-terminated, truncated to the field size minus one
 * (a byte cut, which may split a multi-byte UTF-8 character) and
 * zero-filled after the text.
 */
/**
 * \defgroup tavrin_sessions Sessions
 * Finding boxes, opening a session with one and releasing it: the port
 * scan, the list of boxes that answer, open, find, clone and free, and the
 * box's version.
 *
 * \defgroup tavrin_monitor Hotplug monitor
 * Boxes arriving and leaving: a monitor that reports each box port that
 * appears or goes away, through blocking and non-blocking receives or a
 * descriptor for an event loop.
 *
 * \defgroup tavrin_queries Queries
 * What the box reports: health, capabilities, rate, statistics, the
 * session's counters, the cloned device and the current value of each
 * setting, with helpers that read the capability and rate records.
 *
 * \defgroup tavrin_settings Settings
 * The box's settings and administrative commands: the imperfect-clone
 * opt-in, movement riding, pacing, bearing, render, spread, name, LED,
 * reboot, reset and factory reset. Settings are not recorded.
 *
 * \defgroup tavrin_injection Injection
 * Usages, motion and lock targets, and injecting them: press, release,
 * relative motion, wheel and pan, queued or at once.
 *
 * \defgroup tavrin_locks Locks
 * Blocking and scaling physical input per usage, class or axis, one target
 * or a blanket group at a time, and reading the box's lock table back.
 *
 * \defgroup tavrin_transforms Transforms
 * Remapping and swapping buttons, keys and axes on their way through the
 * box.
 *
 * \defgroup tavrin_rewrites Rewrites
 * Rewrite rules: USB packets that match a byte pattern are changed or
 * dropped by the box.
 *
 * \defgroup tavrin_patches Patches
 * Descriptor and report patches the box stages and applies to the clone.
 *
 * \defgroup tavrin_raw Raw reports and control transfers
 * Raw reports put onto an endpoint of the clone, and control requests run
 * on the cloned device.
 *
 * \defgroup tavrin_catch Catch and streams
 * Catch filters and subscriptions: event streams of caught input and USB
 * traffic, decoded input streams of presses, releases and motion, and the
 * box's catch table.
 *
 * \defgroup tavrin_timeline Timeline
 * Mapping the box's timestamps onto the host's monotonic clock.
 *
 * \defgroup tavrin_logs Logs
 * The box's log lines, queued per session and read through log streams.
 *
 * \defgroup tavrin_clips Clips
 * Clip frames and builders filled on the host, the clip the box stores and
 * plays, its settings and its usage and packet triggers.
 *
 * \defgroup tavrin_firmware Firmware
 * Staging a firmware image on the box, activating and confirming it, and
 * reading the box's firmware slots.
 *
 * \defgroup tavrin_upkeep Upkeep
 * The session's own upkeep: reconnecting and re-sending what the box should
 * hold on request, and the session notices that report unplugs, restarts
 * and restorations as they happen.
 *
 * \defgroup tavrin_constants Constants
 * Versions of the header and the library, status codes and their names,
 * the library's fixed timings and the calling thread's last error.
 */
#ifndef TAVRIN_H
#define TAVRIN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/** \addtogroup tavrin_constants
 * @{ */
#if defined(TAVRIN_BUILDING_LIBRARY)
#define TAVRIN_API __attribute__((visibility("default")))
#else
/** Marks a function the library exports; empty in programs that use it. */
#define TAVRIN_API
#endif

/* The version of this header, for compile-time checks. The library a
 * program runs against reports its own through tavrin_version_string and
 * tavrin_abi_version; the ABI version is also the library's SONAME suffix
 * (libtavrin.so.9). */
/** Major version of this header (3). */
#define TAVRIN_VERSION_MAJOR 3
/** Minor version of this header (4). */
#define TAVRIN_VERSION_MINOR 4
/** Patch version of this header (2). */
#define TAVRIN_VERSION_PATCH 2
/** Version of this header as text; the running library's own is
 * tavrin_version_string(). */
#define TAVRIN_VERSION_STRING "3.4.2"
/** ABI version of this header, also the SONAME suffix (libtavrin.so.9); the
 * running library's own is tavrin_abi_version(). */
#define TAVRIN_ABI_VERSION 9

/** Aligns a record to n bytes (GCC and Clang attribute). */
#define TAVRIN_ALIGNED(n) __attribute__((aligned(n)))
/** Packs a record without padding (GCC and Clang attribute). */
#define TAVRIN_PACKED __attribute__((packed))

/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

/** \addtogroup tavrin_constants
 * @{ */

/**
 * What a function that can fail reports. 11 is never used.
 * tavrin_status_name() gives each constant's name as text, and
 * tavrin_last_error_message() the calling thread's message for the last
 * failure.
 */
typedef enum TavrinStatus {
  /** Success; the calling thread's last error is empty. */
  TAVRIN_OK = 0,
  /** Input/output error of the serial transport (also while reconnecting). */
  TAVRIN_ERR_IO = 1,
  /** No box port found, or no box matches the id asked for. */
  TAVRIN_ERR_NOT_FOUND = 2,
  /** The version query went unanswered, or a reply was malformed or of another kind. */
  TAVRIN_ERR_NO_VALID_REPLY = 3,
  /** The box speaks another protocol version; see tavrin_last_error_proto_ver(). */
  TAVRIN_ERR_PROTOCOL_VERSION = 4,
  /** A query or transfer got no reply in time. */
  TAVRIN_ERR_TIMEOUT = 5,
  /** A stream or update queue was closed by the session. */
  TAVRIN_ERR_DISCONNECTED = 6,
  /** A frame payload over 512 bytes was asked for. */
  TAVRIN_ERR_PAYLOAD_TOO_LONG = 7,
  /** A firmware-update step failed; the message names the step and reason. */
  TAVRIN_ERR_UPDATE_FAILED = 8,
  /** A null pointer or an out-of-range value was passed. */
  TAVRIN_ERR_INVALID_ARGUMENT = 9,
  /** An internal fault was caught before it reached the caller. */
  TAVRIN_ERR_INTERNAL = 10,
  /** A catch subscription needs more catch-table entries than the box holds. */
  TAVRIN_ERR_CATCH_TABLE_FULL = 12,
  /** A catch subscription was asked for with no filter. The functions of
   * this header refuse an empty filter list first, with
   * ::TAVRIN_ERR_INVALID_ARGUMENT ("empty filter list"). */
  TAVRIN_ERR_EMPTY_SUBSCRIPTION = 13,
  /** A capture was asked for on a class that arrives decoded, with no packet. */
  TAVRIN_ERR_CAPTURE_ON_DECODED = 14,
  /** A traffic class was asked for as decoded input edges. */
  TAVRIN_ERR_TRAFFIC_NOT_INPUT = 15,
  /** The everything filter was used for an input subscription. */
  TAVRIN_ERR_EVERYTHING_AS_INPUT = 16,
  /** An input subscription does not cover both edges of its input. */
  TAVRIN_ERR_INPUT_EDGES = 17,
  /** An exact subscription names id 0xFFFF, the wire's whole-class sentinel.
   * In a ::TavrinCatchFilter id 0xFFFF means the whole class, so the
   * functions of this header never return it. */
  TAVRIN_ERR_BLANKET_SENTINEL = 18,
  /** With or Against was used where the bearing is not known yet. */
  TAVRIN_ERR_DIRECTION_BEFORE_BEARING = 19,
  /** A lock scale outside -255 to 255. */
  TAVRIN_ERR_LOCK_SCALE_RANGE = 20,
  /** A negative (reversing) lock scale on a one-bit usage class. */
  TAVRIN_ERR_LOCK_SCALE_REVERSE = 21,
  /** The command needs the imperfect-clone opt-in, which the box reports off. */
  TAVRIN_ERR_IMPERFECT_CLONE_OFF = 22,
  /** A rewrite rule's match and mask differ in length. */
  TAVRIN_ERR_REWRITE_MASK_LENGTH = 23,
  /** A rewrite action that the rule's class does not allow. */
  TAVRIN_ERR_REWRITE_ACTION_CLASS = 24,
  /** A rewrite payload reaches past the packet head the box holds. */
  TAVRIN_ERR_REWRITE_HEAD_OVERFLOW = 25,
  /** Every rewrite rule slot of the box is in use. */
  TAVRIN_ERR_REWRITE_RULES_FULL = 26,
  /** A transform's source and destination do not fit its operation. */
  TAVRIN_ERR_TRANSFORM_TARGET = 27,
  /** The session already holds as many transforms as the box takes. */
  TAVRIN_ERR_TRANSFORMS_FULL = 28,
  /** A raw report needs one endpoint flow, IN or OUT. */
  TAVRIN_ERR_RAW_DIRECTION = 29,
  /** A clip frame holds more items of one kind than a frame may. */
  TAVRIN_ERR_CLIP_FRAME_LIMIT = 30,
  /** A clip frame encodes to more than one append carries. */
  TAVRIN_ERR_CLIP_FRAME_TOO_LARGE = 31,
  /** A clip control transfer's data does not match its setup packet. */
  TAVRIN_ERR_CLIP_TRANSFER_LENGTH = 32,
  /** A clip packet trigger is malformed; the message says how. */
  TAVRIN_ERR_CLIP_PACKET_TRIGGER = 33,
  /** A rewrite match longer than the bytes the box compares. */
  TAVRIN_ERR_REWRITE_MATCH_TOO_LONG = 34,
  /** A rewrite payload does not fit in what is left of the box's payload pool. */
  TAVRIN_ERR_REWRITE_POOL_FULL = 35
} TavrinStatus;

/* ---- Constants and the last error --------------------------------------- */

/**
 * The ABI version of the running library: 9, its SONAME suffix.
 * Pure; any thread.
 * \return 9.
 */
TAVRIN_API uint32_t tavrin_abi_version(void);
/**
 * The running library's version text.
 * Pure; any thread.
 * \return the text "3.4.2"; static, never free it.
 */
TAVRIN_API const char *tavrin_version_string(void);
/**
 * How often the keepalive thread looks at the box.
 * Pure; any thread.
 * \return 500 (milliseconds).
 */
TAVRIN_API uint32_t tavrin_default_keepalive_cadence_ms(void);
/**
 * How long a query waits for its reply.
 * Pure; any thread.
 * \return 1000 (milliseconds).
 */
TAVRIN_API uint32_t tavrin_default_query_timeout_ms(void);
/**
 * How long tavrin_device_transfer() waits for its reply.
 * Pure; any thread.
 * \return 1500 (milliseconds).
 */
TAVRIN_API uint32_t tavrin_default_transfer_timeout_ms(void);

/**
 * Copies the calling thread's last-error message into buf: at most
 * buf_len - 1 bytes and a NUL; nothing when buf is NULL or buf_len is 0.
 * Reading does not clear the message. Call with NULL first to size the
 * buffer.
 * Any thread; reads only the calling thread's record.
 * \param buf where the message goes, or NULL.
 * \param buf_len size of buf in bytes.
 * \return the message's full length in bytes, without the NUL (0 after a
 * success).
 */
TAVRIN_API size_t tavrin_last_error_message(char *buf, size_t buf_len);
/**
 * The box's protocol version after a failure with
 * ::TAVRIN_ERR_PROTOCOL_VERSION.
 * Any thread; reads only the calling thread's record.
 * \return that version when the calling thread's last status-returning call
 * failed with ::TAVRIN_ERR_PROTOCOL_VERSION, else 0.
 */
TAVRIN_API uint8_t tavrin_last_error_proto_ver(void);
/**
 * The name of a status constant as text ("TAVRIN_OK",
 * "TAVRIN_ERR_TIMEOUT", ...). Touches no last error.
 * Pure; any thread.
 * \param status any value.
 * \return static text, never NULL, never to be freed; "TAVRIN_ERR_UNKNOWN"
 * for a value the header does not define.
 */
TAVRIN_API const char *tavrin_status_name(TavrinStatus status);

/** @} */

/* ---- Port scan ---------------------------------------------------------- */

/** \addtogroup tavrin_sessions
 * @{ */

/** One box's serial port, as listed by tavrin_find_ports() (646 bytes). */
typedef struct TavrinPortInfo {
  char path[512];     /**< device path, NUL-terminated */
  uint16_t vid;       /**< USB vendor id */
  uint16_t pid;       /**< USB product id */
  char serial[128];   /**< USB serial number, NUL-terminated (at most 127 bytes
                         kept); all zero when the device reports none */
  uint8_t has_serial; /**< 1 when the device reports a serial number, else 0 */
  uint8_t reserved;   /**< padding, always 0 */
} TavrinPortInfo;

/**
 * Lists the serial ports of attached boxes (USB 1a86:55d3), in the order
 * the system enumerates them; it does not open them (see tavrin_list()).
 * Follows the array rules of the \ref arrays "overview". A failed scan
 * lists nothing. Never touches the last error.
 * Any thread.
 * \param out array to fill, or NULL to count only.
 * \param capacity records out holds.
 * \param total where the number of ports goes, or NULL.
 * \return the number of records copied (0 when out is NULL).
 */
TAVRIN_API size_t tavrin_find_ports(TavrinPortInfo *out, size_t capacity, size_t *total);

/** @} */

/* ---- Hotplug monitor ---------------------------------------------------- */

/** \addtogroup tavrin_monitor
 * @{ */

/** What a ::TavrinMonitorRecord reports. */
typedef enum TavrinMonitorEvent {
  /** A box was plugged in (or, with ::TAVRIN_MONITOR_ENUMERATE, was there
   * when the monitor was made). */
  TAVRIN_MONITOR_ARRIVED = 1,
  /** A box that was present went away. */
  TAVRIN_MONITOR_LEFT = 2
} TavrinMonitorEvent;

/** Flags of tavrin_monitor_new(). */
enum {
  /** Report the boxes present when the monitor is made first, as
   * ::TAVRIN_MONITOR_ARRIVED records, in tavrin_find_ports() order. */
  TAVRIN_MONITOR_ENUMERATE = 1u << 0
};

/** One box that arrived or left (984 bytes, alignment 8). */
typedef struct TavrinMonitorRecord {
  uint8_t event;            /**< a ::TavrinMonitorEvent */
  uint8_t has_manufacturer; /**< 1 when manufacturer holds the bridge's text */
  uint8_t has_product;      /**< 1 when product holds the bridge's text */
  uint8_t reserved[5];      /**< zero */
  uint64_t at_ns;           /**< CLOCK_MONOTONIC when the library learned of
                                 the change, in nanoseconds */
  TavrinPortInfo port;      /**< the box's port as tavrin_find_ports() lists
                                 it (for a departure: as it was listed) */
  char usb_path[64];        /**< where the box's USB bridge sits on the bus,
                                 as the kernel names it ("1-1.4": bus 1,
                                 port 1, then hub port 4), NUL-terminated;
                                 tells apart boxes without a serial number */
  char manufacturer[128];   /**< the bridge's USB manufacturer text,
                                 NUL-terminated; all zero when unknown */
  char product[128];        /**< the bridge's USB product text,
                                 NUL-terminated; all zero when unknown */
  uint8_t reserved2[2];     /**< zero */
} TavrinMonitorRecord;

/**
 * A monitor of boxes arriving and leaving: it reports each box port
 * (USB 1a86:55d3, as tavrin_find_ports() lists them) that appears or goes
 * away, whether or not a session holds it. It learns of changes from the
 * system's device events (udev) as they happen, without polling and
 * without a thread of its own: the work is done in the receiving calls.
 *
 * What it reports matches the port scan: an arrival names a port that
 * tavrin_find_ports() lists at that moment; each box present (announced by
 * an arrival, or there when the monitor was made) gets exactly one
 * departure when it goes; a box that comes back under another device name
 * is a departure, then an arrival. A box that came and went before the
 * monitor read the change is reported neither way. When the system dropped
 * device events (a burst too large for its buffer), the monitor scans again
 * and reports the difference, so the pairing still holds.
 *
 * Threads: any thread may use a monitor, several at once (each record goes
 * to one receiver). tavrin_monitor_free() may be called while other
 * threads wait in a receive of the same monitor: they return at once
 * (::TAVRIN_ERR_DISCONNECTED or false), and the free returns once they
 * have left. A call that begins after the free began uses freed memory.
 */
typedef struct TavrinMonitor TavrinMonitor;

/**
 * Starts a monitor.
 * Any thread.
 * \param flags 0, or ::TAVRIN_MONITOR_ENUMERATE to report the boxes present
 *        now first. Without it boxes present now are not announced, but
 *        their departure is reported.
 * \param serial report only boxes whose USB serial number is this (ASCII
 *        case ignored), or NULL for every box. Boxes without a serial number
 *        never match a serial.
 * \param out where the new monitor goes; written only on success.
 * \retval TAVRIN_OK *out holds the monitor; free it with
 *         tavrin_monitor_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out is NULL ("null pointer"), flags
 *         holds an unknown bit ("invalid monitor flags", checked first), or
 *         serial is not UTF-8 ("serial is not valid UTF-8").
 * \retval TAVRIN_ERR_IO the system's device events cannot be watched (no
 *         udev, or no descriptor to spare).
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_monitor_new(uint32_t flags, const char *serial,
                                           TavrinMonitor **out);
/**
 * Waits without limit for the next arrival or departure.
 * Any thread.
 * \param monitor the monitor.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the record.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT monitor or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_DISCONNECTED the monitor is being freed.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_monitor_recv(TavrinMonitor *monitor, TavrinMonitorRecord *out);
/**
 * Takes the next record if there is one; never waits. Leaves the last error
 * alone.
 * Any thread.
 * \param monitor the monitor.
 * \param out the record to fill; written only when true is returned.
 * \return true when a record was written; false when nothing changed, when
 * the monitor is being freed, or for NULL.
 */
TAVRIN_API bool tavrin_monitor_try_recv(TavrinMonitor *monitor, TavrinMonitorRecord *out);
/**
 * Waits up to timeout_ms for the next record. A timeout too large for the
 * clock waits without limit. Leaves the last error alone.
 * Any thread.
 * \param monitor the monitor.
 * \param timeout_ms the longest wait, in milliseconds; 0 does not wait.
 * \param out the record to fill; written only when true is returned.
 * \return true when a record was written in time; false on timeout, at once
 * when the monitor is being freed, or for NULL.
 */
TAVRIN_API bool tavrin_monitor_recv_timeout(TavrinMonitor *monitor, uint64_t timeout_ms,
                                            TavrinMonitorRecord *out);
/**
 * A descriptor for poll()/epoll, following the rules of \ref eventloop
 * "streams in an event loop": readable while tavrin_monitor_try_recv() has
 * a record to return. It also
 * polls readable, once, when another serial port of the machine comes or
 * goes: try_recv then returns false and the descriptor is quiet again.
 * While no serial port changes it stays quiet. Owned by the monitor: do not
 * read or close it; it stays valid until the monitor is freed.
 * Any thread.
 * \param monitor the monitor.
 * \return the descriptor; -1 for NULL.
 */
TAVRIN_API int tavrin_monitor_fd(const TavrinMonitor *monitor);
/**
 * Releases the monitor. Threads waiting in its receives return at once;
 * the call returns once they have left.
 * Any thread.
 * \param monitor the monitor, or NULL (ignored).
 */
TAVRIN_API void tavrin_monitor_free(TavrinMonitor *monitor);

/** @} */

/* ---- Sessions: opening a box and its version -------------------------- */

/** \addtogroup tavrin_sessions
 * @{ */

/**
 * A handle on a session with one box. Each handle holds one share of the
 * session; the session ends when the last share goes (see \ref sessions).
 * Any thread may use a handle, and several threads the same handle at once;
 * free it with tavrin_device_free() once no other thread uses it.
 */
typedef struct TavrinDevice TavrinDevice;

/** What the box reports about itself (43 bytes). */
typedef struct TavrinVersion {
  uint8_t proto;            /**< protocol version; this library speaks 9 */
  uint8_t version_bytes[3]; /**< firmware version bytes, as sent */
  uint8_t mac[6];           /**< the box's MAC address */
  char name[33];            /**< the box's name, at most 32 bytes, NUL-terminated */
} TavrinVersion;

/** The device the box clones (140 bytes). */
typedef struct TAVRIN_ALIGNED(2) TavrinDeviceInfo {
  uint8_t ids[8];  /**< identification bytes, as sent */
  uint8_t flag0;   /**< device flag, reply byte 9 bit 0 (0 or 1); its meaning is the
                      box's, passed through unchanged */
  uint8_t flag1;   /**< device flag, reply byte 9 bit 1 (0 or 1); passed through */
  uint8_t kind;    /**< 1 keyboard, 2 mouse, 0 anything else */
  char name[128];  /**< the cloned device's name, at most 127 bytes, NUL-terminated */
} TavrinDeviceInfo;

/** One entry of tavrin_list() (832 bytes). */
typedef struct TavrinBoxInfo {
  TavrinPortInfo port;          /**< the box's serial port */
  TavrinVersion version;        /**< what the box reported about itself */
  TavrinDeviceInfo device_info; /**< the device it clones; all zero when absent */
  uint8_t has_device_info;      /**< 1 with device_info; 0 when the box speaks
                                     another protocol (version.proto says which) */
} TavrinBoxInfo;

/**
 * Lists the boxes that answer, in port scan order, following the array
 * rules of the \ref arrays "overview". Opens every box port in turn to ask
 * its version, so it takes a moment: up to about 1.25 s for each port whose
 * box does not answer. A port that cannot be opened (held by another
 * program) or whose box does not answer is left out; a box held by a
 * session of this process is listed from that session. Never touches the
 * last error.
 * Any thread.
 * \param out array to fill, or NULL to count only.
 * \param capacity records out holds.
 * \param total where the number of boxes goes, or NULL.
 * \return the number of records copied (0 when out is NULL).
 */
TAVRIN_API size_t tavrin_list(TavrinBoxInfo *out, size_t capacity, size_t *total);
/**
 * Opens the first box the port scan lists; when that one fails, later
 * boxes are not tried.
 * Any thread.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK the session is open.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out is NULL ("null pointer").
 * \retval TAVRIN_ERR_NOT_FOUND no box port is attached.
 * \retval TAVRIN_ERR_IO the port could not be opened (busy, no permission,
 *         gone, not a serial port) or written.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the box did not answer the version query
 *         (5 tries of 250 ms).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box speaks another protocol
 *         version (see tavrin_last_error_proto_ver()).
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_find(TavrinDevice **out);
/**
 * Opens the box on a serial port path: opens the port, starts the
 * session's threads and runs the version handshake.
 * Any thread.
 * \param path the port, for example "/dev/ttyACM0"; UTF-8.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK the session is open.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT path or out is NULL ("null pointer"),
 *         or path is not valid UTF-8.
 * \retval TAVRIN_ERR_IO the port could not be opened (busy, no permission,
 *         does not exist, not a serial port) or written.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the box did not answer the version query
 *         (5 tries of 250 ms).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box speaks another protocol
 *         version (see tavrin_last_error_proto_ver()).
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_open(const char *path, TavrinDevice **out);
/**
 * Opens the box whose MAC (any separators, any case) or USB serial number
 * (any case) matches id. Lists the boxes first, as tavrin_list() does.
 * Any thread.
 * \param id the MAC or serial number; UTF-8.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK the session is open.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT id or out is NULL ("null pointer"), or
 *         id is not valid UTF-8.
 * \retval TAVRIN_ERR_NOT_FOUND no listed box matches id.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the matching box speaks another
 *         protocol version.
 * \retval TAVRIN_ERR_IO the matching port could not be opened or written.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the box stopped answering between the
 *         listing and the open.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_open_by_id(const char *id, TavrinDevice **out);
/**
 * Opens the first listed box that clones a mouse (::TavrinDeviceInfo kind
 * 2). Lists the boxes first, as tavrin_list() does.
 * Any thread.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK the session is open.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out is NULL ("null pointer").
 * \retval TAVRIN_ERR_PROTOCOL_VERSION no box clones a mouse and a listed box
 *         speaks another protocol (that box's version in the last error).
 * \retval TAVRIN_ERR_NOT_FOUND no box clones a mouse.
 * \retval TAVRIN_ERR_IO the chosen port could not be opened or written.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the chosen box stopped answering.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_find_mouse_box(TavrinDevice **out);
/**
 * Opens the first listed box that clones a keyboard (::TavrinDeviceInfo
 * kind 1); otherwise as tavrin_device_find_mouse_box().
 * Any thread.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK the session is open.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out is NULL ("null pointer").
 * \retval TAVRIN_ERR_PROTOCOL_VERSION no box clones a keyboard and a listed
 *         box speaks another protocol (that box's version in the last error).
 * \retval TAVRIN_ERR_NOT_FOUND no box clones a keyboard.
 * \retval TAVRIN_ERR_IO the chosen port could not be opened or written.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the chosen box stopped answering.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_find_keyboard_box(TavrinDevice **out);
/**
 * A new handle on the same session, to be freed on its own. Never touches
 * the last error.
 * Any thread, also while other threads use device.
 * \param device a handle, or NULL.
 * \return the new handle; NULL for NULL (or when memory runs out).
 */
TAVRIN_API TavrinDevice *tavrin_device_clone(const TavrinDevice *device);
/**
 * Releases one handle. Freeing the session's last share joins its threads
 * and closes the port on the calling thread.
 * Any thread, once no other thread uses this same handle.
 * \param device the handle, or NULL (ignored).
 */
TAVRIN_API void tavrin_device_free(TavrinDevice *device);
/**
 * Asks the box for its version (waits up to the query timeout, 1 s).
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_version(const TavrinDevice *device,
                                                    TavrinVersion *out);

/** @} */

/* ---- Box queries ------------------------------------------------------- */

/** \addtogroup tavrin_queries
 * @{ */

/** Eleven health flags: byte i is flag i (0 or 1), bit i of the box's health
 * word. The flags mean something to the box only; they are passed through. */
typedef struct TavrinHealth {
  uint8_t flags[11]; /**< flag i at index i, 0 or 1 */
} TavrinHealth;

/** Capabilities of the cloned device (14 bytes). Flags are 0 or 1; those
 * marked "passed through" mean something to the box only. */
typedef struct TavrinCaps {
  uint8_t buttons;        /**< button count of the cloned device */
  uint8_t pointer_flag0;  /**< pointer flag, reply byte 2 bit 0; counts for has_mouse */
  uint8_t pointer_flag1;  /**< pointer flag, reply byte 2 bit 1; counts for has_mouse */
  uint8_t pointer_flag2;  /**< pointer flag, reply byte 2 bit 2; counts for has_mouse */
  uint8_t pointer_flag4;  /**< pointer flag, reply byte 2 bit 4; passed through */
  uint8_t pointer_flag3;  /**< pointer flag, reply byte 2 bit 3; passed through */
  uint8_t interfaces;     /**< USB interfaces of the clone: 0 while none is presented;
                             2 or more: composite */
  uint8_t keyboard_value; /**< keyboard value, reply byte 4; non-zero counts for
                             has_keyboard */
  uint8_t keyboard_flag0; /**< keyboard flag, reply byte 5 bit 0; passed through */
  uint8_t keyboard_flag1; /**< keyboard flag, reply byte 5 bit 1; counts for has_keyboard */
  uint8_t keyboard_flag2; /**< keyboard flag, reply byte 5 bit 2; counts for has_keyboard */
  uint8_t keyboard_flag3; /**< keyboard flag, reply byte 5 bit 3; passed through */
  uint8_t extra_flag0;    /**< flag, reply byte 6 bit 0; passed through */
  uint8_t extra_flag1;    /**< flag, reply byte 6 bit 1; passed through */
} TavrinCaps;

/** Report rate of the cloned device (6 bytes). */
typedef struct TavrinRate {
  uint16_t native_interval_us; /**< native report interval in microseconds;
                                  tavrin_rate_native_hz() turns it into Hz */
  uint16_t value2;             /**< second rate value, reply bytes 3-4; the box's,
                                  passed through */
  uint8_t flag0;               /**< rate flag, reply byte 5 bit 0; passed through */
  uint8_t flag1;               /**< rate flag, reply byte 5 bit 1; passed through */
} TavrinRate;

/** The box's statistics (30 bytes, packed: value3 and others are unaligned,
 * so copy the record or read its fields by value, never through a pointer
 * to a field). value0 to value7 are counters the box keeps for itself,
 * named by their place in the reply and passed through unchanged. */
typedef struct TAVRIN_PACKED TavrinStats {
  uint32_t value0;  /**< box statistic, reply bytes 1-4 */
  uint32_t value1;  /**< box statistic, reply bytes 5-8 */
  uint16_t value2;  /**< box statistic, reply bytes 9-10 */
  uint32_t value3;  /**< box statistic, reply bytes 11-14 */
  uint16_t value4;  /**< box statistic, reply bytes 15-16 */
  uint32_t value5;  /**< box statistic, reply bytes 17-20 */
  uint32_t value6;  /**< box statistic, reply bytes 21-24 */
  uint32_t value7;  /**< box statistic, reply bytes 25-28 */
  uint16_t session; /**< the box's session number; changes when the box restarts */
} TavrinStats;

/** The link's own counters, kept by this library for the session (40
 * bytes); the box is not asked. */
typedef struct TavrinCounters {
  uint64_t frames_sent;     /**< frames written to the box */
  uint64_t frames_received; /**< whole frames decoded from the box */
  uint64_t checksum_errors; /**< frames dropped for a bad checksum on the current port */
  uint64_t reconnects;      /**< times the port was lost and found again */
  uint64_t restarts;        /**< box restarts the session noticed and recovered from */
} TavrinCounters;

/** Imperfect-clone opt-in (3 bytes). */
typedef struct TavrinImperfectStatus {
  uint8_t allowed; /**< 1 when opted in; required by rewrite rules and patches */
  uint8_t flag1;   /**< imperfect-clone flag, reply byte 3; passed through */
  uint8_t flag2;   /**< imperfect-clone flag, reply byte 4; passed through */
} TavrinImperfectStatus;

/** Emit pacing (12 bytes). The values other than mode are the box's,
 * named by their place in the reply and passed through. */
typedef struct TavrinEmitPaceStatus {
  uint8_t mode;      /**< 0, 1 or 2, as set by tavrin_device_set_emit_pace() */
  uint8_t reserved0; /**< padding, 0 */
  uint16_t value;    /**< the pacing value; 0 unless mode is 2 */
  uint16_t value2;   /**< pacing value, reply bytes 5-6 */
  uint16_t optional; /**< optional pacing value, reply bytes 7-8; 0 when none */
  uint16_t value4;   /**< pacing value, reply bytes 9-10 */
  uint8_t flag;      /**< pacing flag, reply byte 11 (0 or 1) */
  uint8_t reserved1; /**< padding, 0 */
} TavrinEmitPaceStatus;

/** Bearing (4 bytes). */
typedef struct TavrinBearing {
  uint16_t millis; /**< bearing duration in milliseconds; 0 when none */
  uint8_t mode;    /**< bearing mode, 0 or 1 */
  uint8_t reserved; /**< padding, 0 */
} TavrinBearing;

/** Render mode (3 bytes). */
typedef struct TavrinRenderStatus {
  uint8_t mode;   /**< 0 to 3 */
  uint8_t flag_a; /**< render flag, reply byte 3 (0 or 1); passed through */
  uint8_t flag_b; /**< render flag, reply byte 4 (0 or 1); passed through */
} TavrinRenderStatus;

/** Spread (8 bytes). Both values are the box's, passed through. */
typedef struct TavrinSpreadStatus {
  uint16_t value0; /**< spread value, reply bytes 2-3 */
  uint16_t reserved; /**< padding, 0 */
  uint32_t value1; /**< spread value, reply bytes 4-7 */
} TavrinSpreadStatus;

/* Box queries. Each asks the box once and waits up to the query timeout
 * (1 s); none is retried. On TAVRIN_OK the record is written whole; on
 * failure it is left untouched. */

/**
 * The box's eleven health flags. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_health(const TavrinDevice *device, TavrinHealth *out);
/**
 * The capabilities of the cloned device. Also records its button count
 * (at most 16): a lock on every button is re-sent for that many buttons
 * after a reconnect or a box restart. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_caps(const TavrinDevice *device, TavrinCaps *out);
/**
 * The cloned device's report rate. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_rate(const TavrinDevice *device, TavrinRate *out);
/**
 * The box's statistics, its session number among them. Asks once, waits up
 * to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_stats(const TavrinDevice *device, TavrinStats *out);
/**
 * The session's link counters, read without asking the box.
 * Any thread.
 * \param device the session.
 * \param out the record to fill.
 * \retval TAVRIN_OK *out holds the counters.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_counters(const TavrinDevice *device, TavrinCounters *out);
/**
 * The device the box clones (kind, name, identification bytes). Asks once,
 * waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_device_info(const TavrinDevice *device,
                                                  TavrinDeviceInfo *out);
/**
 * The imperfect-clone opt-in and its two flags. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_imperfect(const TavrinDevice *device,
                                                      TavrinImperfectStatus *out);
/**
 * The movement-riding option. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param enabled set to true when a riding duration is set; written only on
 *        success.
 * \param millis set to that duration in whole milliseconds (0 when none);
 *        written only on success.
 * \retval TAVRIN_OK *enabled and *millis hold the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device, enabled or millis is NULL
 *         ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_movement_riding(const TavrinDevice *device,
                                                            bool *enabled, uint32_t *millis);
/**
 * The emit pacing option. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_emit_pace(const TavrinDevice *device,
                                                      TavrinEmitPaceStatus *out);
/**
 * The bearing option: its duration (0 when none, at most 65535 ms) and
 * mode. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_bearing(const TavrinDevice *device,
                                                    TavrinBearing *out);
/**
 * The render option: its mode and two flags. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_render(const TavrinDevice *device,
                                                   TavrinRenderStatus *out);
/**
 * The spread option's two values. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_spread(const TavrinDevice *device,
                                                   TavrinSpreadStatus *out);

/* Pure helpers on records; they touch neither a session nor the last error. */
/**
 * Whether the clone has a pointer: buttons is non-zero or one of
 * pointer_flag0, pointer_flag1, pointer_flag2 is set.
 * Pure; any thread.
 * \param caps a record from tavrin_device_caps().
 * \return true when the clone has a pointer.
 */
TAVRIN_API bool tavrin_caps_has_mouse(TavrinCaps caps);
/**
 * Whether the clone has a keyboard: keyboard_value is non-zero or
 * keyboard_flag1 or keyboard_flag2 is set.
 * Pure; any thread.
 * \param caps a record from tavrin_device_caps().
 * \return true when the clone has a keyboard.
 */
TAVRIN_API bool tavrin_caps_has_keyboard(TavrinCaps caps);
/**
 * Whether the clone presents two or more USB interfaces.
 * Pure; any thread.
 * \param caps a record from tavrin_device_caps().
 * \return true for a composite clone.
 */
TAVRIN_API bool tavrin_caps_is_composite(TavrinCaps caps);
/**
 * Reports per second of the native rate.
 * Pure; any thread.
 * \param rate a record from tavrin_device_query_rate().
 * \param hz where the rate in Hz goes, or NULL; untouched when false is
 *        returned.
 * \return false when the interval is 0, else true.
 */
TAVRIN_API bool tavrin_rate_native_hz(TavrinRate rate, float *hz);
/** @} */

/* ---- Usages, motion and lock targets ---------------------------------- */

/** \addtogroup tavrin_injection
 * @{ */

/** Usage classes (TavrinUsage.usage_class). Button and key ids go up to 255,
 * media ids up to 65535. */
enum {
  TAVRIN_CLASS_BUTTON = 0, /**< a mouse button; ids 0 to 255 */
  TAVRIN_CLASS_KEY = 1,    /**< a keyboard key; ids 0 to 255 */
  TAVRIN_CLASS_MEDIA = 2   /**< a media control; ids 0 to 65535 */
};

/** Axes, as taken by lock targets and axis swaps. */
enum {
  TAVRIN_AXIS_X = 0,     /**< horizontal cursor motion */
  TAVRIN_AXIS_Y = 1,     /**< vertical cursor motion */
  TAVRIN_AXIS_WHEEL = 2, /**< the scroll wheel */
  TAVRIN_AXIS_PAN = 3    /**< horizontal scrolling */
};

/** Injection actions: drop the host's override, hold down, hold up. */
enum {
  TAVRIN_ACTION_SOFT_RELEASE = 0, /**< drop the host's override; the physical state rules again */
  TAVRIN_ACTION_PRESS = 1,        /**< hold the usage down */
  TAVRIN_ACTION_FORCE_RELEASE = 2 /**< hold the usage up, whatever the physical state */
};

/** Directions. POSITIVE is the press edge, positive motion and the USB IN
 * flow; NEGATIVE the release edge, negative motion and the OUT flow. WITH
 * and AGAINST are measured against the box's bearing when it emits and only
 * apply to axis motion. */
enum {
  TAVRIN_DIRECTION_BOTH = 0,     /**< both directions */
  TAVRIN_DIRECTION_POSITIVE = 1, /**< press edge, positive motion, USB IN */
  TAVRIN_DIRECTION_NEGATIVE = 2, /**< release edge, negative motion, USB OUT */
  TAVRIN_DIRECTION_WITH = 3,     /**< axis motion along the bearing */
  TAVRIN_DIRECTION_AGAINST = 4,  /**< axis motion against the bearing */
  TAVRIN_DIRECTION_IN = TAVRIN_DIRECTION_POSITIVE,  /**< the USB IN flow (device to host) */
  TAVRIN_DIRECTION_OUT = TAVRIN_DIRECTION_NEGATIVE  /**< the USB OUT flow (host to device) */
};

/** Motion kinds (TavrinMotion.kind). */
enum {
  TAVRIN_MOTION_CURSOR = 0, /**< cursor motion: dx and dy */
  TAVRIN_MOTION_WHEEL = 1,  /**< wheel motion: wheel */
  TAVRIN_MOTION_PAN = 2     /**< pan motion: pan */
};

/** TavrinLockTarget.target: 0 to 3 name an axis (TAVRIN_AXIS_*), this value
 * names the record's usage. */
enum {
  TAVRIN_LOCK_TARGET_USAGE = 4 /**< the target is TavrinLockTarget.usage */
};

/** One button, key or media control (4 bytes). Valid when usage_class is 0,
 * 1 or 2 and, for buttons and keys, id is at most 255; functions taking one
 * refuse an invalid one with TAVRIN_ERR_INVALID_ARGUMENT. */
typedef struct TavrinUsage {
  uint8_t usage_class; /**< TAVRIN_CLASS_* */
  uint8_t reserved;    /**< written 0, ignored on input */
  uint16_t id;         /**< the button number, key code or media control id */
} TavrinUsage;

/** Relative motion (10 bytes, passed by value). Only the fields of the
 * record's kind are read; kinds above 2 are invalid. */
typedef struct TavrinMotion {
  uint8_t kind;     /**< TAVRIN_MOTION_* */
  uint8_t reserved; /**< written 0, ignored on input */
  int16_t dx;       /**< horizontal cursor motion; cursor only */
  int16_t dy;       /**< vertical cursor motion; cursor only */
  int16_t wheel;    /**< wheel steps; wheel only */
  int16_t pan;      /**< pan steps; pan only */
} TavrinMotion;

/** What a lock or transform addresses (6 bytes, passed by value): an axis
 * (target 0 to 3) or the usage below (target TAVRIN_LOCK_TARGET_USAGE).
 * Valid when target is 0 to 3, or 4 with a valid usage. */
typedef struct TavrinLockTarget {
  uint8_t target;    /**< an axis (TAVRIN_AXIS_*) or TAVRIN_LOCK_TARGET_USAGE */
  uint8_t reserved;  /**< written 0, ignored on input */
  TavrinUsage usage; /**< read only when target is 4 */
} TavrinLockTarget;

/* Pure constructors: they check nothing, never fail and leave the last
 * error alone. Out-of-range values are copied as given and refused later by
 * the function that receives the record (so tavrin_usage_button(300) builds a
 * record that every consumer rejects). Any thread. */
/**
 * A button usage. Checks nothing (see tavrin_usage_media()).
 * Pure; any thread.
 * \param id the button number, valid up to 255.
 * \return the record.
 */
TAVRIN_API TavrinUsage tavrin_usage_button(uint16_t id);
/**
 * A key usage. Checks nothing (see tavrin_usage_media()).
 * Pure; any thread.
 * \param id the key code, valid up to 255.
 * \return the record.
 */
TAVRIN_API TavrinUsage tavrin_usage_key(uint16_t id);
/**
 * A media-control usage. The usage and motion constructors check nothing
 * and never fail: an out-of-range value is copied as given and refused by
 * the function that receives the record (tavrin_usage_button(300) builds a
 * record every consumer rejects).
 * Pure; any thread.
 * \param id the media control id.
 * \return the record.
 */
TAVRIN_API TavrinUsage tavrin_usage_media(uint16_t id);
/**
 * Cursor motion.
 * Pure; any thread.
 * \param dx horizontal motion.
 * \param dy vertical motion.
 * \return the record (kind TAVRIN_MOTION_CURSOR).
 */
TAVRIN_API TavrinMotion tavrin_motion_cursor(int16_t dx, int16_t dy);
/**
 * Wheel motion.
 * Pure; any thread.
 * \param delta wheel steps.
 * \return the record (kind TAVRIN_MOTION_WHEEL).
 */
TAVRIN_API TavrinMotion tavrin_motion_wheel(int16_t delta);
/**
 * Pan motion.
 * Pure; any thread.
 * \param delta pan steps.
 * \return the record (kind TAVRIN_MOTION_PAN).
 */
TAVRIN_API TavrinMotion tavrin_motion_pan(int16_t delta);
/**
 * A lock target naming an axis. Checks nothing: an axis above 3 builds a
 * record its consumer refuses.
 * Pure; any thread.
 * \param axis TAVRIN_AXIS_*.
 * \return the record.
 */
TAVRIN_API TavrinLockTarget tavrin_lock_target_axis(uint8_t axis);
/**
 * A lock target naming a usage. Checks nothing.
 * Pure; any thread.
 * \param usage the usage.
 * \return the record (target TAVRIN_LOCK_TARGET_USAGE).
 */
TAVRIN_API TavrinLockTarget tavrin_lock_target_usage(TavrinUsage usage);

/* ---- Injection and motion ------------------------------------------- */

/**
 * Usage injection: action 0 drops the host's override of the usage, 1 holds
 * it down, 2 holds it up. Press and force release are remembered and
 * asserted again after a reconnect or a box restart, even when this call's
 * frame failed to go out; a soft release forgets the override.
 * Any thread.
 * \param device the session.
 * \param usage the usage; refused when invalid.
 * \param action TAVRIN_ACTION_*.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT action is above 2 ("invalid injection
 *         action", checked before anything else), device is NULL ("null
 *         device handle") or usage is invalid ("invalid input value").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_inject(TavrinDevice *device, TavrinUsage usage,
                                             uint8_t action);
/**
 * Holds a usage down: tavrin_device_inject() with TAVRIN_ACTION_PRESS.
 * Remembered and asserted again after a reconnect or a box restart.
 * Any thread.
 * \param device the session.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle")
 *         or usage is invalid ("invalid input value").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_press(TavrinDevice *device, TavrinUsage usage);
/**
 * Drops the host's override of a usage: tavrin_device_inject() with
 * TAVRIN_ACTION_SOFT_RELEASE.
 * Any thread.
 * \param device the session.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle")
 *         or usage is invalid ("invalid input value").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_soft_release(TavrinDevice *device, TavrinUsage usage);
/**
 * Holds a usage up: tavrin_device_inject() with
 * TAVRIN_ACTION_FORCE_RELEASE. Remembered and asserted again after a
 * reconnect or a box restart.
 * Any thread.
 * \param device the session.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle")
 *         or usage is invalid ("invalid input value").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_force_release(TavrinDevice *device, TavrinUsage usage);

/* Relative motion, never remembered. The plain forms queue behind the
 * box's pending motion; the _now forms are emitted at once. */
/**
 * Moves the cursor, queued behind the box's pending motion. Relative motion
 * is never remembered.
 * Any thread.
 * \param device the session.
 * \param dx horizontal motion.
 * \param dy vertical motion.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_move_rel(TavrinDevice *device, int16_t dx, int16_t dy);
/**
 * Moves the cursor at once, ahead of the box's pending motion.
 * Any thread.
 * \param device the session.
 * \param dx horizontal motion.
 * \param dy vertical motion.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_move_rel_now(TavrinDevice *device, int16_t dx, int16_t dy);
/**
 * Turns the wheel, queued behind the box's pending motion.
 * Any thread.
 * \param device the session.
 * \param delta wheel steps.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_wheel(TavrinDevice *device, int16_t delta);
/**
 * Turns the wheel at once.
 * Any thread.
 * \param device the session.
 * \param delta wheel steps.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_wheel_now(TavrinDevice *device, int16_t delta);
/**
 * Pans, queued behind the box's pending motion.
 * Any thread.
 * \param device the session.
 * \param delta pan steps.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_pan(TavrinDevice *device, int16_t delta);
/**
 * Pans at once.
 * Any thread.
 * \param device the session.
 * \param delta pan steps.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_pan_now(TavrinDevice *device, int16_t delta);
/**
 * Has the box emit the motion it has queued.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_flush_motion(TavrinDevice *device);
/**
 * Has the box drop the motion it has queued.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_discard_motion(TavrinDevice *device);
/**
 * Any motion, with its timing and the treatment of the pending motion.
 * Any thread.
 * \param device the session.
 * \param motion the motion; kinds above 2 are refused.
 * \param timing TAVRIN_TIMING_*.
 * \param pending TAVRIN_PENDING_*.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         or motion, timing or pending is out of range ("invalid motion,
 *         timing or pending").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_move_axis(TavrinDevice *device, TavrinMotion motion,
                                                uint8_t timing, uint8_t pending);

/** @} */

/* ---- Locks and scaling ----------------------------------------------- */

/** \addtogroup tavrin_locks
 * @{ */

/** Blanket groups for tavrin_device_lock_all, _unlock_all and _scale_all:
 * the cursor (axis X then Y), the wheel axis, every button, every key,
 * every media control. */
enum {
  TAVRIN_BLANKET_CURSOR = 0,  /**< axis X, then axis Y */
  TAVRIN_BLANKET_WHEEL = 1,   /**< the wheel axis */
  TAVRIN_BLANKET_BUTTONS = 2, /**< every button */
  TAVRIN_BLANKET_KEYS = 3,    /**< every key */
  TAVRIN_BLANKET_MEDIA = 4    /**< every media control */
};

/** Motion timing (tavrin_device_move_axis): queue behind the box's pending
 * motion, or emit at once.
 * \ingroup tavrin_injection */
enum {
  TAVRIN_TIMING_QUEUED = 0, /**< queue behind the box's pending motion */
  TAVRIN_TIMING_NOW = 1     /**< emit at once */
};

/** What happens to the motion the box has queued: keep, emit, drop.
 * \ingroup tavrin_injection */
enum {
  TAVRIN_PENDING_KEEP = 0,   /**< leave it queued */
  TAVRIN_PENDING_FLUSH = 1,  /**< emit it */
  TAVRIN_PENDING_DISCARD = 2 /**< drop it */
};

/** One entry of the box's lock table (10 bytes). */
typedef struct TavrinLockEntry {
  TavrinLockTarget target; /**< an axis (0 to 3), or 4 with a usage or a class */
  uint8_t whole_class;     /**< 1: covers every id of target.usage.usage_class
                              (target.usage.id is then 0) */
  uint8_t direction;       /**< TAVRIN_DIRECTION_* */
  int16_t scale;           /**< percent kept: 0 blocks, 100 passes */
} TavrinLockEntry;

/** The box's lock table as read back (2562 bytes). Entries past count are
 * zero except for a scale of 100. */
typedef struct TavrinLocks {
  uint16_t count;               /**< entries filled, at most 256 */
  TavrinLockEntry entries[256]; /**< the entries, in the box's order */
} TavrinLocks;

/* Locks and scales are remembered and asserted again after a reconnect or a
 * box restart; a failed call leaves the remembered locks as they were. */
/**
 * Blocks target in direction (a scale of 0). Locks and scales are
 * remembered and asserted again after a reconnect or a box restart; a
 * failed call leaves the remembered locks as they were. Buttons, keys and
 * media take no WITH or AGAINST; a media lock always applies to both
 * directions, whatever direction is given.
 * Any thread.
 * \param device the session.
 * \param target an axis or a usage.
 * \param direction TAVRIN_DIRECTION_*.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         target is invalid ("invalid lock target") or direction is above 4
 *         ("invalid direction").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on a button,
 *         key or media control.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_lock(TavrinDevice *device, TavrinLockTarget target,
                                           uint8_t direction);
/**
 * Passes target in direction again (a scale of 100); remembered like
 * tavrin_device_lock().
 * Any thread.
 * \param device the session.
 * \param target an axis or a usage.
 * \param direction TAVRIN_DIRECTION_*.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         target is invalid ("invalid lock target") or direction is above 4
 *         ("invalid direction").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on a button,
 *         key or media control.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_unlock(TavrinDevice *device, TavrinLockTarget target,
                                             uint8_t direction);
/**
 * Scales target in direction: the percent of the physical value kept, -255
 * to 255: 0 blocks, 100 passes, above 100 amplifies, negative reverses
 * (axes only). Remembered like tavrin_device_lock().
 * Any thread.
 * \param device the session.
 * \param target an axis or a usage.
 * \param direction TAVRIN_DIRECTION_*.
 * \param scale percent kept, -255 to 255.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         target is invalid ("invalid lock target") or direction is above 4
 *         ("invalid direction").
 * \retval TAVRIN_ERR_LOCK_SCALE_RANGE scale is outside -255 to 255.
 * \retval TAVRIN_ERR_LOCK_SCALE_REVERSE a negative scale on a button, key or
 *         media control.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on a button,
 *         key or media control.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_scale(TavrinDevice *device, TavrinLockTarget target,
                                            uint8_t direction, int16_t scale);
/**
 * tavrin_device_lock() on every member of a group, one frame each. The
 * first failure ends the call; the members before it stay locked.
 * Any thread.
 * \param device the session.
 * \param group TAVRIN_BLANKET_*.
 * \param direction TAVRIN_DIRECTION_*.
 * \retval TAVRIN_OK every frame was written.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         group is above 4 ("invalid blanket group") or direction is above
 *         4 ("invalid direction").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on the
 *         buttons, keys or media.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_lock_all(TavrinDevice *device, uint8_t group,
                                               uint8_t direction);
/**
 * tavrin_device_unlock() on every member of a group, one frame each. The
 * first failure ends the call.
 * Any thread.
 * \param device the session.
 * \param group TAVRIN_BLANKET_*.
 * \param direction TAVRIN_DIRECTION_*.
 * \retval TAVRIN_OK every frame was written.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         group is above 4 ("invalid blanket group") or direction is above
 *         4 ("invalid direction").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on the
 *         buttons, keys or media.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_unlock_all(TavrinDevice *device, uint8_t group,
                                                 uint8_t direction);
/**
 * tavrin_device_scale() on every member of a group, one frame each. The
 * first failure ends the call.
 * Any thread.
 * \param device the session.
 * \param group TAVRIN_BLANKET_*.
 * \param direction TAVRIN_DIRECTION_*.
 * \param scale percent kept, -255 to 255.
 * \retval TAVRIN_OK every frame was written.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         group is above 4 ("invalid blanket group") or direction is above
 *         4 ("invalid direction").
 * \retval TAVRIN_ERR_LOCK_SCALE_RANGE scale is outside -255 to 255.
 * \retval TAVRIN_ERR_LOCK_SCALE_REVERSE a negative scale on the buttons,
 *         keys or media.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING WITH or AGAINST on the
 *         buttons, keys or media.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_scale_all(TavrinDevice *device, uint8_t group,
                                                uint8_t direction, int16_t scale);
/**
 * The box's own lock table. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_locks(TavrinDevice *device, TavrinLocks *out);

/**
 * The scale the table applies to target in direction: of the matching
 * entries (a whole-class entry matches every usage of its class; asking
 * for BOTH takes any entry direction, an entry in BOTH serves every
 * direction) the smallest in magnitude wins, the negative one on a tie.
 * Never touches the last error.
 * Pure; any thread.
 * \param locks a table from tavrin_device_query_locks(), or NULL.
 * \param target an axis or a usage.
 * \param direction TAVRIN_DIRECTION_*.
 * \return the scale; 100 when nothing matches, locks is NULL, target is
 * invalid or direction is above 4.
 */
TAVRIN_API int16_t tavrin_locks_scale_of(const TavrinLocks *locks, TavrinLockTarget target,
                                         uint8_t direction);
/**
 * Whether tavrin_locks_scale_of() is 0 (in BOTH: for POSITIVE and NEGATIVE
 * alike).
 * Pure; any thread.
 * \param locks a table from tavrin_device_query_locks(), or NULL.
 * \param target an axis or a usage.
 * \param direction TAVRIN_DIRECTION_*.
 * \return true when blocked; false for a NULL table.
 */
TAVRIN_API bool tavrin_locks_is_locked(const TavrinLocks *locks, TavrinLockTarget target,
                                       uint8_t direction);

/** @} */

/* ---- Transforms ------------------------------------------------------ */

/** \addtogroup tavrin_transforms
 * @{ */

/** Transform ops (TavrinTransform.op). */
enum {
  TAVRIN_TRANSFORM_REMAP = 0, /**< source's input arrives as dest */
  TAVRIN_TRANSFORM_SWAP = 1   /**< two axes trade places */
};

/** One transform (14 bytes, passed by pointer): the box routes source onto
 * dest. Allowed: two different axes (swap or remap), or a button remapped
 * onto another button, a key or a media control; anything else fails with
 * TAVRIN_ERR_TRANSFORM_TARGET. */
typedef struct TavrinTransform {
  uint8_t op;              /**< TAVRIN_TRANSFORM_* */
  uint8_t reserved;        /**< written 0, ignored on input */
  TavrinLockTarget source; /**< what the physical input names */
  TavrinLockTarget dest;   /**< what it is routed onto */
} TavrinTransform;

/** The box's transform table as read back (452 bytes). An axis is written
 * as target 0 to 3 with a zero usage, a usage as target 4. */
typedef struct TavrinTransforms {
  uint8_t flag;     /**< the box's flag bit, passed through */
  uint8_t reserved; /**< written 0 */
  uint16_t count;   /**< entries filled, at most 32 */
  TavrinTransform entries[32]; /**< the first 32 in reply order; zero past count */
} TavrinTransforms;

/**
 * Adds a transform. Transforms are remembered and sent again after a
 * reconnect or a box restart; a failed call leaves the remembered set as
 * it was. At most 32 are held per session, counted on the host; adding a
 * held (source, dest) pair again replaces it.
 * Any thread.
 * \param device the session.
 * \param transform the transform.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or transform is NULL ("null
 *         pointer"), or its op, source or dest is out of range ("invalid
 *         transform op, source or dest").
 * \retval TAVRIN_ERR_TRANSFORM_TARGET source and dest do not fit the op.
 * \retval TAVRIN_ERR_TRANSFORMS_FULL 32 other pairs are held already.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_transform(TavrinDevice *device,
                                                const TavrinTransform *transform);
/**
 * Removes the (source, dest) pair; the op is not compared. A pair that is
 * not held is still sent to the box. A failed call keeps the pair held.
 * Any thread.
 * \param device the session.
 * \param transform names the pair.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or transform is NULL ("null
 *         pointer"), or its op, source or dest is out of range ("invalid
 *         transform op, source or dest").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_untransform(TavrinDevice *device,
                                                  const TavrinTransform *transform);
/**
 * Remaps src onto dst, as tavrin_device_transform() with
 * TAVRIN_TRANSFORM_REMAP. The targets are checked before the handle.
 * Any thread.
 * \param device the session.
 * \param src the source.
 * \param dst the destination.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT src or dst is invalid ("invalid
 *         transform source or dest") or device is NULL ("null device
 *         handle").
 * \retval TAVRIN_ERR_TRANSFORM_TARGET the pair cannot be remapped.
 * \retval TAVRIN_ERR_TRANSFORMS_FULL 32 other pairs are held already.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_transform_remap(TavrinDevice *device, TavrinLockTarget src,
                                                      TavrinLockTarget dst);
/**
 * Swaps two axes, as tavrin_device_transform() with TAVRIN_TRANSFORM_SWAP.
 * The axes are checked before the handle.
 * Any thread.
 * \param device the session.
 * \param a an axis (TAVRIN_AXIS_*).
 * \param b another axis.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT a or b is above 3 ("invalid axis") or
 *         device is NULL ("null device handle").
 * \retval TAVRIN_ERR_TRANSFORM_TARGET a and b are the same axis.
 * \retval TAVRIN_ERR_TRANSFORMS_FULL 32 other pairs are held already.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_transform_swap(TavrinDevice *device, uint8_t a, uint8_t b);
/**
 * Removes every transform, on the host and on the box. A failed call keeps
 * them held.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_clear_transforms(TavrinDevice *device);
/**
 * The box's own table; it may lack an entry the box refused (for naming a
 * field the clone does not have). Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_transforms(TavrinDevice *device,
                                                       TavrinTransforms *out);

/** @} */

/* ---- Rewrite rules --------------------------------------------------- */

/** \addtogroup tavrin_rewrites
 * @{ */

/** Traffic classes a rule applies to (TavrinRewriteRule.rewrite_class). */
enum {
  TAVRIN_REWRITE_HID_IN = 4,           /**< HID reports to the computer */
  TAVRIN_REWRITE_HID_OUT = 5,          /**< HID reports from the computer */
  TAVRIN_REWRITE_VENDOR_INTERRUPT = 6, /**< vendor interrupt transfers */
  TAVRIN_REWRITE_VENDOR_BULK = 7,      /**< vendor bulk transfers */
  TAVRIN_REWRITE_CONTROL = 8,          /**< control transfers */
  TAVRIN_REWRITE_EMIT = 9,             /**< reports the box emits */
  TAVRIN_REWRITE_ANY = 255             /**< every class */
};

/** What a rule does to a matching packet. DROP goes on every class but
 * CONTROL and ANY; ANSWER to REPLY_REPLACE only on CONTROL. */
enum {
  TAVRIN_REWRITE_PASS = 0,         /**< let the packet through unchanged */
  TAVRIN_REWRITE_DROP = 1,         /**< drop the packet */
  TAVRIN_REWRITE_PATCH = 2,        /**< write payload over the packet at offset */
  TAVRIN_REWRITE_REPLACE = 3,      /**< replace the packet with payload */
  TAVRIN_REWRITE_ANSWER = 4,       /**< answer the control request with payload */
  TAVRIN_REWRITE_STALL = 5,        /**< stall the control request */
  TAVRIN_REWRITE_NAK = 6,          /**< NAK the control request */
  TAVRIN_REWRITE_REPLY_PATCH = 7,  /**< patch the device's reply at offset */
  TAVRIN_REWRITE_REPLY_REPLACE = 8 /**< replace the device's reply with payload */
};

/** One rewrite rule (558 bytes). Its identity is (class, id, direction,
 * match, mask); setting a held identity replaces that rule. Only the first
 * 16 match and mask bytes and 512 payload bytes are stored here: a longer
 * declared match or mask is padded with zeros, a longer payload cut. */
typedef struct TavrinRewriteRule {
  uint8_t rewrite_class; /**< TAVRIN_REWRITE_HID_IN ... _ANY */
  uint8_t reserved;      /**< written 0, ignored on input */
  uint16_t id;           /**< passed to the box unchanged */
  uint8_t direction;     /**< BOTH, IN (POSITIVE) or OUT (NEGATIVE) */
  uint8_t action;        /**< TAVRIN_REWRITE_PASS ... _REPLY_REPLACE */
  uint16_t offset;       /**< where a patch starts */
  uint16_t match_len;    /**< bytes of match compared; must equal mask_len; at most 16 */
  uint16_t mask_len;     /**< bytes of mask */
  uint16_t payload_len;  /**< bytes of payload; above 512 taken as 512 */
  uint8_t match[16];     /**< a packet matches when its bytes ANDed with mask equal these */
  uint8_t mask[16];      /**< the bits of the packet compared */
  uint8_t payload[512];  /**< the bytes a patch, replace or answer writes */
} TavrinRewriteRule;

/** One rule of the box's table summary (14 bytes, packed: value32 sits at
 * offset 8 of the entry, unaligned within the table). */
typedef struct TAVRIN_PACKED TavrinRewriteEntry {
  uint8_t rewrite_class; /**< TAVRIN_REWRITE_* class */
  uint8_t reserved0;     /**< 0 */
  uint16_t id;           /**< the rule's id */
  uint8_t direction;     /**< TAVRIN_DIRECTION_BOTH, _IN or _OUT */
  uint8_t action;        /**< TAVRIN_REWRITE_* action */
  uint8_t value8;        /**< the box's per-rule value, passed through */
  uint8_t reserved1;     /**< 0 */
  uint32_t value32;      /**< the box's per-rule value, passed through */
  uint16_t value16;      /**< the box's per-rule value, passed through */
} TavrinRewriteEntry;

/** The box's rule table as read back (452 bytes). */
typedef struct TavrinRewriteTable {
  uint8_t flag;       /**< the box's table flag, passed through */
  uint8_t table_byte; /**< the box's table byte, passed through */
  uint16_t count;     /**< entries filled, at most 32 */
  TavrinRewriteEntry entries[32]; /**< the first 32 in reply order; zero past count */
} TavrinRewriteTable;

/**
 * Sets a rewrite rule, replacing a held rule of the same identity. Rules
 * need the box's imperfect-clone opt-in, which this call asks the box for
 * first (a query, up to 1 s). The box holds 32 rules and 2048 payload bytes
 * across them; a replaced rule's own payload does not count against it.
 * Rules are remembered and sent again after a reconnect or a box restart;
 * a failed call leaves the remembered rules as they were.
 * Any thread.
 * \param device the session.
 * \param rule the rule.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or rule is NULL ("null
 *         pointer"), or its class, action or direction is out of range
 *         ("invalid rewrite class, action or direction").
 * \retval TAVRIN_ERR_REWRITE_MASK_LENGTH match_len and mask_len differ.
 * \retval TAVRIN_ERR_REWRITE_MATCH_TOO_LONG match_len is 17 or more.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING direction is WITH or AGAINST.
 * \retval TAVRIN_ERR_REWRITE_ACTION_CLASS the action is not allowed on the
 *         class.
 * \retval TAVRIN_ERR_REWRITE_HEAD_OVERFLOW the payload reaches past the
 *         packet head the box holds, or past what one frame carries.
 * \retval TAVRIN_ERR_IMPERFECT_CLONE_OFF the box reports the opt-in off;
 *         nothing is sent.
 * \retval TAVRIN_ERR_REWRITE_POOL_FULL the payload does not fit in the pool.
 * \retval TAVRIN_ERR_REWRITE_RULES_FULL 32 other rules are held.
 * \retval TAVRIN_ERR_TIMEOUT the opt-in query went unanswered for 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the opt-in answer was malformed.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_rewrite(TavrinDevice *device,
                                                  const TavrinRewriteRule *rule);
/**
 * Removes the rule with this identity (class, id, direction, match, mask);
 * needs no opt-in. A rule that is not held is still sent to the box. A
 * failed call keeps the rule held.
 * Any thread.
 * \param device the session.
 * \param rule names the rule; its action, offset and payload are not read.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or rule is NULL ("null
 *         pointer"), or its class, action or direction is out of range
 *         ("invalid rewrite class, action or direction").
 * \retval TAVRIN_ERR_REWRITE_MASK_LENGTH match_len and mask_len differ.
 * \retval TAVRIN_ERR_REWRITE_MATCH_TOO_LONG match_len is 17 or more.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_remove_rewrite(TavrinDevice *device,
                                                     const TavrinRewriteRule *rule);
/**
 * Removes every rule, on the host and on the box. A failed call keeps them
 * held.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_clear_rewrite(TavrinDevice *device);
/**
 * The box's rule table, summarised. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_rewrite(TavrinDevice *device,
                                                    TavrinRewriteTable *out);
/**
 * One rule of the box's table, whole. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param index the rule's place in the box's table.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_rewrite_entry(TavrinDevice *device, uint8_t index,
                                                          TavrinRewriteRule *out);

/** @} */

/* ---- Patches --------------------------------------------------------- */

/** \addtogroup tavrin_patches
 * @{ */

/** One descriptor or report patch (520 bytes). Sections 0 to 4; the header
 * values mean something to the box only. At most 507 data bytes fit one
 * frame (TAVRIN_ERR_PAYLOAD_TOO_LONG beyond); data_len above 512 is taken
 * as 512. */
typedef struct TavrinPatch {
  uint8_t section;   /**< 0 to 4 */
  uint8_t param1;    /**< header value, passed to the box */
  uint8_t param2;    /**< header value, passed to the box */
  uint8_t reserved;  /**< ignored on input; left alone by the entry query */
  uint16_t param16;  /**< header value, passed to the box */
  uint16_t data_len; /**< bytes of data; above 512 taken as 512 */
  uint8_t data[512]; /**< the patch bytes */
} TavrinPatch;

/** One staged patch as the box reports it (8 bytes). */
typedef struct TavrinPatchEntry {
  uint8_t section;  /**< 0 to 4 */
  uint8_t param1;   /**< header value */
  uint8_t param2;   /**< header value */
  uint8_t reserved; /**< 0 */
  uint16_t param16; /**< header value */
  uint16_t value;   /**< the box's per-patch value, passed through */
} TavrinPatchEntry;

/** The staged set as read back (134 bytes). */
typedef struct TavrinPatchSet {
  bool flags[4];   /**< the box's four flags, bit 0 first */
  uint16_t count;  /**< entries filled, at most 16 */
  TavrinPatchEntry entries[16]; /**< the first 16 in reply order; zero past count */
} TavrinPatchSet;

/* Patches are staged on the box, then applied or cleared together. They
 * are not remembered: after a reconnect or a box restart stage them again. */
/**
 * Stages a patch on the box. Patches are staged, then applied or cleared
 * together; they are not remembered: after a reconnect or a box restart
 * stage them again.
 * Any thread.
 * \param device the session.
 * \param patch the patch.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or patch is NULL ("null
 *         pointer"), or its section is above 4 ("invalid patch section").
 * \retval TAVRIN_ERR_PAYLOAD_TOO_LONG more than 507 data bytes; nothing is
 *         sent.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_patch(TavrinDevice *device, const TavrinPatch *patch);
/**
 * Applies the staged patches. Needs the imperfect-clone opt-in, which this
 * call asks the box for first (a query, up to 1 s); then the session
 * watches the box closely for 5 s, in case it restarts.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IMPERFECT_CLONE_OFF the box reports the opt-in off;
 *         nothing is sent.
 * \retval TAVRIN_ERR_TIMEOUT the opt-in query went unanswered for 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the opt-in answer was malformed.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_apply_patch(TavrinDevice *device);
/**
 * Clears the staged patches; the session then watches the box closely for
 * 5 s, in case it restarts.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_clear_patch(TavrinDevice *device);
/**
 * The staged set, summarised. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_patches(TavrinDevice *device, TavrinPatchSet *out);
/**
 * One staged patch, with its data. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param index the patch's place in the staged set.
 * \param out the record to fill (its reserved byte is left alone); written
 *        only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_patch_entry(TavrinDevice *device, uint8_t index,
                                                        TavrinPatch *out);

/** @} */

/* ---- Raw reports and control transfers ----------------------------- */

/** \addtogroup tavrin_raw
 * @{ */

/** A USB setup packet (8 bytes, passed by value). */
typedef struct TavrinSetupPacket {
  uint8_t request_type; /**< bmRequestType; bit 7 set: device-to-host (IN) */
  uint8_t request;      /**< bRequest */
  uint16_t value;       /**< wValue */
  uint16_t index;       /**< wIndex */
  uint16_t length;      /**< wLength */
} TavrinSetupPacket;

/** What a control transfer returned (516 bytes). */
typedef struct TavrinTransferResult {
  uint8_t status;    /**< the box's status byte; 252 when the reply was too short */
  uint8_t reserved;  /**< not written */
  uint16_t len;      /**< reply data length, at most 512 */
  uint8_t data[512]; /**< zero past len; reply data beyond 512 bytes is dropped */
} TavrinTransferResult;

/**
 * Puts a raw report onto an endpoint of the clone. Not remembered.
 * Any thread.
 * \param device the session.
 * \param endpoint the endpoint number (low 4 bits).
 * \param direction TAVRIN_DIRECTION_IN or TAVRIN_DIRECTION_OUT.
 * \param data the report; may be NULL when len is 0.
 * \param len report length in bytes, at most 510.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle"),
 *         direction is above 4 ("invalid direction") or data is NULL with
 *         len above 0 ("null bytes with len > 0").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING direction is WITH or AGAINST.
 * \retval TAVRIN_ERR_RAW_DIRECTION direction is BOTH.
 * \retval TAVRIN_ERR_PAYLOAD_TOO_LONG len is above 510; nothing is sent.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_raw(TavrinDevice *device, uint8_t endpoint,
                                          uint8_t direction, const uint8_t *data, size_t len);
/**
 * Has the box run a control request on the cloned device (the setup
 * packet, then out_len bytes of OUT data) and waits up to 1.5 s for its
 * status and reply data.
 * Any thread.
 * \param device the session.
 * \param selector passed to the box unchanged (its meaning is the box's).
 * \param setup the setup packet.
 * \param out_data the OUT data; may be NULL when out_len is 0.
 * \param out_len OUT data length in bytes, at most 503.
 * \param result the record to fill; written only on success.
 * \retval TAVRIN_OK *result holds the box's status byte and reply data.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or result is NULL ("null
 *         pointer"), or out_data is NULL with out_len above 0 ("null
 *         out_data with out_len > 0").
 * \retval TAVRIN_ERR_PAYLOAD_TOO_LONG out_len is above 503; nothing is sent.
 * \retval TAVRIN_ERR_TIMEOUT no reply within 1.5 s.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_transfer(TavrinDevice *device, uint8_t selector,
                                               TavrinSetupPacket setup, const uint8_t *out_data,
                                               size_t out_len, TavrinTransferResult *result);
/**
 * tavrin_device_transfer() with a wait of your own.
 * Any thread.
 * \param device the session.
 * \param selector passed to the box unchanged (its meaning is the box's).
 * \param setup the setup packet.
 * \param out_data the OUT data; may be NULL when out_len is 0.
 * \param out_len OUT data length in bytes, at most 503.
 * \param timeout_ms how long to wait for the reply, in milliseconds (the
 *        write shares this deadline).
 * \param result the record to fill; written only on success.
 * \retval TAVRIN_OK *result holds the box's status byte and reply data.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or result is NULL ("null
 *         pointer"), or out_data is NULL with out_len above 0 ("null
 *         out_data with out_len > 0").
 * \retval TAVRIN_ERR_PAYLOAD_TOO_LONG out_len is above 503; nothing is sent.
 * \retval TAVRIN_ERR_TIMEOUT no reply within timeout_ms.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_transfer_timeout(TavrinDevice *device, uint8_t selector,
                                                       TavrinSetupPacket setup,
                                                       const uint8_t *out_data, size_t out_len,
                                                       uint32_t timeout_ms,
                                                       TavrinTransferResult *result);

/** @} */

/* ---- Log streams ----------------------------------------------------- */

/** \addtogroup tavrin_logs
 * @{ */

/** The box's log levels (TavrinLogLine.level), least to most severe. */
typedef enum TavrinLogLevel {
  TAVRIN_LOG_TRACE = 0, /**< tracing detail */
  TAVRIN_LOG_DEBUG = 1, /**< debugging detail */
  TAVRIN_LOG_INFO = 2,  /**< information; also given to a line whose level byte is above 4 */
  TAVRIN_LOG_WARN = 3,  /**< a warning */
  TAVRIN_LOG_ERROR = 4  /**< an error */
} TavrinLogLevel;

/** One log line of the box (513 bytes). */
typedef struct TavrinLogLine {
  uint8_t level;  /**< a TavrinLogLevel, 0 to 4 */
  char text[512]; /**< at most the first 511 bytes of the line (a byte cut), NUL,
                     then zeros */
} TavrinLogLine;

/**
 * A reader of a session's log lines. The session keeps its newest 1024
 * lines in one queue that every log stream of it shares (each line goes to
 * one reader); when the queue is full the oldest line is dropped, silently.
 * A stream does not keep the session alive: once the session ends, its
 * streams still hand out what was queued, then report the session gone.
 * Any thread may use a stream, several at once (they compete for lines).
 */
typedef struct TavrinLogStream TavrinLogStream;

/**
 * A new log stream on the session; it starts with the lines already
 * queued.
 * Any thread.
 * \param device the session.
 * \param out where the new stream goes; written only on success.
 * \retval TAVRIN_OK *out holds the stream; free it with
 *         tavrin_log_stream_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_logs(const TavrinDevice *device, TavrinLogStream **out);
/**
 * Waits, without limit, for the next line.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the line.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT stream or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_DISCONNECTED the session is gone and nothing is left
 *         queued.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_log_stream_recv(TavrinLogStream *stream, TavrinLogLine *out);
/**
 * Takes the next line if one is queued; never waits. Leaves the last error
 * alone.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written only when true is returned.
 * \return true when a line was written to *out; false when nothing is
 * queued, when the session is gone and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_log_stream_try_recv(TavrinLogStream *stream, TavrinLogLine *out);
/**
 * Waits up to timeout_ms for the next line. A timeout too large for the
 * clock waits without limit. Leaves the last error alone.
 * Any thread.
 * \param stream the stream.
 * \param timeout_ms the longest wait, in milliseconds.
 * \param out the record to fill; written only when true is returned.
 * \return true when a line was written in time; false on timeout, at once
 * when the session is gone and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_log_stream_recv_timeout(TavrinLogStream *stream, uint64_t timeout_ms,
                                               TavrinLogLine *out);
/**
 * Another reader of the same queue (competing for lines). Leaves the last
 * error alone.
 * Any thread.
 * \param stream the stream, or NULL.
 * \return the new stream handle; NULL for NULL (or when memory runs out).
 */
TAVRIN_API TavrinLogStream *tavrin_log_stream_clone(const TavrinLogStream *stream);
/**
 * Releases one stream handle.
 * Any thread, once no other thread uses this same handle.
 * \param stream the handle, or NULL (ignored).
 */
TAVRIN_API void tavrin_log_stream_free(TavrinLogStream *stream);
/**
 * A descriptor to wait on in poll/epoll/select (or a GLib, libuv or
 * asyncio loop) beside descriptors of your own: it polls readable while a
 * line is queued (so tavrin_log_stream_try_recv() would return one), and
 * also once the session is gone with nothing left queued (try_recv then
 * returns false for good: stop watching). It is level-triggered and shared
 * by every log stream of the session. It belongs to the library: never
 * read, write or close it; it stays valid while this stream handle lives.
 * See \ref eventloop.
 * Any thread.
 * \param stream the stream.
 * \return the descriptor; -1 for NULL or when the system has no descriptor
 * to spare.
 */
TAVRIN_API int tavrin_log_stream_fd(const TavrinLogStream *stream);

/** @} */

/* ---- Catch filters ------------------------------------------------------ */

/** \addtogroup tavrin_catch
 * @{ */

/** Catch classes: input classes arrive decoded, traffic classes as packets. */
enum {
  TAVRIN_CATCH_BUTTON = 0,            /**< input: button snapshots */
  TAVRIN_CATCH_KEY = 1,               /**< input: key snapshots */
  TAVRIN_CATCH_MEDIA = 2,             /**< input: media-control snapshots */
  TAVRIN_CATCH_AXIS = 3,              /**< input: motion; id is an axis */
  TAVRIN_CATCH_HID_IN = 4,            /**< traffic: HID reports to the computer */
  TAVRIN_CATCH_HID_OUT = 5,           /**< traffic: HID reports from the computer */
  TAVRIN_CATCH_VENDOR_INTERRUPT = 6,  /**< traffic: vendor interrupt transfers */
  TAVRIN_CATCH_VENDOR_BULK = 7,       /**< traffic: vendor bulk transfers */
  TAVRIN_CATCH_CONTROL = 8,           /**< traffic: control transfers */
  TAVRIN_CATCH_EMIT = 9,              /**< traffic: reports the box emits */
  TAVRIN_CATCH_BUS = 10,              /**< traffic: bus events */
  TAVRIN_CATCH_CLIP_TRANSFER = 11,    /**< traffic: control transfers a clip runs */
  TAVRIN_CATCH_EVERY_CLASS = 255      /**< every class (with id 0xFFFF only) */
};

/** What a subscription asks the box to report (6 bytes). class 255 with id
 * 0xFFFF is every class; id 0xFFFF is every id of the class. direction: 0
 * both, 1 press / positive motion / IN, 2 release / negative motion / OUT
 * (3 and 4 are refused by subscriptions). capture: how many bytes of a
 * traffic packet to attach, 0 for no limit. Filters with equal class, id
 * and direction share one of the box's 32 catch-table entries. */
typedef struct TAVRIN_ALIGNED(2) TavrinCatchFilter {
  uint8_t catch_class; /**< TAVRIN_CATCH_* */
  uint8_t reserved;    /**< written 0, ignored on input */
  uint16_t id;         /**< the usage id, axis or traffic id; 0xFFFF: every id */
  uint8_t direction;   /**< TAVRIN_DIRECTION_BOTH, _POSITIVE or _NEGATIVE */
  uint8_t capture;     /**< traffic bytes to attach; 0 for no limit; must be
                            0 on an input class */
} TavrinCatchFilter;

/* Pure constructors: they check nothing, never fail and leave the last
 * error alone; a record no filter can hold is refused by the subscription
 * that receives it. Any thread. */
/**
 * The filter of every class and id (class 255, id 0xFFFF). Not allowed for
 * input subscriptions.
 * Pure; any thread.
 * \return the record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_everything(void);
/**
 * Writes the four input-class filters (button, key, media, axis; every id,
 * both directions) to out[0..3].
 * Pure; any thread.
 * \param out an array of at least 4 records, or NULL (nothing written).
 */
TAVRIN_API void tavrin_catch_filter_all_input(TavrinCatchFilter *out);
/**
 * The filter of one traffic id of a class. Checks nothing.
 * Pure; any thread.
 * \param catch_class a traffic class (TAVRIN_CATCH_HID_IN ... _CLIP_TRANSFER).
 * \param id the traffic id; 0xFFFF for every id.
 * \return the record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic(uint8_t catch_class, uint16_t id);
/**
 * The filter of every id of a traffic class. Checks nothing.
 * Pure; any thread.
 * \param catch_class a traffic class.
 * \return the record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic_class(uint8_t catch_class);
/**
 * The filter of one usage.
 * Pure; any thread.
 * \param usage the usage.
 * \return the record; for a usage class above 2, a record every
 * subscription refuses.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch(TavrinUsage usage);
/**
 * The filter of every usage of a class.
 * Pure; any thread.
 * \param usage_class TAVRIN_CLASS_*.
 * \return the record; for a class above 2, a record every subscription
 * refuses.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_class(uint8_t usage_class);
/**
 * The filter of one axis's motion.
 * Pure; any thread.
 * \param axis TAVRIN_AXIS_*.
 * \return the record; for an axis above 3, a record every subscription
 * refuses.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axis(uint8_t axis);
/**
 * The filter of every axis's motion.
 * Pure; any thread.
 * \return the record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axes(void);
/**
 * f with another direction. Checks nothing.
 * Pure; any thread.
 * \param f the filter.
 * \param direction TAVRIN_DIRECTION_BOTH, _POSITIVE or _NEGATIVE.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_direction(TavrinCatchFilter f,
                                                               uint8_t direction);
/**
 * f with another capture limit.
 * Pure; any thread.
 * \param f the filter.
 * \param capture traffic bytes to attach; 0 for no limit.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_capture(TavrinCatchFilter f,
                                                             uint8_t capture);
/**
 * f limited to press edges and positive motion (TAVRIN_DIRECTION_POSITIVE).
 * Pure; any thread.
 * \param f the filter.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_press(TavrinCatchFilter f);
/**
 * f limited to the USB IN flow; the same as tavrin_catch_filter_on_press().
 * Pure; any thread.
 * \param f the filter.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_inbound(TavrinCatchFilter f);
/**
 * f limited to release edges and negative motion
 * (TAVRIN_DIRECTION_NEGATIVE).
 * Pure; any thread.
 * \param f the filter.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_release(TavrinCatchFilter f);
/**
 * f limited to the USB OUT flow; the same as
 * tavrin_catch_filter_on_release().
 * Pure; any thread.
 * \param f the filter.
 * \return the new record.
 */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_outbound(TavrinCatchFilter f);
/**
 * Whether two filters occupy one catch-table entry (equal class, id and
 * direction; capture ignored).
 * Pure; any thread.
 * \param a a filter.
 * \param b another filter.
 * \return true when they share an entry.
 */
TAVRIN_API bool tavrin_catch_filter_same_address(TavrinCatchFilter a, TavrinCatchFilter b);
/**
 * Whether a catch class arrives decoded (button, key, media, axis).
 * Pure; any thread.
 * \param catch_class a class byte.
 * \return true for classes 0 to 3.
 */
TAVRIN_API bool tavrin_catch_class_is_input(uint8_t catch_class);
/**
 * Whether a catch class arrives as packets.
 * Pure; any thread.
 * \param catch_class a class byte.
 * \return true for classes 4 to 11.
 */
TAVRIN_API bool tavrin_catch_class_is_traffic(uint8_t catch_class);

/** One entry of the box's catch table as it reports it. */
typedef struct TavrinCatchEntry {
  TavrinCatchFilter filter; /**< the entry's filter */
  uint16_t value;           /**< the box's per-entry value, passed through */
} TavrinCatchEntry;

/** The box's own view of its catch table (284 bytes). Entries past count
 * hold the filter bytes FF 00 FF FF 00 00 and value 0. The meaning of the
 * fields other than the entries is the box's, passed through. */
typedef struct TavrinCatchState {
  uint8_t flag;         /**< the box's flag */
  uint32_t counter1;    /**< a counter of the box */
  uint32_t counter2;    /**< another counter of the box */
  int32_t signed_value; /**< a value of the box; INT32_MIN when none */
  int16_t value16;      /**< a value of the box */
  uint32_t duration_ms; /**< a duration of the box; 0xFFFFFFFF when none */
  uint16_t count;       /**< entries filled, at most 32 */
  TavrinCatchEntry entries[32]; /**< the box's catch-table entries */
} TavrinCatchState;

/**
 * The box's view of its catch table. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_query_catch(const TavrinDevice *device,
                                                  TavrinCatchState *out);

/* ---- Event streams ------------------------------------------------------ */

/* Each subscription has its own queue of 256 events. When the reader falls
 * behind, the oldest queued event is dropped to make room and counted
 * (tavrin_event_stream_dropped); the library never waits for a slow
 * reader. */

/** Relative motion the box caught. */
typedef struct TavrinMotionEvent {
  int16_t x;     /**< horizontal cursor motion */
  int16_t y;     /**< vertical cursor motion */
  int16_t wheel; /**< wheel steps */
  int16_t pan;   /**< pan steps */
} TavrinMotionEvent;

/** A usage report: the usages of one class held after a change. */
typedef struct TavrinUsageEvent {
  uint8_t usage_class;    /**< TAVRIN_CLASS_* */
  uint8_t edge;           /**< the direction of the change that caused it */
  uint16_t count;         /**< usages filled, at most 256 */
  TavrinUsage usages[256]; /**< in report order; entries past count are 0 */
} TavrinUsageEvent;

/** One USB packet or bus event (190 bytes); read it with the
 * tavrin_traffic_event_* accessors. */
typedef struct TavrinTrafficEvent {
  uint8_t catch_class; /**< TAVRIN_CATCH_* (4 to 11) */
  uint8_t reserved;    /**< 0 */
  uint16_t id;         /**< the traffic id; its meaning per class is the box's */
  uint8_t direction;   /**< TAVRIN_DIRECTION_IN or _OUT */
  uint8_t flags;       /**< per-class flags; read them with the accessors */
  uint16_t wire_len;     /**< the packet's length on the bus */
  uint16_t captured_len; /**< bytes in data, at most 180 */
  uint8_t data[180];     /**< the captured bytes; control and clip transfers
                              start with their 8 setup bytes */
} TavrinTrafficEvent;

/** Kinds of caught events (TavrinCatchEvent.kind). */
enum {
  TAVRIN_EVENT_MOTION = 0, /**< u.motion holds the event */
  TAVRIN_EVENT_USAGE = 1,  /**< u.usage holds the event */
  TAVRIN_EVENT_TRAFFIC = 2 /**< u.traffic holds the event */
};

/** One caught event (1040 bytes). stamp is box time in microseconds on
 * clock `domain` (0 or 1); map it to host time with a TavrinTimeline. */
typedef struct TavrinCatchEvent {
  uint8_t kind;   /**< TAVRIN_EVENT_*: which member of u holds the event */
  uint32_t stamp; /**< box time in microseconds (wraps at 32 bits) */
  uint8_t domain; /**< the box clock stamp belongs to, 0 or 1 */
  /** The event, by kind. */
  union {
    TavrinMotionEvent motion;   /**< kind TAVRIN_EVENT_MOTION */
    TavrinUsageEvent usage;     /**< kind TAVRIN_EVENT_USAGE */
    TavrinTrafficEvent traffic; /**< kind TAVRIN_EVENT_TRAFFIC */
  } u;
} TavrinCatchEvent;

/**
 * A catch subscription's stream. Clones share its queue of 256 events (each
 * event goes to one of them); when the readers fall behind, the oldest
 * queued event is dropped and counted. Freeing the last clone ends the
 * subscription, on the freeing thread (it may write to the box). A stream
 * keeps its session alive. Any thread may use a stream, several at once.
 */
typedef struct TavrinEventStream TavrinEventStream;

/**
 * Subscribes to what the filters name: the box reports every matching
 * event to this stream from now on. Filters of all subscriptions of the
 * session are merged into the box's catch table of 32 entries; the
 * subscription is remembered and sent again after a reconnect or a box
 * restart.
 * Any thread.
 * \param device the session.
 * \param filters the filters, count of them.
 * \param count how many filters; at least 1.
 * \param out where the new stream goes; written only on success.
 * \retval TAVRIN_OK *out holds the stream; free it with
 *         tavrin_event_stream_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device, filters or out is NULL ("null
 *         pointer"), count is 0 ("empty filter list") or a filter names no
 *         known class or direction, or class 255 with an id other than
 *         0xFFFF ("catch filter names no known class or direction").
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING a filter's direction is WITH
 *         or AGAINST.
 * \retval TAVRIN_ERR_CAPTURE_ON_DECODED a filter of an input class has a
 *         capture.
 * \retval TAVRIN_ERR_CATCH_TABLE_FULL the merged table would need more than
 *         32 entries; nothing is sent.
 * \retval TAVRIN_ERR_IO a catch-table frame could not be written; the
 *         subscription is rolled back.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_catch_events(const TavrinDevice *device,
                                                   const TavrinCatchFilter *filters,
                                                   size_t count, TavrinEventStream **out);
/**
 * Waits without limit for the next event.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the event.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT stream or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_DISCONNECTED the subscription has ended (a box reset)
 *         and nothing is left queued.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_event_stream_recv(TavrinEventStream *stream,
                                                 TavrinCatchEvent *out);
/**
 * Takes the next event if one is queued; never waits. Leaves the last
 * error alone.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written only when true is returned.
 * \return true when an event was written; false when nothing is queued,
 * when the subscription has ended and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_event_stream_try_recv(TavrinEventStream *stream, TavrinCatchEvent *out);
/**
 * Waits up to timeout_ms for the next event. A timeout too large for the
 * clock waits without limit. Leaves the last error alone.
 * Any thread.
 * \param stream the stream.
 * \param timeout_ms the longest wait, in milliseconds.
 * \param out the record to fill; written only when true is returned.
 * \return true when an event was written in time; false on timeout, at once
 * when the subscription has ended and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_event_stream_recv_timeout(TavrinEventStream *stream, uint64_t timeout_ms,
                                                 TavrinCatchEvent *out);
/**
 * Whether the subscription is still live (it ends with a box reset).
 * Events queued before the end can still be received.
 * Any thread.
 * \param stream the stream.
 * \return true while the subscription lives; false once it has ended, or
 * for NULL.
 */
TAVRIN_API bool tavrin_event_stream_is_connected(const TavrinEventStream *stream);
/**
 * Events dropped because the subscription's queue held 256 already.
 * Any thread.
 * \param stream the stream.
 * \return the count since the subscription began (shared by its clones); 0
 * for NULL.
 */
TAVRIN_API uint64_t tavrin_event_stream_dropped(const TavrinEventStream *stream);
/**
 * Another reader of the same subscription (competing for events). Leaves
 * the last error alone.
 * Any thread.
 * \param stream the stream, or NULL.
 * \return the new handle; NULL for NULL (or when memory runs out).
 */
TAVRIN_API TavrinEventStream *tavrin_event_stream_clone(const TavrinEventStream *stream);
/**
 * Releases one stream handle; releasing the last clone ends the
 * subscription on the calling thread (it may write to the box) and may end
 * the session when the stream held its last share.
 * Any thread, once no other thread uses this same handle.
 * \param stream the handle, or NULL (ignored).
 */
TAVRIN_API void tavrin_event_stream_free(TavrinEventStream *stream);
/**
 * A descriptor to wait on beside your own: readable while an event is
 * queued (so tavrin_event_stream_try_recv() would return one), and also
 * once the subscription has ended with nothing left (try_recv then returns
 * false for good: stop watching). Level-triggered; shared by the stream's
 * clones. It belongs to the library: never read, write or close it; it
 * stays valid while any clone of the stream lives. See \ref eventloop.
 * Any thread.
 * \param stream the stream.
 * \return the descriptor; -1 for NULL or when the system has no descriptor
 * to spare.
 */
TAVRIN_API int tavrin_event_stream_fd(const TavrinEventStream *stream);

/* Traffic-event accessors: pure, false / 0 / NULL for NULL. Any thread. */
/**
 * The payload bytes of a traffic event: after the setup packet for control
 * and clip transfers.
 * Pure; any thread.
 * \param event the event, or NULL.
 * \param out_len where their number goes, or NULL; 0 for NULL.
 * \return a pointer into event->data; NULL for NULL.
 */
TAVRIN_API const uint8_t *tavrin_traffic_event_data(const TavrinTrafficEvent *event,
                                                    size_t *out_len);
/**
 * The 8 setup bytes of a control or clip transfer.
 * Pure; any thread.
 * \param event the event, or NULL.
 * \return a pointer into event->data; NULL for another class, fewer than 8
 * captured bytes, or NULL.
 */
TAVRIN_API const uint8_t *tavrin_traffic_event_setup(const TavrinTrafficEvent *event);
/**
 * Whether fewer bytes were captured than the packet had.
 * Pure; any thread.
 * \param event the event, or NULL.
 * \return true when captured_len is below wire_len; false for NULL.
 */
TAVRIN_API bool tavrin_traffic_event_truncated(const TavrinTrafficEvent *event);
/**
 * Whether a rewrite rule of the box acted on the packet (classes 4 to 9).
 * Pure; any thread.
 * \param event the event, or NULL.
 * \return true when a rule acted; false for other classes or NULL.
 */
TAVRIN_API bool tavrin_traffic_event_rule_acted(const TavrinTrafficEvent *event);
/**
 * Whether a vendor bulk packet ends its transfer.
 * Pure; any thread.
 * \param event the event, or NULL.
 * \return true at the end of a transfer; false for other classes or NULL.
 */
TAVRIN_API bool tavrin_traffic_event_bulk_end_of_transfer(const TavrinTrafficEvent *event);
/**
 * Whether a vendor bulk packet is a zero-length packet.
 * Pure; any thread.
 * \param event the event, or NULL.
 * \return true for a zero-length packet; false for other classes or NULL.
 */
TAVRIN_API bool tavrin_traffic_event_bulk_zlp(const TavrinTrafficEvent *event);
/**
 * The status of a control transfer (the low two bits of its flags).
 * Pure; any thread.
 * \param event the event, or NULL.
 * \param out where the status goes, or NULL.
 * \return true for a control transfer; false (out untouched) for other
 * classes or NULL.
 */
TAVRIN_API bool tavrin_traffic_event_control_status(const TavrinTrafficEvent *event,
                                                    uint8_t *out);
/**
 * The status of a transfer a clip ran (its flags byte).
 * Pure; any thread.
 * \param event the event, or NULL.
 * \param out where the status goes, or NULL.
 * \return true for a clip transfer; false (out untouched) for other classes
 * or NULL.
 */
TAVRIN_API bool tavrin_traffic_event_transfer_status(const TavrinTrafficEvent *event,
                                                     uint8_t *out);
/**
 * A bus event: out[0] its kind (0 to 9), out[1..3] its argument bytes (0
 * where the kind has none).
 * Pure; any thread.
 * \param event the event, or NULL.
 * \param out an array of 4 bytes, or NULL.
 * \return true for a bus event of a known kind; false (out untouched)
 * otherwise or for NULL.
 */
TAVRIN_API bool tavrin_traffic_event_bus_event(const TavrinTrafficEvent *event, uint8_t *out);
/**
 * Whether a usage report holds a usage.
 * Pure; any thread.
 * \param event the report, or NULL.
 * \param usage the usage.
 * \return true when one of the first count usages equals it; false for
 * NULL.
 */
TAVRIN_API bool tavrin_usage_event_is_held(const TavrinUsageEvent *event, TavrinUsage usage);

/* ---- Input streams ------------------------------------------------------ */

/** Kinds of input events (TavrinInputEvent.kind). */
enum {
  TAVRIN_INPUT_PRESS = 0,   /**< a usage went down */
  TAVRIN_INPUT_RELEASE = 1, /**< a usage went up */
  TAVRIN_INPUT_MOTION = 2   /**< one motion step */
};

/** One press or release of a usage, or one motion step (24 bytes). */
typedef struct TavrinInputEvent {
  uint8_t kind;      /**< TAVRIN_INPUT_* */
  uint32_t stamp;    /**< box time in microseconds of the caught event (wraps at 32 bits) */
  uint8_t domain;    /**< the box clock stamp belongs to, 0 or 1 */
  TavrinUsage usage; /**< press and release; 0 for motion */
  int16_t x;         /**< horizontal cursor motion; 0 unless motion */
  int16_t y;         /**< vertical cursor motion; 0 unless motion */
  int16_t wheel;     /**< wheel steps; 0 unless motion */
  int16_t pan;       /**< pan steps; 0 unless motion */
} TavrinInputEvent;

/**
 * Decoded input edges: the box reports usage snapshots, the stream turns
 * them into presses and releases. Its subscription queues up to 256 caught
 * events; when the reader falls behind, the oldest is dropped and counted.
 * One reader only: do not use one stream from two threads at once. Freeing
 * it ends its subscription. A stream keeps its session alive.
 */
typedef struct TavrinInputStream TavrinInputStream;

/**
 * Subscribes to decoded input edges of the usages and axes the filters
 * name. Filters must name input classes (button, key, media, axis) with
 * direction 0: a stream must see both edges to tell presses from
 * releases. Remembered and sent again after a reconnect or a box restart,
 * like tavrin_device_catch_events().
 * Any thread.
 * \param device the session.
 * \param filters the filters, count of them.
 * \param count how many filters; at least 1.
 * \param out where the new stream goes; written only on success.
 * \retval TAVRIN_OK *out holds the stream; free it with
 *         tavrin_input_stream_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device, filters or out is NULL ("null
 *         pointer"), count is 0 ("empty filter list") or a filter names no
 *         known class or direction ("catch filter names no known class or
 *         direction").
 * \retval TAVRIN_ERR_EVERYTHING_AS_INPUT a filter is the everything filter.
 * \retval TAVRIN_ERR_TRAFFIC_NOT_INPUT a filter names a traffic class.
 * \retval TAVRIN_ERR_INPUT_EDGES a filter's direction is not 0.
 * \retval TAVRIN_ERR_CAPTURE_ON_DECODED a filter has a capture.
 * \retval TAVRIN_ERR_CATCH_TABLE_FULL the merged table would need more than
 *         32 entries; nothing is sent.
 * \retval TAVRIN_ERR_IO a catch-table frame could not be written; the
 *         subscription is rolled back.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_input_events(const TavrinDevice *device,
                                                   const TavrinCatchFilter *filters,
                                                   size_t count, TavrinInputStream **out);
/**
 * Waits without limit for the next edge or motion step.
 * The stream's one reader thread.
 * \param stream the stream.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the event.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT stream or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_DISCONNECTED the subscription has ended (a box reset)
 *         and nothing is left.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_input_stream_recv(TavrinInputStream *stream,
                                                 TavrinInputEvent *out);
/**
 * Takes the next edge or motion step if one is ready; never waits. Leaves
 * the last error alone.
 * The stream's one reader thread.
 * \param stream the stream.
 * \param out the record to fill; written only when true is returned.
 * \return true when an event was written; false when none is ready, when
 * the subscription has ended and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_input_stream_try_recv(TavrinInputStream *stream, TavrinInputEvent *out);
/**
 * Waits up to timeout_ms for the next edge or motion step. Leaves the last
 * error alone.
 * The stream's one reader thread.
 * \param stream the stream.
 * \param timeout_ms the longest wait, in milliseconds.
 * \param out the record to fill; written only when true is returned.
 * \return true when an event was written in time; false on timeout, at once
 * when the subscription has ended and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_input_stream_recv_timeout(TavrinInputStream *stream, uint64_t timeout_ms,
                                                 TavrinInputEvent *out);
/**
 * Whether the stream can still give events: decoded events are pending or
 * the subscription is still live (it ends with a box reset).
 * The stream's one reader thread.
 * \param stream the stream.
 * \return true while decoded events are pending or the subscription
 * lives; false once it has ended and nothing is pending, or for NULL.
 */
TAVRIN_API bool tavrin_input_stream_is_connected(const TavrinInputStream *stream);
/**
 * Caught events dropped because the subscription's queue held 256 already.
 * A drop can lose an edge: tavrin_input_stream_held() then says what the
 * stream believes is held.
 * The stream's one reader thread.
 * \param stream the stream.
 * \return the count since the subscription began; 0 for NULL.
 */
TAVRIN_API uint64_t tavrin_input_stream_dropped(const TavrinInputStream *stream);
/**
 * The usages of a class the stream holds down now, as decoded so far.
 * Copies min(capacity, count) of them.
 * The stream's one reader thread.
 * \param stream the stream.
 * \param usage_class TAVRIN_CLASS_*.
 * \param out array to fill, or NULL to count only.
 * \param capacity records out holds.
 * \return the number of usages held (which may exceed capacity); 0 for a
 * NULL stream or a class above 2.
 */
TAVRIN_API size_t tavrin_input_stream_held(const TavrinInputStream *stream, uint8_t usage_class,
                                           TavrinUsage *out, size_t capacity);
/**
 * Releases the stream and ends its subscription on the calling thread (it
 * may write to the box); may end the session when the stream held its last
 * share.
 * Any thread, once the reader no longer uses it.
 * \param stream the stream, or NULL (ignored).
 */
TAVRIN_API void tavrin_input_stream_free(TavrinInputStream *stream);
/**
 * As tavrin_event_stream_fd(), for this stream: readable while an input
 * event is pending or a caught event waits to be decoded (a caught event
 * may decode to no edge, so a try_recv after a wake-up can return false;
 * the descriptor is then quiet again), and once the stream has ended. See
 * \ref eventloop.
 * The stream's one reader thread.
 * \param stream the stream.
 * \return the descriptor, owned by the stream; -1 for NULL or when the
 * system has no descriptor to spare.
 */
TAVRIN_API int tavrin_input_stream_fd(TavrinInputStream *stream);

/** @} */

/* ---- Timeline ----------------------------------------------------------- */

/** \addtogroup tavrin_timeline
 * @{ */

/**
 * Maps box timestamps onto the host monotonic clock. Host times are
 * nanoseconds since the timeline was made. It learns the offset between
 * box and host clocks from the events it observes, separately for each of
 * the box's two clock domains. No lock: one thread at a time. Belongs to
 * no session.
 */
typedef struct TavrinTimeline TavrinTimeline;

/** Where an event sits on the host clock (24 bytes). */
typedef struct TavrinTimePoint {
  uint64_t host_ns; /**< the event's host time, ns since the timeline was made */
  uint64_t box_us;  /**< the stamp widened past its 32-bit wrap */
  uint64_t lag_ns;  /**< how much later than the best case it arrived */
} TavrinTimePoint;

/**
 * A new timeline; its host clock starts now.
 * Any thread.
 * \return the timeline, freed with tavrin_timeline_free(); NULL when memory
 * runs out.
 */
TAVRIN_API TavrinTimeline *tavrin_timeline_new(void);
/**
 * Releases a timeline.
 * The thread that uses it.
 * \param timeline the timeline, or NULL (ignored).
 */
TAVRIN_API void tavrin_timeline_free(TavrinTimeline *timeline);
/**
 * Maps a caught event's stamp to host time and learns from it.
 * The thread that uses the timeline.
 * \param timeline the timeline.
 * \param event the event (its stamp and domain are read).
 * \param now_ns when the event arrived, ns since the timeline was made.
 * \param out the point to fill; written only when true is returned.
 * \return true when *out was written. False for NULL arguments (last error
 * untouched); false with the last error set for a domain above 1 ("event
 * names no known clock domain") or a now_ns past the clock ("now_ns is too
 * large to be a monotonic reading").
 */
TAVRIN_API bool tavrin_timeline_observe(TavrinTimeline *timeline, const TavrinCatchEvent *event,
                                        uint64_t now_ns, TavrinTimePoint *out);
/**
 * As tavrin_timeline_observe(), for an input event.
 * The thread that uses the timeline.
 * \param timeline the timeline.
 * \param event the event (its stamp and domain are read).
 * \param now_ns when the event arrived, ns since the timeline was made.
 * \param out the point to fill; written only when true is returned.
 * \return true when *out was written; false as for tavrin_timeline_observe().
 */
TAVRIN_API bool tavrin_timeline_observe_input(TavrinTimeline *timeline,
                                              const TavrinInputEvent *event, uint64_t now_ns,
                                              TavrinTimePoint *out);
/**
 * Forgets what the timeline learnt of one clock domain (after the box
 * restarted, say).
 * The thread that uses the timeline.
 * \param timeline the timeline, or NULL (nothing happens).
 * \param domain 0 or 1; others are ignored.
 */
TAVRIN_API void tavrin_timeline_reset(TavrinTimeline *timeline, uint8_t domain);
/**
 * How many events of a domain the timeline has learnt from.
 * The thread that uses the timeline.
 * \param timeline the timeline.
 * \param domain 0 or 1.
 * \return the count; 0 for NULL or a domain above 1.
 */
TAVRIN_API uint64_t tavrin_timeline_samples(const TavrinTimeline *timeline, uint8_t domain);

/** @} */

/* ---- Clips ----
 *
 * A clip is a macro the box stores and plays by itself: an ordered list of
 * frames (what the box does in one step of playback) and gaps (pauses, in
 * a unit that is the box's). Build frames and builders on the host, then
 * append a builder to the box's clip through a TavrinClip handle.
 *
 * Frames and builders take anything while they are filled; the limits are
 * checked when a builder is appended: at most 8 edges and 8 raw reports
 * per frame, raw reports IN or OUT, OUT transfers carrying exactly wLength
 * data bytes (IN ones none), and at most 512 encoded bytes per frame. */

/** \addtogroup tavrin_clips
 * @{ */

/** Clip commands (as trigger actions: 0 to 5). */
enum {
  TAVRIN_CLIP_START = 0,   /**< start playing from the beginning */
  TAVRIN_CLIP_STOP = 1,    /**< stop playing */
  TAVRIN_CLIP_PAUSE = 2,   /**< pause where it is */
  TAVRIN_CLIP_RESUME = 3,  /**< resume a paused clip */
  TAVRIN_CLIP_RESTART = 4, /**< start again from the beginning */
  TAVRIN_CLIP_TOGGLE = 5   /**< start when stopped, stop when playing */
};

/**
 * One step of playback, filled on the host; not tied to any device. Frames
 * and builders take anything while they are filled; the limits (at most 8
 * edges and 8 raw reports per frame, raw reports IN or OUT, OUT transfers
 * carrying exactly wLength data bytes and IN ones none, at most 512 encoded
 * bytes) are checked when a builder is appended (tavrin_clip_append()). No
 * lock: one thread at a time.
 */
typedef struct TavrinClipFrame TavrinClipFrame;
/**
 * The ordered frames and gaps one append sends; not tied to any device. No
 * lock: one thread at a time.
 */
typedef struct TavrinClipBuilder TavrinClipBuilder;

/**
 * A new empty frame.
 * Any thread.
 * \return the frame, freed with tavrin_clip_frame_free(); NULL only when
 * memory runs out.
 */
TAVRIN_API TavrinClipFrame *tavrin_clip_frame_new(void);
/**
 * Releases a frame.
 * The thread that uses it.
 * \param frame the frame, or NULL (ignored).
 */
TAVRIN_API void tavrin_clip_frame_free(TavrinClipFrame *frame);
/**
 * The frame's encoded length in bytes. Leaves the last error alone.
 * The thread that uses it.
 * \param frame the frame.
 * \return the length; 0 for NULL.
 */
TAVRIN_API size_t tavrin_clip_frame_byte_len(const TavrinClipFrame *frame);
/**
 * Empties the frame.
 * The thread that uses it.
 * \param frame the frame.
 * \retval TAVRIN_OK done.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_clear(TavrinClipFrame *frame);
/**
 * Adds an edge of a usage to the frame.
 * The thread that uses it.
 * \param frame the frame.
 * \param usage the usage; refused when invalid.
 * \param action TAVRIN_ACTION_* (0 soft release, 1 press, 2 force release).
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT action is above 2 ("invalid clip edge
 *         action", checked first), usage is invalid ("invalid clip usage")
 *         or frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_edge(TavrinClipFrame *frame, TavrinUsage usage,
                                               uint8_t action);
/**
 * Adds a press of a usage to the frame.
 * The thread that uses it.
 * \param frame the frame.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT usage is invalid ("invalid clip
 *         usage", checked first) or frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_press(TavrinClipFrame *frame, TavrinUsage usage);
/**
 * Adds a soft release of a usage to the frame.
 * The thread that uses it.
 * \param frame the frame.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT usage is invalid ("invalid clip
 *         usage", checked first) or frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_release(TavrinClipFrame *frame, TavrinUsage usage);
/**
 * Adds a force release of a usage to the frame.
 * The thread that uses it.
 * \param frame the frame.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT usage is invalid ("invalid clip
 *         usage", checked first) or frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_force_release(TavrinClipFrame *frame,
                                                        TavrinUsage usage);
/**
 * Replaces the frame's cursor motion.
 * The thread that uses it.
 * \param frame the frame.
 * \param dx horizontal motion.
 * \param dy vertical motion.
 * \retval TAVRIN_OK set.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_move(TavrinClipFrame *frame, int16_t dx, int16_t dy);
/**
 * Replaces the frame's wheel value.
 * The thread that uses it.
 * \param frame the frame.
 * \param value wheel steps.
 * \retval TAVRIN_OK set.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_wheel(TavrinClipFrame *frame, int16_t value);
/**
 * Replaces the frame's pan value.
 * The thread that uses it.
 * \param frame the frame.
 * \param value pan steps.
 * \retval TAVRIN_OK set.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_pan(TavrinClipFrame *frame, int16_t value);
/**
 * Adds a raw report (the data is copied). The direction must be IN or OUT
 * by the time the frame is appended.
 * The thread that uses it.
 * \param frame the frame.
 * \param endpoint the endpoint number (low 4 bits).
 * \param direction TAVRIN_DIRECTION_IN or _OUT (0 to 4 accepted here).
 * \param data the report; may be NULL when len is 0.
 * \param len report length in bytes.
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT direction is above 4 ("invalid
 *         direction"), data is NULL with len above 0 ("null bytes with
 *         len > 0") or frame is NULL ("null clip frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_raw(TavrinClipFrame *frame, uint8_t endpoint,
                                              uint8_t direction, const uint8_t *data, size_t len);
/**
 * Adds a control transfer (the OUT data is copied). An OUT request must
 * carry exactly wLength data bytes and an IN request none by the time the
 * frame is appended.
 * The thread that uses it.
 * \param frame the frame.
 * \param target passed to the box unchanged (its meaning is the box's).
 * \param setup the setup packet.
 * \param out_data the OUT data; may be NULL when out_len is 0.
 * \param out_len OUT data length in bytes.
 * \retval TAVRIN_OK added.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out_data is NULL with out_len above 0
 *         ("null out_data with out_len > 0") or frame is NULL ("null clip
 *         frame").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_frame_transfer(TavrinClipFrame *frame, uint8_t target,
                                                   TavrinSetupPacket setup,
                                                   const uint8_t *out_data, size_t out_len);

/**
 * A new empty builder.
 * Any thread.
 * \return the builder, freed with tavrin_clip_builder_free(); NULL only
 * when memory runs out.
 */
TAVRIN_API TavrinClipBuilder *tavrin_clip_builder_new(void);
/**
 * Releases a builder.
 * The thread that uses it.
 * \param builder the builder, or NULL (ignored).
 */
TAVRIN_API void tavrin_clip_builder_free(TavrinClipBuilder *builder);
/**
 * The sum of the entries' encoded lengths. Leaves the last error alone.
 * The thread that uses it.
 * \param builder the builder.
 * \return the length in bytes; 0 for NULL.
 */
TAVRIN_API size_t tavrin_clip_builder_byte_len(const TavrinClipBuilder *builder);
/**
 * Empties the builder.
 * The thread that uses it.
 * \param builder the builder.
 * \retval TAVRIN_OK done.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_clear(TavrinClipBuilder *builder);
/**
 * Appends a copy of the frame; the caller keeps its frame.
 * The thread that uses the builder and the frame.
 * \param builder the builder.
 * \param frame the frame.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder or frame is NULL ("null
 *         pointer").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_frame(TavrinClipBuilder *builder,
                                                  const TavrinClipFrame *frame);
/**
 * Appends a gap; a gap of 0 appends nothing.
 * The thread that uses it.
 * \param builder the builder.
 * \param value the pause, in the box's unit.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_gap(TavrinClipBuilder *builder, uint16_t value);
/* Each of the following appends a new frame holding only what it names. */
/**
 * Appends a new frame holding only this cursor motion.
 * The thread that uses it.
 * \param builder the builder.
 * \param dx horizontal motion.
 * \param dy vertical motion.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_move(TavrinClipBuilder *builder, int16_t dx,
                                                 int16_t dy);
/**
 * Appends a new frame holding only this wheel value.
 * The thread that uses it.
 * \param builder the builder.
 * \param value wheel steps.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_wheel(TavrinClipBuilder *builder, int16_t value);
/**
 * Appends a new frame holding only this pan value.
 * The thread that uses it.
 * \param builder the builder.
 * \param value pan steps.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_pan(TavrinClipBuilder *builder, int16_t value);
/**
 * Appends a new frame holding only this edge.
 * The thread that uses it.
 * \param builder the builder.
 * \param usage the usage; refused when invalid.
 * \param action TAVRIN_ACTION_*.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT action is above 2 ("invalid clip edge
 *         action", checked first), builder is NULL ("null clip builder") or
 *         usage is invalid ("invalid clip usage").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_edge(TavrinClipBuilder *builder, TavrinUsage usage,
                                                 uint8_t action);
/**
 * Appends a new frame holding only a press of the usage.
 * The thread that uses it.
 * \param builder the builder.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder",
 *         checked first) or usage is invalid ("invalid clip usage").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_press(TavrinClipBuilder *builder, TavrinUsage usage);
/**
 * Appends a new frame holding only a soft release of the usage.
 * The thread that uses it.
 * \param builder the builder.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder",
 *         checked first) or usage is invalid ("invalid clip usage").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_release(TavrinClipBuilder *builder,
                                                    TavrinUsage usage);
/**
 * Appends a new frame holding only a force release of the usage.
 * The thread that uses it.
 * \param builder the builder.
 * \param usage the usage; refused when invalid.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT builder is NULL ("null clip builder",
 *         checked first) or usage is invalid ("invalid clip usage").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_force_release(TavrinClipBuilder *builder,
                                                          TavrinUsage usage);
/**
 * Appends a new frame holding only this raw report (the data is copied),
 * as tavrin_clip_frame_raw().
 * The thread that uses it.
 * \param builder the builder.
 * \param endpoint the endpoint number (low 4 bits).
 * \param direction TAVRIN_DIRECTION_IN or _OUT (0 to 4 accepted here).
 * \param data the report; may be NULL when len is 0.
 * \param len report length in bytes.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT direction is above 4 ("invalid
 *         direction"), data is NULL with len above 0 ("null bytes with
 *         len > 0") or builder is NULL ("null clip builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_raw(TavrinClipBuilder *builder, uint8_t endpoint,
                                                uint8_t direction, const uint8_t *data,
                                                size_t len);
/**
 * Appends a new frame holding only this control transfer (the OUT data is
 * copied), as tavrin_clip_frame_transfer().
 * The thread that uses it.
 * \param builder the builder.
 * \param target passed to the box unchanged (its meaning is the box's).
 * \param setup the setup packet.
 * \param out_data the OUT data; may be NULL when out_len is 0.
 * \param out_len OUT data length in bytes.
 * \retval TAVRIN_OK appended.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT out_data is NULL with out_len above 0
 *         ("null out_data with out_len > 0") or builder is NULL ("null clip
 *         builder").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_builder_transfer(TavrinClipBuilder *builder, uint8_t target,
                                                     TavrinSetupPacket setup,
                                                     const uint8_t *out_data, size_t out_len);

/**
 * A handle on the one clip the box holds per session. Every handle of a
 * session addresses that same clip; each numbers its own append frames.
 * A handle keeps its session alive. Any thread may use a handle, several
 * at once.
 */
typedef struct TavrinClip TavrinClip;

/** A 64-bit value placed at a 4-byte-aligned offset. */
typedef uint64_t TavrinUint64Align4 TAVRIN_ALIGNED(4);

/** The clip's status as the box reports it (1060 bytes, 4-byte aligned). */
typedef struct TavrinClipStatus {
  uint8_t state;       /**< 0 to 3; 0 with counters[1] == 0: no content */
  uint8_t reserved[3]; /**< 0 */
  uint32_t counters[4]; /**< the box's counters, passed through */
  TavrinUint64Align4 value64; /**< the box's value, passed through; at offset 20 */
  uint32_t value32;      /**< the box's value, passed through */
  uint16_t held_count;   /**< min(usages held, 256) */
  TavrinUsage held[256]; /**< usages the clip holds down; zero past held_count */
  uint8_t reserved2[2];  /**< 0 */
} TavrinClipStatus;

/** A usage trigger (8 bytes, passed by value): runs `action` (a clip
 * command 0 to 5) on an edge (0 both, 1 press, 2 release) of a physical
 * usage; with consume the triggering input is not passed on. */
typedef struct TavrinClipTrigger {
  TavrinUsage usage; /**< the physical usage watched */
  uint8_t edge;      /**< 0 both, 1 press, 2 release */
  uint8_t action;    /**< the clip command run, TAVRIN_CLIP_START ... _TOGGLE */
  bool consume;      /**< any non-zero byte: the triggering input is not passed on */
  uint8_t reserved;  /**< written 0, ignored on input */
} TavrinClipTrigger;

/** A packet trigger (46 bytes, passed by pointer): runs `action` on a USB
 * packet of a traffic class (HID IN 4, HID OUT 5, vendor interrupt 6,
 * vendor bulk 7, control 8, emit 9) and id (0xFFFF: every id) whose bytes,
 * ANDed with mask, equal match. With once_per_run it fires once per run
 * of matching packets: the first `selector` bytes select the stream, the
 * rest are the condition whose end ends a run. */
typedef struct TavrinClipPacketTrigger {
  uint8_t catch_class; /**< TAVRIN_CATCH_HID_IN ... TAVRIN_CATCH_EMIT */
  uint8_t reserved;    /**< written 0, ignored on input */
  uint16_t id;         /**< the traffic id; 0xFFFF: every id */
  uint8_t direction;   /**< TAVRIN_DIRECTION_BOTH, _IN or _OUT */
  uint8_t action;      /**< the clip command run, TAVRIN_CLIP_START ... _TOGGLE */
  bool consume;        /**< non-zero: the packet is not passed on (not on control) */
  bool once_per_run;   /**< non-zero: fire once per run of matching packets */
  uint8_t selector;    /**< with once_per_run: match bytes that select the
                            stream; otherwise 0 */
  uint8_t reserved2;   /**< written 0, ignored on input */
  uint16_t match_len;  /**< at most 16, equal to mask_len */
  uint16_t mask_len;   /**< bytes of mask */
  uint8_t match[16];   /**< the packet bytes, ANDed with mask, must equal these */
  uint8_t mask[16];    /**< the bits of the packet compared */
} TavrinClipPacketTrigger;

/** A packet trigger as the box reports it, with the value it adds. */
typedef struct TavrinClipPacketTriggerEntry {
  TavrinClipPacketTrigger trigger; /**< the trigger */
  int16_t box_value;               /**< the box's value, passed through */
} TavrinClipPacketTriggerEntry;

/** The clip's configuration as the box reports it (458 bytes). */
typedef struct TavrinClipSettings {
  uint8_t autolock; /**< bit g set: blanket group g (0 to 4) is locked while
                         the clip plays */
  uint8_t loop;     /**< the loop setting, 0 or 1 */
  uint8_t retain;   /**< the retain setting, 0 or 1 */
  uint8_t flag2;    /**< the box's flag, 0 or 1, passed through */
  uint8_t ride;     /**< the ride setting, 0 or 1 */
  uint8_t reserved; /**< 0 */
  TavrinClipTrigger triggers[8]; /**< the bound usage triggers */
  uint8_t trigger_count;         /**< triggers filled, at most 8 */
  uint8_t reserved2;             /**< 0 */
  TavrinClipPacketTriggerEntry packet_triggers[8]; /**< the bound packet triggers */
  uint8_t packet_trigger_count;  /**< packet_triggers filled, at most 8 */
  uint8_t reserved3;             /**< 0 */
} TavrinClipSettings;

/**
 * A new handle on the session's clip.
 * Any thread.
 * \param device the session.
 * \param out where the new handle goes; written only on success.
 * \retval TAVRIN_OK *out holds the handle; free it with tavrin_clip_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_clip(const TavrinDevice *device, TavrinClip **out);
/**
 * Releases the handle; the clip on the box is untouched.
 * Any thread, once no other thread uses this same handle.
 * \param clip the handle, or NULL (ignored).
 */
TAVRIN_API void tavrin_clip_free(TavrinClip *clip);
/**
 * Checks every frame of the builder, then sends its entries to the box's
 * clip in frames of at most 512 bytes. Nothing is sent when a frame fails a
 * check, or when the builder is empty. Returns once the frames are written;
 * the box does not acknowledge them. A write that fails part-way leaves the
 * frames before it on the box.
 * Any thread.
 * \param clip the clip handle.
 * \param builder the builder; not changed.
 * \retval TAVRIN_OK every frame was written.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip or builder is NULL ("null
 *         pointer").
 * \retval TAVRIN_ERR_CLIP_FRAME_LIMIT a frame has more than 8 edges or 8 raw
 *         reports.
 * \retval TAVRIN_ERR_RAW_DIRECTION a raw report's direction is BOTH.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING a raw report's direction is
 *         WITH or AGAINST.
 * \retval TAVRIN_ERR_CLIP_TRANSFER_LENGTH a transfer's data does not match
 *         its setup packet.
 * \retval TAVRIN_ERR_CLIP_FRAME_TOO_LARGE a frame encodes to more than 512
 *         bytes.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_append(TavrinClip *clip, const TavrinClipBuilder *builder);
/**
 * Starts playing the clip from the beginning. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_start(TavrinClip *clip);
/**
 * Stops playing the clip. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_stop(TavrinClip *clip);
/**
 * Pauses the clip where it is. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_pause(TavrinClip *clip);
/**
 * Resumes a paused clip. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_resume(TavrinClip *clip);
/**
 * Starts the clip again from the beginning. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_restart(TavrinClip *clip);
/**
 * Starts the clip when stopped, stops it when playing. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_toggle(TavrinClip *clip);
/**
 * Tells the box the clip's content is complete. Not remembered.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_finalize(TavrinClip *clip);
/**
 * Empties the clip's content; settings and triggers stay. On success also
 * clears the lost flag (tavrin_clip_lost()).
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_clear(TavrinClip *clip);
/**
 * Sets the clip's loop setting (on: play again from the start when it
 * ends). Remembered: sent again after a box restart; a failed call
 * leaves the remembered setting as it was.
 * Any thread.
 * \param clip the clip handle.
 * \param on non-zero to set it, 0 to clear it; any non-zero byte sets it
 *        (sent as 1), so a bool may be passed as well.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_set_loop(TavrinClip *clip, uint8_t on);
/**
 * Sets the clip's retain setting; its effect is the box's.
 * Remembered: sent again after a box restart; a failed call leaves the
 * remembered setting as it was.
 * Any thread.
 * \param clip the clip handle.
 * \param on non-zero to set it, 0 to clear it; any non-zero byte sets it
 *        (sent as 1), so a bool may be passed as well.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_set_retain(TavrinClip *clip, uint8_t on);
/**
 * Sets the clip's ride setting; its effect is the box's.
 * Remembered: sent again after a box restart; a failed call leaves the
 * remembered setting as it was.
 * Any thread.
 * \param clip the clip handle.
 * \param on non-zero to set it, 0 to clear it; any non-zero byte sets it
 *        (sent as 1), so a bool may be passed as well.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_set_ride(TavrinClip *clip, uint8_t on);
/**
 * The blanket groups locked while the clip plays. Remembered like the other
 * clip settings.
 * Any thread.
 * \param clip the clip handle.
 * \param groups TAVRIN_BLANKET_* values (0 to 4); NULL is the empty list.
 * \param count how many groups; 0 is the empty list.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle") or a
 *         group is above 4 ("invalid blanket group").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_set_autolock(TavrinClip *clip, const uint8_t *groups,
                                                 size_t count);
/**
 * Whether a box restart wiped content this session had appended: append it
 * again. Cleared by the next append or clear. Leaves the last error alone.
 * Any thread.
 * \param clip the clip handle.
 * \return true when content was lost; false for NULL.
 */
TAVRIN_API bool tavrin_clip_lost(const TavrinClip *clip);
/**
 * The clip's status. Asks once, waits up to 1 s.
 * Any thread.
 * \param clip the clip handle.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_query_status(const TavrinClip *clip, TavrinClipStatus *out);
/**
 * The clip's settings and triggers as the box reports them. Asks once,
 * waits up to 1 s.
 * Any thread.
 * \param clip the clip handle.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_query_config(const TavrinClip *clip,
                                                 TavrinClipSettings *out);
/**
 * Whether one of the first held_count usages of the status has the usage's
 * class and id. Leaves the last error alone.
 * Pure; any thread.
 * \param status a record from tavrin_clip_query_status(), or NULL.
 * \param usage the usage.
 * \return true when held; false for NULL.
 */
TAVRIN_API bool tavrin_clip_status_is_held(const TavrinClipStatus *status, TavrinUsage usage);

/**
 * Binds a usage trigger; binding one with the (usage, edge) of a bound one
 * replaces it. Remembered: sent again after a box restart.
 * Any thread.
 * \param clip the clip handle.
 * \param trigger the trigger.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT the trigger's usage is invalid, its
 *         edge above 2 or its action above 5 ("invalid clip trigger",
 *         checked first), or clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_bind(TavrinClip *clip, TavrinClipTrigger trigger);
/**
 * Unbinds the usage trigger of (usage, edge).
 * Any thread.
 * \param clip the clip handle.
 * \param usage the trigger's usage.
 * \param edge the trigger's edge: 0 both, 1 press, 2 release.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT usage is invalid or edge above 2
 *         ("invalid clip trigger usage or edge", checked first), or clip is
 *         NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_unbind(TavrinClip *clip, TavrinUsage usage, uint8_t edge);
/**
 * Binds a packet trigger. A packet trigger is identified by class, id,
 * direction, match and mask; binding one with a bound identity replaces
 * it. Remembered: sent again after a box restart. A consuming packet
 * trigger is forgotten when the imperfect-clone opt-in is withdrawn.
 * Any thread.
 * \param clip the clip handle.
 * \param trigger the trigger.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip or trigger is NULL ("null
 *         pointer"), or its class is not 4 to 11, its direction above 4 or
 *         its action above 5 ("invalid clip packet trigger").
 * \retval TAVRIN_ERR_CLIP_PACKET_TRIGGER the trigger is malformed (a bus or
 *         clip-transfer class, match and mask of different lengths or over
 *         16 bytes, a direction its class never carries, a match bit
 *         outside the mask, consume on control, a selector without
 *         once_per_run, a once_per_run without one stream or condition);
 *         the message says how.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING direction is WITH or AGAINST.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_bind_packet(TavrinClip *clip,
                                                const TavrinClipPacketTrigger *trigger);
/**
 * Unbinds the packet trigger with this identity; only class, id,
 * direction, match and mask are read.
 * Any thread.
 * \param clip the clip handle.
 * \param trigger names the trigger.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip or trigger is NULL ("null
 *         pointer"), or its class is not 4 to 11 or its direction above 4
 *         ("invalid clip packet trigger").
 * \retval TAVRIN_ERR_CLIP_PACKET_TRIGGER the identity is malformed (a bus or
 *         clip-transfer class, match and mask of different lengths or over
 *         16 bytes, a direction its class never carries, a match bit
 *         outside the mask); the message says how.
 * \retval TAVRIN_ERR_DIRECTION_BEFORE_BEARING direction is WITH or AGAINST.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_unbind_packet(TavrinClip *clip,
                                                  const TavrinClipPacketTrigger *trigger);
/**
 * Unbinds every trigger of both kinds.
 * Any thread.
 * \param clip the clip handle.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT clip is NULL ("null clip handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_clip_clear_triggers(TavrinClip *clip);

/** @} */

/* ---- Box settings and commands ----
 * None of these is answered by the box, and settings are not recorded: they
 * last as long as the box keeps them (a reconnect or a box restart does not
 * send them again). Each returns the status of the write. */

/** \addtogroup tavrin_settings
 * @{ */

/**
 * Opts in to imperfect clones (allow true) or withdraws the opt-in; rewrite
 * rules and applying patches need it. Either way the library looks at the
 * box's session more often for the next 5 s. Withdrawing also forgets
 * every rewrite rule and consuming clip packet trigger the session holds
 * (no remove frames are sent); if the withdrawal cannot be written they are
 * all kept. Not recorded.
 * Any thread.
 * \param device the session.
 * \param allow non-zero to opt in, 0 to withdraw; any non-zero byte opts
 *        in (sent as 1), so a bool may be passed as well.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_allow_imperfect_clones(TavrinDevice *device,
                                                             uint8_t allow);
/**
 * Sets or clears movement riding. Not recorded.
 * Any thread.
 * \param device the session.
 * \param enabled 0: off; anything else: on.
 * \param milliseconds the riding duration when on; 0 is sent as 1 ms,
 *        anything above 65535 as 65535.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_movement_riding(TavrinDevice *device, int32_t enabled,
                                                          uint32_t milliseconds);
/**
 * Sets emit pacing. Not recorded.
 * Any thread.
 * \param device the session.
 * \param mode 0, 1 or 2.
 * \param value the pacing value; used with mode 2 only.
 * \param extra the optional pacing value; 0 for none.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT mode is above 2 ("invalid emit pacing
 *         mode", checked before the handle) or device is NULL ("null device
 *         handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_emit_pace(TavrinDevice *device, uint8_t mode,
                                                    uint16_t value, uint16_t extra);
/**
 * Sets the bearing. Not recorded.
 * Any thread.
 * \param device the session.
 * \param milliseconds the bearing duration; 0 for none.
 * \param mode 0 or 1.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle")
 *         or mode is above 1 ("invalid bearing mode").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_bearing(TavrinDevice *device, uint16_t milliseconds,
                                                  uint8_t mode);
/**
 * Sets the render mode. Not recorded.
 * Any thread.
 * \param device the session.
 * \param mode 0 to 3.
 * \param flag the render flag; any non-zero byte sets it (sent as 1), so a
 *        bool may be passed as well.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT mode is above 3 ("invalid render
 *         mode", checked before the handle) or device is NULL ("null device
 *         handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_render(TavrinDevice *device, uint8_t mode,
                                                 uint8_t flag);
/**
 * Sets the spread value. Not recorded.
 * Any thread.
 * \param device the session.
 * \param value the spread value, passed to the box.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_spread(TavrinDevice *device, uint16_t value);
/**
 * Names the box.
 * Any thread.
 * \param device the session.
 * \param name the name: UTF-8, NUL-terminated, at most 511 bytes.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or name is NULL ("null
 *         pointer"), or name is not valid UTF-8 ("name is not valid UTF-8").
 * \retval TAVRIN_ERR_PAYLOAD_TOO_LONG name is longer than 511 bytes; nothing
 *         is sent.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_set_name(TavrinDevice *device, const char *name);
/**
 * Clears the box's name.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_clear_name(TavrinDevice *device);
/**
 * Sets one of the box's LEDs.
 * Any thread.
 * \param device the session.
 * \param target which LED, 0 to 2.
 * \param mode 0 to 3.
 * \param value passed to the box.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT target is above 2 or mode above 3
 *         ("invalid LED target or mode", checked before the handle), or
 *         device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_led(TavrinDevice *device, uint8_t target, uint8_t mode,
                                          uint8_t value);
/**
 * Reboots the box or a part of it. The session notices the restart and
 * restores what it holds.
 * Any thread.
 * \param device the session.
 * \param target what to reboot, 0 to 3.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT target is above 3 ("invalid reboot
 *         target", checked before the handle) or device is NULL ("null
 *         device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_reboot(TavrinDevice *device, uint8_t target);
/**
 * Resets the box. First forgets everything the session holds for the box
 * (overrides, locks, rewrite rules, transforms, clip configuration) and
 * ends every catch subscription (their streams hand out what they hold,
 * then report the end), then sends the reset. Nothing comes back if the
 * write fails.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_reset(TavrinDevice *device);
/**
 * Resets the box to its factory settings; on the host, as
 * tavrin_device_reset().
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the frame was written; the box does not acknowledge it.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_factory_reset(TavrinDevice *device);

/** @} */

/* ---- Reconnect and reapply ----
 * The library reconnects by itself when the port fails: it finds the same
 * box again (by USB serial number and MAC, under any device name) and sends
 * it everything the session holds. Meanwhile commands fail with
 * TAVRIN_ERR_IO and "io error: transport disconnected (reconnecting)"; what
 * they record stays recorded and is sent once the box is back. */

/** \addtogroup tavrin_upkeep
 * @{ */

/**
 * One reconnect attempt now, no retry: the current port is closed first,
 * so a box that never went away is found again on the same path. The
 * library reconnects by itself when the port fails; this call is for a
 * caller that knows better (see \ref resilience). A box that kept its
 * state while away first has its catch table, transforms and rewrite rules
 * cleared and the locks the session no longer holds passed, then gets what
 * the session holds. Releasing the device ends a probe in progress at once.
 * Any thread; attempts never overlap (a second one waits for the first).
 * \param device the session.
 * \retval TAVRIN_OK the box was found again and what the session holds was
 *         sent (or, when it had restarted, a restore was started).
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_NOT_FOUND no matching box answers; the library then
 *         keeps trying on its own.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the only boxes found speak another
 *         protocol version.
 * \retval TAVRIN_ERR_IO re-sending to the box failed, or the session was
 *         closing.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_reconnect(TavrinDevice *device);
/**
 * Sends everything the session holds again (not the clip configuration):
 * overrides, locks, catch table, rewrite rules, transforms, after releasing
 * again each usage soft-released since the last reapply. The record is not
 * changed.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK every frame was written.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_IO a frame could not be written; nothing after it was
 *         sent.
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_reapply(TavrinDevice *device);

/* ---- Session notices ---- */

/** The session's state changes, as a ::TavrinSessionStream reports them. */
typedef enum TavrinSessionEvent {
  /** The port failed (or a reconnect took it out of use). */
  TAVRIN_SESSION_DISCONNECTED = 1,
  /** The box was found again and its port put in place. */
  TAVRIN_SESSION_RECONNECTED = 2,
  /** The box restarted; the library is restoring its state. */
  TAVRIN_SESSION_RESTART_DETECTED = 3,
  /** Everything the session holds was sent to the box again. */
  TAVRIN_SESSION_STATE_RESTORED = 4,
  /** Restoring failed (a write failed, or the box has not come up after
   * 5 s); the library keeps trying. */
  TAVRIN_SESSION_RECOVERY_FAILED = 5
} TavrinSessionEvent;

/** One notice (32 bytes). */
typedef struct TavrinSessionNotice {
  uint8_t event;       /**< a TavrinSessionEvent */
  uint8_t reserved[7]; /**< zero */
  uint64_t at_ns;      /**< CLOCK_MONOTONIC when it happened, in nanoseconds */
  uint64_t reconnects; /**< the session's reconnect counter then */
  uint64_t restarts;   /**< the session's restart counter then */
} TavrinSessionNotice;

/**
 * A stream of the session's state changes, so a caller learns without
 * polling that its box went away, came back, or restarted and was restored.
 * Every stream sees every notice published after it was made; each holds
 * the newest 64 (older ones dropped and counted). A stream does not keep
 * the session alive: once the session ends it reports
 * TAVRIN_ERR_DISCONNECTED after handing out what it holds. Any thread may
 * use a stream, several at once.
 */
typedef struct TavrinSessionStream TavrinSessionStream;

/**
 * A new notice stream on the session; it sees the notices published from
 * now on.
 * Any thread.
 * \param device the session.
 * \param out where the new stream goes; written only on success.
 * \retval TAVRIN_OK *out holds the stream; free it with
 *         tavrin_session_stream_free().
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught (such as the
 *         system having no descriptor to spare).
 */
TAVRIN_API TavrinStatus tavrin_device_session_notices(const TavrinDevice *device,
                                                      TavrinSessionStream **out);
/**
 * Waits without limit for the next notice.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the notice.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT stream or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_DISCONNECTED the session is gone and nothing is left.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_session_stream_recv(TavrinSessionStream *stream,
                                                   TavrinSessionNotice *out);
/**
 * Takes the next notice if one is held; never waits. Leaves the last error
 * alone.
 * Any thread.
 * \param stream the stream.
 * \param out the record to fill; written only when true is returned.
 * \return true when a notice was written; false when nothing is held, when
 * the session is gone and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_session_stream_try_recv(TavrinSessionStream *stream,
                                               TavrinSessionNotice *out);
/**
 * Waits up to timeout_ms for the next notice. Leaves the last error alone.
 * Any thread.
 * \param stream the stream.
 * \param timeout_ms the longest wait, in milliseconds.
 * \param out the record to fill; written only when true is returned.
 * \return true when a notice was written in time; false on timeout, at once
 * when the session is gone and nothing is left, or for NULL.
 */
TAVRIN_API bool tavrin_session_stream_recv_timeout(TavrinSessionStream *stream,
                                                   uint64_t timeout_ms, TavrinSessionNotice *out);
/**
 * A descriptor for poll()/epoll: readable while notices are held, and once
 * the session is gone. Level-triggered. Owned by the stream: do not read or
 * close it; it stays valid while the stream lives. See \ref eventloop.
 * Any thread.
 * \param stream the stream.
 * \return the descriptor; -1 for NULL.
 */
TAVRIN_API int tavrin_session_stream_fd(const TavrinSessionStream *stream);
/**
 * Notices dropped because the stream held 64 already.
 * Any thread.
 * \param stream the stream.
 * \return the count since the stream was made; 0 for NULL.
 */
TAVRIN_API uint64_t tavrin_session_stream_dropped(const TavrinSessionStream *stream);
/**
 * Releases the stream.
 * Any thread, once no other thread uses it.
 * \param stream the stream, or NULL (ignored).
 */
TAVRIN_API void tavrin_session_stream_free(TavrinSessionStream *stream);

/** @} */

/* ---- Firmware update ---------------------------------------------------- */

/** \addtogroup tavrin_firmware
 * @{ */

/** The box's firmware slots (20 bytes). Chip state 1 means the chip runs new
 * firmware it has not verified yet (probation); other states and the
 * values are the box's own. */
typedef struct TavrinFirmwareInfo {
  uint32_t chip0_value;     /**< chip 0's value, as sent */
  uint8_t chip0_state;      /**< as sent by the box; 1: on probation */
  uint8_t chip1_present;    /**< 0 or 1 */
  uint8_t chip1_value[4];   /**< the reply's bytes, little-endian; 00 00 00 FF
                                 when chip 1 is absent */
  uint8_t chip1_state;      /**< as sent; 1: on probation; 0xFF when chip 1
                                 is absent */
  uint8_t reserved;         /**< 0 */
  uint32_t further_value;   /**< a further value of the box, as sent */
  uint8_t first_flag;       /**< the box's flag, 0 or 1 */
  uint8_t second_flag;      /**< the box's flag, 0 or 1 */
  uint8_t reserved2[2];     /**< 0 */
} TavrinFirmwareInfo;

/**
 * Progress of a firmware staging, called on the staging thread (the one
 * that called tavrin_device_stage_firmware()) after each window of chunks
 * the box has acknowledged. It must not free the device handle the staging
 * uses.
 * \param user_data the pointer given to tavrin_device_stage_firmware().
 * \param sent image bytes sent and acknowledged so far.
 * \param total the image's length in bytes.
 */
typedef void (*TavrinProgressFn)(void *user_data, uint64_t sent, uint64_t total);

/**
 * Stages an image on a chip: waits while a chip is on probation (up to
 * 55 s), announces the image's length and SHA-256, sends it in
 * acknowledged windows of chunks and asks the box to finish; the box checks
 * the digest. Blocks the calling thread until the box has staged the image
 * or a step failed. A failed staging is left as it is on the box: cancel it
 * with tavrin_device_abort_update(), which may also be called from another
 * thread while the staging runs.
 * Any thread; progress runs on this one.
 * \param device the session.
 * \param target the chip, 0 or 1.
 * \param image the image bytes.
 * \param image_len its length; at least 1.
 * \param progress called after each acknowledged window, or NULL.
 * \param user_data passed to progress.
 * \retval TAVRIN_OK the box staged the image.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT target is above 1 ("target must be 0
 *         or 1"), image is NULL or image_len 0 ("image is empty") or device
 *         is NULL ("null device handle"), checked in that order.
 * \retval TAVRIN_ERR_UPDATE_FAILED the box refused a step (or a chip stayed
 *         on probation for 55 s); the message names the step and the box's
 *         reason.
 * \retval TAVRIN_ERR_TIMEOUT an answer of the box did not come within 20 s,
 *         or the probation poll went unanswered past its 55 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the probation poll's answer was
 *         malformed.
 * \retval TAVRIN_ERR_DISCONNECTED the session shut down while the staging
 *         waited.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_stage_firmware(const TavrinDevice *device, uint8_t target,
                                                     const uint8_t *image, size_t image_len,
                                                     TavrinProgressFn progress, void *user_data);
/**
 * Switches the box to the staged firmware (waits up to 60 s for its
 * answer). The box then restarts; the session notices and restores it.
 * Any thread.
 * \param device the session.
 * \retval TAVRIN_OK the box switched.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device is NULL ("null device handle").
 * \retval TAVRIN_ERR_UPDATE_FAILED the box refused; the message says why.
 * \retval TAVRIN_ERR_TIMEOUT no answer within 60 s.
 * \retval TAVRIN_ERR_DISCONNECTED the session shut down while waiting.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_activate_firmware(const TavrinDevice *device);
/**
 * Cancels the update open on a chip (waits up to 20 s for the box's
 * answer). May be called while another thread stages.
 * Any thread.
 * \param device the session.
 * \param target the chip, 0 or 1.
 * \retval TAVRIN_OK the box cancelled the update.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT target is above 1 ("target must be 0
 *         or 1", checked first) or device is NULL ("null device handle").
 * \retval TAVRIN_ERR_UPDATE_FAILED the box refused; the message says why.
 * \retval TAVRIN_ERR_TIMEOUT no answer within 20 s.
 * \retval TAVRIN_ERR_DISCONNECTED the session shut down while waiting.
 * \retval TAVRIN_ERR_IO the frame could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_abort_update(const TavrinDevice *device, uint8_t target);
/**
 * The box's firmware slots. Asks once, waits up to 1 s.
 * Any thread.
 * \param device the session.
 * \param out the record to fill; written whole only on success.
 * \retval TAVRIN_OK *out holds the box's answer.
 * \retval TAVRIN_ERR_INVALID_ARGUMENT device or out is NULL ("null pointer").
 * \retval TAVRIN_ERR_TIMEOUT the box did not answer within 1 s.
 * \retval TAVRIN_ERR_NO_VALID_REPLY the answer was malformed.
 * \retval TAVRIN_ERR_IO the query could not be written (also while
 *         reconnecting).
 * \retval TAVRIN_ERR_PROTOCOL_VERSION the box came back speaking another
 *         protocol version.
 * \retval TAVRIN_ERR_INTERNAL an internal fault was caught.
 */
TAVRIN_API TavrinStatus tavrin_device_firmware_info(const TavrinDevice *device,
                                                    TavrinFirmwareInfo *out);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_H */
