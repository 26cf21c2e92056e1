/*
 * libtavrin: drive a Tavrin USB input-proxy box from a host program.
 *
 * One header, plain C (C99 and later, and C++).
 *
 * Errors. Every function that can fail returns a TavrinStatus and sets the
 * calling thread's last error on every call: empty after TAVRIN_OK, else a
 * UTF-8 message (tavrin_last_error_message) and, after
 * TAVRIN_ERR_PROTOCOL_VERSION, the box's version
 * (tavrin_last_error_proto_ver). Functions that return anything else
 * (handles, counts, flags, records, nothing) never touch it: a NULL from a
 * _clone or a false from a _try_recv leaves an older message in place that
 * says nothing about that call. To read the whole message, call
 * tavrin_last_error_message(NULL, 0) for its length n, then again with a
 * buffer of n + 1 bytes.
 *
 * Threads. Every function may be called from any thread, and handles may
 * be shared between threads; the objects behind them lock for themselves.
 * Only freeing needs care: free a handle once no other thread is still
 * using that same handle (a thread that outlives the others can hold its
 * own _clone). The last error is per thread: read it on the thread that
 * made the failing call, before that thread's next status-returning call.
 *
 * Handles are opaque pointers released by the family's _free function,
 * which ignores NULL. A session lasts until the last handle holding it
 * is freed: each device handle holds it, a log stream does not.
 *
 * Arrays. Array-filling functions take (array or NULL, capacity, total or
 * NULL): they write the full count to *total, copy min(capacity, count)
 * records and return the number copied. To size the array, call with a
 * NULL array and a total, allocate, and call again. Every call scans
 * anew, so boxes plugged in or out between the two calls change the
 * count: use the number returned, and call again if *total came out above
 * the capacity.
 *
 * Log lines. Each session keeps the newest 1024 log lines of its box in
 * one queue, from the moment it is opened and whether or not a log stream
 * is open; all log streams of the session share that queue. When it is
 * full the oldest line is dropped, silently and without a count, so read
 * often enough to keep up.
 *
 * Text in records is NUL-terminated, truncated to the field size minus one
 * (a byte cut, which may split a multi-byte UTF-8 character) and
 * zero-filled after the text.
 */
#ifndef TAVRIN_H
#define TAVRIN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(TAVRIN_BUILDING_LIBRARY)
#define TAVRIN_API __attribute__((visibility("default")))
#else
#define TAVRIN_API
#endif

#define TAVRIN_ALIGNED(n) __attribute__((aligned(n)))
#define TAVRIN_PACKED __attribute__((packed))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

/* Returned by every function that can fail. 11 is never used. */
typedef enum TavrinStatus {
  TAVRIN_OK = 0,
  TAVRIN_ERR_IO = 1,                        /* transport input/output error */
  TAVRIN_ERR_NOT_FOUND = 2,                 /* no box found */
  TAVRIN_ERR_NO_VALID_REPLY = 3,            /* unanswered handshake or malformed reply */
  TAVRIN_ERR_PROTOCOL_VERSION = 4,          /* the box speaks another protocol */
  TAVRIN_ERR_TIMEOUT = 5,                   /* a query got no reply in time */
  TAVRIN_ERR_DISCONNECTED = 6,              /* the session closed a stream or queue */
  TAVRIN_ERR_PAYLOAD_TOO_LONG = 7,          /* a frame payload over 512 bytes */
  TAVRIN_ERR_UPDATE_FAILED = 8,             /* a firmware-update step failed */
  TAVRIN_ERR_INVALID_ARGUMENT = 9,          /* null pointer or out-of-range value */
  TAVRIN_ERR_INTERNAL = 10,                 /* an internal fault, caught */
  TAVRIN_ERR_CATCH_TABLE_FULL = 12,
  TAVRIN_ERR_EMPTY_SUBSCRIPTION = 13,
  TAVRIN_ERR_CAPTURE_ON_DECODED = 14,
  TAVRIN_ERR_TRAFFIC_NOT_INPUT = 15,
  TAVRIN_ERR_EVERYTHING_AS_INPUT = 16,
  TAVRIN_ERR_INPUT_EDGES = 17,
  TAVRIN_ERR_BLANKET_SENTINEL = 18,
  TAVRIN_ERR_DIRECTION_BEFORE_BEARING = 19,
  TAVRIN_ERR_LOCK_SCALE_RANGE = 20,
  TAVRIN_ERR_LOCK_SCALE_REVERSE = 21,
  TAVRIN_ERR_IMPERFECT_CLONE_OFF = 22,
  TAVRIN_ERR_REWRITE_MASK_LENGTH = 23,
  TAVRIN_ERR_REWRITE_ACTION_CLASS = 24,
  TAVRIN_ERR_REWRITE_HEAD_OVERFLOW = 25,
  TAVRIN_ERR_REWRITE_RULES_FULL = 26,
  TAVRIN_ERR_TRANSFORM_TARGET = 27,
  TAVRIN_ERR_TRANSFORMS_FULL = 28,
  TAVRIN_ERR_RAW_DIRECTION = 29,
  TAVRIN_ERR_CLIP_FRAME_LIMIT = 30,
  TAVRIN_ERR_CLIP_FRAME_TOO_LARGE = 31,
  TAVRIN_ERR_CLIP_TRANSFER_LENGTH = 32,
  TAVRIN_ERR_CLIP_PACKET_TRIGGER = 33,
  TAVRIN_ERR_REWRITE_MATCH_TOO_LONG = 34,
  TAVRIN_ERR_REWRITE_POOL_FULL = 35
} TavrinStatus;

/* ---- Constants and the last error --------------------------------------- */

/* ABI version of this library: 9. */
TAVRIN_API uint32_t tavrin_abi_version(void);
/* The library's version text, "3.4.2". Static; never free it. */
TAVRIN_API const char *tavrin_version_string(void);
/* The fixed timings, in milliseconds: keepalive cadence 500, query 1000,
 * control transfer 1500. */
TAVRIN_API uint32_t tavrin_default_keepalive_cadence_ms(void);
TAVRIN_API uint32_t tavrin_default_query_timeout_ms(void);
TAVRIN_API uint32_t tavrin_default_transfer_timeout_ms(void);

/* Copies the calling thread's last-error message into buf (at most
 * buf_len - 1 bytes and a NUL; nothing when buf is NULL or buf_len is 0) and
 * returns the message's full length in bytes. Call with NULL first to size
 * the buffer. Reading does not clear the message. */
TAVRIN_API size_t tavrin_last_error_message(char *buf, size_t buf_len);
/* The box's protocol version when the calling thread's last failure was
 * TAVRIN_ERR_PROTOCOL_VERSION, else 0. */
TAVRIN_API uint8_t tavrin_last_error_proto_ver(void);

/* ---- Port scan ---------------------------------------------------------- */

/* One box's serial port, as listed by tavrin_find_ports. 646 bytes. */
typedef struct TavrinPortInfo {
  char path[512];     /* device path, NUL-terminated */
  uint16_t vid;       /* USB vendor id */
  uint16_t pid;       /* USB product id */
  char serial[128];   /* USB serial number, NUL-terminated (at most 127 bytes
                         kept); all zero when the device reports none */
  uint8_t has_serial; /* 1 when the device reports a serial number, else 0 */
  uint8_t reserved;   /* padding, always 0 */
} TavrinPortInfo;

/* Lists the serial ports of attached boxes (USB 1a86:55d3), in the order
 * the system enumerates them. Writes the number of ports to *total (when
 * total is not NULL); when out is not NULL copies the first
 * min(capacity, count) records and returns how many it copied, else returns
 * 0. Call with out NULL first to size the array. A failed scan lists
 * nothing. Never touches the last error. */
TAVRIN_API size_t tavrin_find_ports(TavrinPortInfo *out, size_t capacity, size_t *total);
/* ---- Sessions: opening a box and its version -------------------------- */

/* A session with one box. Each handle holds one share; the session ends
 * when the last handle is freed (tavrin_device_free). */
typedef struct TavrinDevice TavrinDevice;

/* What the box reports about itself (43 bytes). */
typedef struct TavrinVersion {
  uint8_t proto;            /* protocol version; this library speaks 9 */
  uint8_t version_bytes[3]; /* firmware version bytes, as sent */
  uint8_t mac[6];           /* the box's MAC address */
  char name[33];            /* the box's name, at most 32 bytes */
} TavrinVersion;

/* The device the box clones (140 bytes). */
typedef struct TAVRIN_ALIGNED(2) TavrinDeviceInfo {
  uint8_t ids[8];  /* identification bytes, as sent */
  uint8_t flag0;   /* 0 or 1 */
  uint8_t flag1;   /* 0 or 1 */
  uint8_t kind;    /* 1 keyboard, 2 mouse, 0 anything else */
  char name[128];  /* at most 127 bytes */
} TavrinDeviceInfo;

/* One entry of tavrin_list (832 bytes). */
typedef struct TavrinBoxInfo {
  TavrinPortInfo port;
  TavrinVersion version;
  TavrinDeviceInfo device_info; /* all zero when absent */
  uint8_t has_device_info;      /* 0 when the box speaks another protocol */
} TavrinBoxInfo;

/* Lists the boxes that answer, in port scan order (array-filling rules).
 * Opens every box port in turn to ask its version, so it takes a moment:
 * up to about 1.25 s for each port whose box does not answer. Never touches
 * the last error. */
TAVRIN_API size_t tavrin_list(TavrinBoxInfo *out, size_t capacity, size_t *total);
/* Opens the first box the port scan lists; when that one fails, later
 * boxes are not tried. */
TAVRIN_API TavrinStatus tavrin_device_find(TavrinDevice **out);
/* Opens the box on a serial port path (for example /dev/ttyACM0). */
TAVRIN_API TavrinStatus tavrin_device_open(const char *path, TavrinDevice **out);
/* Opens the box whose MAC (any separators, any case) or USB serial number
 * (any case) matches id; TAVRIN_ERR_PROTOCOL_VERSION when that box speaks
 * another protocol. Lists the boxes first, as tavrin_list does. */
TAVRIN_API TavrinStatus tavrin_device_open_by_id(const char *id, TavrinDevice **out);
/* Opens the first listed box that clones a mouse, or a keyboard. When none
 * does and a box speaks another protocol, fails with
 * TAVRIN_ERR_PROTOCOL_VERSION (that box's version in the last error), else
 * with TAVRIN_ERR_NOT_FOUND. */
TAVRIN_API TavrinStatus tavrin_device_find_mouse_box(TavrinDevice **out);
TAVRIN_API TavrinStatus tavrin_device_find_keyboard_box(TavrinDevice **out);
/* A new handle on the same session; NULL for NULL. */
TAVRIN_API TavrinDevice *tavrin_device_clone(const TavrinDevice *device);
/* Releases one handle; NULL is ignored. */
TAVRIN_API void tavrin_device_free(TavrinDevice *device);
/* Asks the box for its version (waits up to the query timeout). */
TAVRIN_API TavrinStatus tavrin_device_query_version(const TavrinDevice *device,
                                                    TavrinVersion *out);

/* ---- Box queries ------------------------------------------------------- */

/* Eleven health flags: byte i is flag i (0 or 1). */
typedef struct TavrinHealth {
  uint8_t flags[11];
} TavrinHealth;

/* Capabilities of the cloned device (14 bytes). */
typedef struct TavrinCaps {
  uint8_t buttons;        /* button count */
  uint8_t pointer_flag0;  /* reply byte 2 bit 0 */
  uint8_t pointer_flag1;  /* reply byte 2 bit 1 */
  uint8_t pointer_flag2;  /* reply byte 2 bit 2 */
  uint8_t pointer_flag4;  /* reply byte 2 bit 4 */
  uint8_t pointer_flag3;  /* reply byte 2 bit 3 */
  uint8_t interfaces;     /* 0: no clone presented; 2 or more: composite */
  uint8_t keyboard_value; /* reply byte 4 */
  uint8_t keyboard_flag0; /* reply byte 5 bit 0 */
  uint8_t keyboard_flag1; /* reply byte 5 bit 1 */
  uint8_t keyboard_flag2; /* reply byte 5 bit 2 */
  uint8_t keyboard_flag3; /* reply byte 5 bit 3 */
  uint8_t extra_flag0;    /* reply byte 6 bit 0 */
  uint8_t extra_flag1;    /* reply byte 6 bit 1 */
} TavrinCaps;

/* Report rate of the cloned device (6 bytes). */
typedef struct TavrinRate {
  uint16_t native_interval_us; /* native report interval in microseconds */
  uint16_t value2;             /* reply bytes 3-4 */
  uint8_t flag0;               /* reply byte 5 bit 0 */
  uint8_t flag1;               /* reply byte 5 bit 1 */
} TavrinRate;

/* The box's statistics (30 bytes, packed). */
typedef struct TAVRIN_PACKED TavrinStats {
  uint32_t value0;  /* reply bytes 1-4 */
  uint32_t value1;  /* reply bytes 5-8 */
  uint16_t value2;  /* reply bytes 9-10 */
  uint32_t value3;  /* reply bytes 11-14 */
  uint16_t value4;  /* reply bytes 15-16 */
  uint32_t value5;  /* reply bytes 17-20 */
  uint32_t value6;  /* reply bytes 21-24 */
  uint32_t value7;  /* reply bytes 25-28 */
  uint16_t session; /* changes when the box restarts */
} TavrinStats;

/* The link's own counters (40 bytes). */
typedef struct TavrinCounters {
  uint64_t frames_sent;
  uint64_t frames_received;
  uint64_t checksum_errors;
  uint64_t reconnects;
  uint64_t restarts;
} TavrinCounters;

/* Imperfect-clone opt-in (3 bytes). */
typedef struct TavrinImperfectStatus {
  uint8_t allowed; /* required by rewrite rules and patches */
  uint8_t flag1;
  uint8_t flag2;
} TavrinImperfectStatus;

/* Emit pacing (12 bytes). */
typedef struct TavrinEmitPaceStatus {
  uint8_t mode;      /* 0, 1 or 2 */
  uint8_t reserved0;
  uint16_t value;    /* 0 unless mode is 2 */
  uint16_t value2;   /* reply bytes 5-6 */
  uint16_t optional; /* reply bytes 7-8, 0 when none */
  uint16_t value4;   /* reply bytes 9-10 */
  uint8_t flag;
  uint8_t reserved1;
} TavrinEmitPaceStatus;

/* Bearing (4 bytes). */
typedef struct TavrinBearing {
  uint16_t millis; /* 0 when none */
  uint8_t mode;    /* 0 or 1 */
  uint8_t reserved;
} TavrinBearing;

/* Render mode (3 bytes). */
typedef struct TavrinRenderStatus {
  uint8_t mode; /* 0 to 3 */
  uint8_t flag_a;
  uint8_t flag_b;
} TavrinRenderStatus;

/* Spread (8 bytes). */
typedef struct TavrinSpreadStatus {
  uint16_t value0;
  uint16_t reserved;
  uint32_t value1;
} TavrinSpreadStatus;

TAVRIN_API TavrinStatus tavrin_device_query_health(const TavrinDevice *device, TavrinHealth *out);
TAVRIN_API TavrinStatus tavrin_device_caps(const TavrinDevice *device, TavrinCaps *out);
TAVRIN_API TavrinStatus tavrin_device_query_rate(const TavrinDevice *device, TavrinRate *out);
TAVRIN_API TavrinStatus tavrin_device_query_stats(const TavrinDevice *device, TavrinStats *out);
TAVRIN_API TavrinStatus tavrin_device_counters(const TavrinDevice *device, TavrinCounters *out);
TAVRIN_API TavrinStatus tavrin_device_device_info(const TavrinDevice *device,
                                                  TavrinDeviceInfo *out);
TAVRIN_API TavrinStatus tavrin_device_query_imperfect(const TavrinDevice *device,
                                                      TavrinImperfectStatus *out);
/* enabled: a duration is set; millis: its whole milliseconds (0 when none). */
TAVRIN_API TavrinStatus tavrin_device_query_movement_riding(const TavrinDevice *device,
                                                            bool *enabled, uint32_t *millis);
TAVRIN_API TavrinStatus tavrin_device_query_emit_pace(const TavrinDevice *device,
                                                      TavrinEmitPaceStatus *out);
TAVRIN_API TavrinStatus tavrin_device_query_bearing(const TavrinDevice *device,
                                                    TavrinBearing *out);
TAVRIN_API TavrinStatus tavrin_device_query_render(const TavrinDevice *device,
                                                   TavrinRenderStatus *out);
TAVRIN_API TavrinStatus tavrin_device_query_spread(const TavrinDevice *device,
                                                   TavrinSpreadStatus *out);

/* Pure helpers on records; they touch neither a session nor the last error. */
TAVRIN_API bool tavrin_caps_has_mouse(TavrinCaps caps);
TAVRIN_API bool tavrin_caps_has_keyboard(TavrinCaps caps);
TAVRIN_API bool tavrin_caps_is_composite(TavrinCaps caps);
/* Reports per second of the native rate; false (hz untouched) when the
 * interval is 0. hz may be NULL. */
TAVRIN_API bool tavrin_rate_native_hz(TavrinRate rate, float *hz);
/* ---- Usages, motion and lock targets ---------------------------------- */

/* Usage classes (TavrinUsage.usage_class). Button and key ids go up to 255,
 * media ids up to 65535. */
enum {
  TAVRIN_CLASS_BUTTON = 0,
  TAVRIN_CLASS_KEY = 1,
  TAVRIN_CLASS_MEDIA = 2
};

/* Axes, as taken by lock targets and axis swaps. */
enum {
  TAVRIN_AXIS_X = 0,
  TAVRIN_AXIS_Y = 1,
  TAVRIN_AXIS_WHEEL = 2,
  TAVRIN_AXIS_PAN = 3
};

/* Injection actions: drop the host's override, hold down, hold up. */
enum {
  TAVRIN_ACTION_SOFT_RELEASE = 0,
  TAVRIN_ACTION_PRESS = 1,
  TAVRIN_ACTION_FORCE_RELEASE = 2
};

/* Directions. POSITIVE is the press edge, positive motion and the USB IN
 * flow; NEGATIVE the release edge, negative motion and the OUT flow. WITH
 * and AGAINST are measured against the box's bearing when it emits and only
 * apply to axis motion. */
enum {
  TAVRIN_DIRECTION_BOTH = 0,
  TAVRIN_DIRECTION_POSITIVE = 1,
  TAVRIN_DIRECTION_NEGATIVE = 2,
  TAVRIN_DIRECTION_WITH = 3,
  TAVRIN_DIRECTION_AGAINST = 4,
  TAVRIN_DIRECTION_IN = TAVRIN_DIRECTION_POSITIVE,
  TAVRIN_DIRECTION_OUT = TAVRIN_DIRECTION_NEGATIVE
};

/* Motion kinds (TavrinMotion.kind). */
enum {
  TAVRIN_MOTION_CURSOR = 0,
  TAVRIN_MOTION_WHEEL = 1,
  TAVRIN_MOTION_PAN = 2
};

/* TavrinLockTarget.target: 0 to 3 name an axis (TAVRIN_AXIS_*), this value
 * names the record's usage. */
enum { TAVRIN_LOCK_TARGET_USAGE = 4 };

/* One button, key or media control (4 bytes). Valid when usage_class is 0,
 * 1 or 2 and, for buttons and keys, id is at most 255; functions taking one
 * refuse an invalid one with TAVRIN_ERR_INVALID_ARGUMENT. */
typedef struct TavrinUsage {
  uint8_t usage_class; /* TAVRIN_CLASS_* */
  uint8_t reserved;    /* written 0, ignored on input */
  uint16_t id;
} TavrinUsage;

/* Relative motion (10 bytes, passed by value). Only the fields of the
 * record's kind are read; kinds above 2 are invalid. */
typedef struct TavrinMotion {
  uint8_t kind;     /* TAVRIN_MOTION_* */
  uint8_t reserved; /* written 0, ignored on input */
  int16_t dx;       /* cursor only */
  int16_t dy;       /* cursor only */
  int16_t wheel;    /* wheel only */
  int16_t pan;      /* pan only */
} TavrinMotion;

/* What a lock or transform addresses (6 bytes, passed by value): an axis
 * (target 0 to 3) or the usage below (target TAVRIN_LOCK_TARGET_USAGE).
 * Valid when target is 0 to 3, or 4 with a valid usage. */
typedef struct TavrinLockTarget {
  uint8_t target;
  uint8_t reserved;  /* written 0, ignored on input */
  TavrinUsage usage; /* read only when target is 4 */
} TavrinLockTarget;

/* Pure constructors: they check nothing, never fail and leave the last
 * error alone. Out-of-range values are copied as given and refused later by
 * the function that receives the record (so tavrin_usage_button(300) builds a
 * record that every consumer rejects). */
TAVRIN_API TavrinUsage tavrin_usage_button(uint16_t id);
TAVRIN_API TavrinUsage tavrin_usage_key(uint16_t id);
TAVRIN_API TavrinUsage tavrin_usage_media(uint16_t id);
TAVRIN_API TavrinMotion tavrin_motion_cursor(int16_t dx, int16_t dy);
TAVRIN_API TavrinMotion tavrin_motion_wheel(int16_t delta);
TAVRIN_API TavrinMotion tavrin_motion_pan(int16_t delta);
TAVRIN_API TavrinLockTarget tavrin_lock_target_axis(uint8_t axis);
TAVRIN_API TavrinLockTarget tavrin_lock_target_usage(TavrinUsage usage);

/* ---- Injection and motion ------------------------------------------- */

/* Usage injection: action 0 drops the host's override of the usage, 1 holds
 * it down, 2 holds it up. Press and force release are remembered and
 * asserted again after a reconnect or a box restart, even when this call's
 * frame failed to go out. An action above 2 is refused before anything
 * else ("invalid injection action"); an invalid usage gives "invalid input
 * value". */
TAVRIN_API TavrinStatus tavrin_device_inject(TavrinDevice *device, TavrinUsage usage,
                                             uint8_t action);
TAVRIN_API TavrinStatus tavrin_device_press(TavrinDevice *device, TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_device_soft_release(TavrinDevice *device, TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_device_force_release(TavrinDevice *device, TavrinUsage usage);

/* Relative motion, never remembered. The plain forms queue behind the
 * box's pending motion; the _now forms are emitted at once. */
TAVRIN_API TavrinStatus tavrin_device_move_rel(TavrinDevice *device, int16_t dx, int16_t dy);
TAVRIN_API TavrinStatus tavrin_device_move_rel_now(TavrinDevice *device, int16_t dx, int16_t dy);
TAVRIN_API TavrinStatus tavrin_device_wheel(TavrinDevice *device, int16_t delta);
TAVRIN_API TavrinStatus tavrin_device_wheel_now(TavrinDevice *device, int16_t delta);
TAVRIN_API TavrinStatus tavrin_device_pan(TavrinDevice *device, int16_t delta);
TAVRIN_API TavrinStatus tavrin_device_pan_now(TavrinDevice *device, int16_t delta);
/* Emit / drop the motion the box has queued. */
TAVRIN_API TavrinStatus tavrin_device_flush_motion(TavrinDevice *device);
TAVRIN_API TavrinStatus tavrin_device_discard_motion(TavrinDevice *device);
/* Any motion with its timing (TAVRIN_TIMING_*) and the treatment of the
 * pending motion (TAVRIN_PENDING_*). */
TAVRIN_API TavrinStatus tavrin_device_move_axis(TavrinDevice *device, TavrinMotion motion,
                                                uint8_t timing, uint8_t pending);

/* ---- Locks, raw reports, control transfers and log streams --------- */

/* Blanket groups for tavrin_device_lock_all, _unlock_all and _scale_all:
 * the cursor (axis X then Y), the wheel axis, every button, every key,
 * every media control. */
enum {
  TAVRIN_BLANKET_CURSOR = 0,
  TAVRIN_BLANKET_WHEEL = 1,
  TAVRIN_BLANKET_BUTTONS = 2,
  TAVRIN_BLANKET_KEYS = 3,
  TAVRIN_BLANKET_MEDIA = 4
};

/* Motion timing (tavrin_device_move_axis): queue behind the box's pending
 * motion, or emit at once. */
enum {
  TAVRIN_TIMING_QUEUED = 0,
  TAVRIN_TIMING_NOW = 1
};

/* What happens to the motion the box has queued: keep, emit, drop. */
enum {
  TAVRIN_PENDING_KEEP = 0,
  TAVRIN_PENDING_FLUSH = 1,
  TAVRIN_PENDING_DISCARD = 2
};

/* One entry of the box's lock table (10 bytes). */
typedef struct TavrinLockEntry {
  TavrinLockTarget target; /* an axis (0 to 3), or 4 with a usage or a class */
  uint8_t whole_class;     /* 1: covers every id of target.usage.usage_class
                              (target.usage.id is then 0) */
  uint8_t direction;       /* TAVRIN_DIRECTION_* */
  int16_t scale;           /* percent kept: 0 blocks, 100 passes */
} TavrinLockEntry;

/* The box's lock table as read back (2562 bytes). Entries past count are
 * zero except for a scale of 100. */
typedef struct TavrinLocks {
  uint16_t count; /* at most 256 */
  TavrinLockEntry entries[256];
} TavrinLocks;

/* Locks and scales, remembered and asserted again after a reconnect or a
 * box restart. A scale is the percent of the physical value kept, -255 to
 * 255: 0 blocks, 100 passes, above 100 amplifies, negative reverses
 * (axes only). Buttons, keys and media take no WITH or AGAINST; a media
 * lock always applies to both directions, whatever direction is given. */
TAVRIN_API TavrinStatus tavrin_device_lock(TavrinDevice *device, TavrinLockTarget target,
                                           uint8_t direction);
TAVRIN_API TavrinStatus tavrin_device_unlock(TavrinDevice *device, TavrinLockTarget target,
                                             uint8_t direction);
TAVRIN_API TavrinStatus tavrin_device_scale(TavrinDevice *device, TavrinLockTarget target,
                                            uint8_t direction, int16_t scale);
/* The same on a whole group (TAVRIN_BLANKET_*). */
TAVRIN_API TavrinStatus tavrin_device_lock_all(TavrinDevice *device, uint8_t group,
                                               uint8_t direction);
TAVRIN_API TavrinStatus tavrin_device_unlock_all(TavrinDevice *device, uint8_t group,
                                                 uint8_t direction);
TAVRIN_API TavrinStatus tavrin_device_scale_all(TavrinDevice *device, uint8_t group,
                                                uint8_t direction, int16_t scale);
/* The box's own lock table. */
TAVRIN_API TavrinStatus tavrin_device_query_locks(TavrinDevice *device, TavrinLocks *out);

/* The scale the table applies to target in direction: of the matching
 * entries (a whole-class entry matches every usage of its class; asking
 * for BOTH takes any entry direction, an entry in BOTH serves every
 * direction) the smallest in magnitude wins, the negative one on a tie.
 * 100 when nothing matches, locks is NULL or direction is above 4. Pure;
 * never touches the last error. */
TAVRIN_API int16_t tavrin_locks_scale_of(const TavrinLocks *locks, TavrinLockTarget target,
                                         uint8_t direction);
/* True when that scale is 0 (in BOTH: for POSITIVE and NEGATIVE alike).
 * False for a NULL table. Pure. */
TAVRIN_API bool tavrin_locks_is_locked(const TavrinLocks *locks, TavrinLockTarget target,
                                       uint8_t direction);

/* A USB setup packet (8 bytes, passed by value). */
typedef struct TavrinSetupPacket {
  uint8_t request_type; /* bit 7 set: device-to-host (IN) */
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length; /* wLength */
} TavrinSetupPacket;

/* What a control transfer returned (516 bytes). */
typedef struct TavrinTransferResult {
  uint8_t status;    /* the box's status byte; 252 when the reply was too short */
  uint8_t reserved;  /* not written */
  uint16_t len;      /* reply data length, at most 512 */
  uint8_t data[512]; /* zero past len; reply data beyond 512 bytes is dropped */
} TavrinTransferResult;

/* Puts len bytes (at most 510) onto endpoint (low 4 bits) of the clone,
 * in direction TAVRIN_DIRECTION_IN or _OUT. data may be NULL when len is
 * 0. */
TAVRIN_API TavrinStatus tavrin_device_raw(TavrinDevice *device, uint8_t endpoint,
                                          uint8_t direction, const uint8_t *data, size_t len);
/* Has the box run a control request (setup packet, then out_len bytes of
 * OUT data) and writes its status and reply data to *result. Waits up to
 * 1.5 s, or timeout_ms. */
TAVRIN_API TavrinStatus tavrin_device_transfer(TavrinDevice *device, uint8_t selector,
                                               TavrinSetupPacket setup, const uint8_t *out_data,
                                               size_t out_len, TavrinTransferResult *result);
TAVRIN_API TavrinStatus tavrin_device_transfer_timeout(TavrinDevice *device, uint8_t selector,
                                                       TavrinSetupPacket setup,
                                                       const uint8_t *out_data, size_t out_len,
                                                       uint32_t timeout_ms,
                                                       TavrinTransferResult *result);

/* One log line of the box (513 bytes). */
typedef struct TavrinLogLine {
  uint8_t level;  /* 0 to 4 */
  char text[512]; /* at most the first 511 bytes of the line (a byte cut), NUL,
                     then zeros */
} TavrinLogLine;

/* A reader of a session's log lines. The session keeps its newest 1024
 * lines in one queue that every log stream of it shares (each line goes to
 * one reader); when the queue is full the oldest line is dropped, silently.
 * A stream does not keep the session alive: once the session ends, its
 * streams still hand out what was queued, then report the session gone. */
typedef struct TavrinLogStream TavrinLogStream;

/* A new log stream on the session; it starts with the lines already
 * queued. */
TAVRIN_API TavrinStatus tavrin_device_logs(const TavrinDevice *device, TavrinLogStream **out);
/* Waits, without limit, for the next line. TAVRIN_ERR_DISCONNECTED once
 * the session is gone and nothing is left queued. */
TAVRIN_API TavrinStatus tavrin_log_stream_recv(TavrinLogStream *stream, TavrinLogLine *out);
/* Never waits: true when a line was written to *out. False both when
 * nothing is queued and when the session is gone and nothing is left.
 * Leaves the last error alone. */
TAVRIN_API bool tavrin_log_stream_try_recv(TavrinLogStream *stream, TavrinLogLine *out);
/* Waits up to timeout_ms: true when a line was written in time; false at
 * once when the session is gone and nothing is left. A timeout too large
 * for the clock waits without limit. Leaves the last error alone. */
TAVRIN_API bool tavrin_log_stream_recv_timeout(TavrinLogStream *stream, uint64_t timeout_ms,
                                               TavrinLogLine *out);
/* Another reader of the same queue (competing for lines); NULL for NULL. */
TAVRIN_API TavrinLogStream *tavrin_log_stream_clone(const TavrinLogStream *stream);
/* Releases one stream handle; NULL is ignored. */
TAVRIN_API void tavrin_log_stream_free(TavrinLogStream *stream);

/* ---- Box settings and commands ----
 * None of these is answered by the box, and settings are not recorded: they
 * last as long as the box keeps them (a reconnect or a box restart does not
 * send them again). Each returns the status of the write. */

/* Opts in to imperfect clones (allow true) or withdraws the opt-in. Either
 * way the library looks at the box's session more often for the next 5 s.
 * Withdrawing also forgets every rewrite rule and consuming clip packet
 * trigger the session holds (no remove frames are sent); if the withdrawal
 * cannot be written they are all kept. */
TAVRIN_API TavrinStatus tavrin_device_allow_imperfect_clones(TavrinDevice *device, bool allow);
/* enabled 0: off; otherwise riding for `milliseconds` (0 is sent as 1 ms,
 * anything above 65535 as 65535). */
TAVRIN_API TavrinStatus tavrin_device_set_movement_riding(TavrinDevice *device, int32_t enabled,
                                                          uint32_t milliseconds);
/* mode 0 to 2 ("invalid emit pacing mode" otherwise, checked before the
 * handle); `value` is used with mode 2 only; `extra` 0 for none. */
TAVRIN_API TavrinStatus tavrin_device_set_emit_pace(TavrinDevice *device, uint8_t mode,
                                                    uint16_t value, uint16_t extra);
/* milliseconds 0 for none; mode 0 or 1 ("invalid bearing mode"). */
TAVRIN_API TavrinStatus tavrin_device_set_bearing(TavrinDevice *device, uint16_t milliseconds,
                                                  uint8_t mode);
/* mode 0 to 3 ("invalid render mode", checked before the handle). */
TAVRIN_API TavrinStatus tavrin_device_set_render(TavrinDevice *device, uint8_t mode, bool flag);
TAVRIN_API TavrinStatus tavrin_device_set_spread(TavrinDevice *device, uint16_t value);
/* UTF-8, at most 511 bytes (longer: TAVRIN_ERR_PAYLOAD_TOO_LONG, nothing
 * sent). */
TAVRIN_API TavrinStatus tavrin_device_set_name(TavrinDevice *device, const char *name);
TAVRIN_API TavrinStatus tavrin_device_clear_name(TavrinDevice *device);
/* target 0 to 2, mode 0 to 3 ("invalid LED target or mode", checked before
 * the handle). */
TAVRIN_API TavrinStatus tavrin_device_led(TavrinDevice *device, uint8_t target, uint8_t mode,
                                          uint8_t value);
/* target 0 to 3 ("invalid reboot target", checked before the handle). */
TAVRIN_API TavrinStatus tavrin_device_reboot(TavrinDevice *device, uint8_t target);
/* Both forget everything the session holds for the box (overrides, locks,
 * rewrite rules, transforms, clip configuration), end every catch
 * subscription, then send the reset. Nothing comes back if the write
 * fails. */
TAVRIN_API TavrinStatus tavrin_device_reset(TavrinDevice *device);
TAVRIN_API TavrinStatus tavrin_device_factory_reset(TavrinDevice *device);

/* ---- Reconnect and reapply ----
 * The library reconnects by itself when the port fails: it finds the same
 * box again (by USB serial number and MAC, under any device name) and sends
 * it everything the session holds. Meanwhile commands fail with
 * TAVRIN_ERR_IO and "io error: transport disconnected (reconnecting)"; what
 * they record stays recorded and is sent once the box is back. */

/* One reconnect attempt now, no retry: the current port is closed first,
 * so a box that never went away is found again on the same path.
 * TAVRIN_ERR_NOT_FOUND when no matching box answers (the library then keeps
 * trying on its own). */
TAVRIN_API TavrinStatus tavrin_device_reconnect(TavrinDevice *device);
/* Sends everything the session holds again (not the clip configuration). */
TAVRIN_API TavrinStatus tavrin_device_reapply(TavrinDevice *device);

/* ---- Session notices ----
 * A stream of the session's state changes, so a caller learns without
 * polling that its box went away, came back, or restarted and was restored.
 * Every stream sees every notice published after it was made; each holds
 * the newest 64 (older ones dropped and counted). A stream does not keep
 * the session alive: once the session ends it reports
 * TAVRIN_ERR_DISCONNECTED after handing out what it holds. */
typedef enum TavrinSessionEvent {
  /* The port failed (or a reconnect took it out of use). */
  TAVRIN_SESSION_DISCONNECTED = 1,
  /* The box was found again and its port put in place. */
  TAVRIN_SESSION_RECONNECTED = 2,
  /* The box restarted; the library is restoring its state. */
  TAVRIN_SESSION_RESTART_DETECTED = 3,
  /* Everything the session holds was sent to the box again. */
  TAVRIN_SESSION_STATE_RESTORED = 4,
  /* Restoring failed (a write failed, or the box has not come up after
   * 5 s); the library keeps trying. */
  TAVRIN_SESSION_RECOVERY_FAILED = 5
} TavrinSessionEvent;

/* One notice (32 bytes). */
typedef struct TavrinSessionNotice {
  uint8_t event;       /* a TavrinSessionEvent */
  uint8_t reserved[7]; /* zero */
  uint64_t at_ns;      /* CLOCK_MONOTONIC when it happened */
  uint64_t reconnects; /* the session's reconnect counter then */
  uint64_t restarts;   /* the session's restart counter then */
} TavrinSessionNotice;

typedef struct TavrinSessionStream TavrinSessionStream;

TAVRIN_API TavrinStatus tavrin_device_session_notices(const TavrinDevice *device,
                                                      TavrinSessionStream **out);
/* Waits without limit for the next notice; TAVRIN_ERR_DISCONNECTED once the
 * session is gone and nothing is left. */
TAVRIN_API TavrinStatus tavrin_session_stream_recv(TavrinSessionStream *stream,
                                                   TavrinSessionNotice *out);
/* Never waits; true when a notice was written. Leaves the last error
 * alone. */
TAVRIN_API bool tavrin_session_stream_try_recv(TavrinSessionStream *stream,
                                               TavrinSessionNotice *out);
/* Waits up to timeout_ms; true when a notice was written. Leaves the last
 * error alone. */
TAVRIN_API bool tavrin_session_stream_recv_timeout(TavrinSessionStream *stream,
                                                   uint64_t timeout_ms, TavrinSessionNotice *out);
/* A descriptor for poll()/epoll: readable while notices are queued (and
 * once the session is gone). Owned by the stream: do not read or close
 * it. -1 for NULL. */
TAVRIN_API int tavrin_session_stream_fd(const TavrinSessionStream *stream);
/* Notices dropped because the stream held 64 already. */
TAVRIN_API uint64_t tavrin_session_stream_dropped(const TavrinSessionStream *stream);
/* Releases the stream; NULL is ignored. */
TAVRIN_API void tavrin_session_stream_free(TavrinSessionStream *stream);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_H */
