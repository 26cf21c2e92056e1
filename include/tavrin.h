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

/* The version of this header, for compile-time checks. The library a
 * program runs against reports its own through tavrin_version_string and
 * tavrin_abi_version; the ABI version is also the library's SONAME suffix
 * (libtavrin.so.9). */
#define TAVRIN_VERSION_MAJOR 3
#define TAVRIN_VERSION_MINOR 4
#define TAVRIN_VERSION_PATCH 2
#define TAVRIN_VERSION_STRING "3.4.2"
#define TAVRIN_ABI_VERSION 9

#define TAVRIN_ALIGNED(n) __attribute__((aligned(n)))
#define TAVRIN_PACKED __attribute__((packed))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

/* Returned by every function that can fail. 11 is never used.
 * tavrin_status_name gives each constant's name as text. */
typedef enum TavrinStatus {
  /** Success; the calling thread's last error is empty. */
  TAVRIN_OK = 0,
  /** Input/output error of the serial transport (also while reconnecting). */
  TAVRIN_ERR_IO = 1,
  /** No box port found, or no box matches the id asked for. */
  TAVRIN_ERR_NOT_FOUND = 2,
  /** The version query went unanswered, or a reply was malformed or of another kind. */
  TAVRIN_ERR_NO_VALID_REPLY = 3,
  /** The box speaks another protocol version; see tavrin_last_error_proto_ver. */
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
  /** A catch subscription was asked for with no filter. */
  TAVRIN_ERR_EMPTY_SUBSCRIPTION = 13,
  /** A capture was asked for on a class that arrives decoded, with no packet. */
  TAVRIN_ERR_CAPTURE_ON_DECODED = 14,
  /** A traffic class was asked for as decoded input edges. */
  TAVRIN_ERR_TRAFFIC_NOT_INPUT = 15,
  /** The everything filter was used for an input subscription. */
  TAVRIN_ERR_EVERYTHING_AS_INPUT = 16,
  /** An input subscription does not cover both edges of its input. */
  TAVRIN_ERR_INPUT_EDGES = 17,
  /** An exact subscription names id 0xFFFF, the wire's whole-class sentinel. */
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
/* The name of a status constant as static text ("TAVRIN_OK",
 * "TAVRIN_ERR_TIMEOUT", ...); "TAVRIN_ERR_UNKNOWN" for any other value.
 * Never NULL; never free it. Touches no last error. */
TAVRIN_API const char *tavrin_status_name(TavrinStatus status);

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
  uint8_t flag0;   /* device flag, reply byte 9 bit 0 (0 or 1); its meaning is the
                      box's, passed through unchanged */
  uint8_t flag1;   /* device flag, reply byte 9 bit 1 (0 or 1); passed through */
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

/* Eleven health flags: byte i is flag i (0 or 1), bit i of the box's health
 * word. The flags mean something to the box only; they are passed through. */
typedef struct TavrinHealth {
  uint8_t flags[11];
} TavrinHealth;

/* Capabilities of the cloned device (14 bytes). Flags are 0 or 1; those
 * marked "passed through" mean something to the box only. */
typedef struct TavrinCaps {
  uint8_t buttons;        /* button count of the cloned device */
  uint8_t pointer_flag0;  /* pointer flag, reply byte 2 bit 0; counts for has_mouse */
  uint8_t pointer_flag1;  /* pointer flag, reply byte 2 bit 1; counts for has_mouse */
  uint8_t pointer_flag2;  /* pointer flag, reply byte 2 bit 2; counts for has_mouse */
  uint8_t pointer_flag4;  /* pointer flag, reply byte 2 bit 4; passed through */
  uint8_t pointer_flag3;  /* pointer flag, reply byte 2 bit 3; passed through */
  uint8_t interfaces;     /* USB interfaces of the clone: 0 while none is presented;
                             2 or more: composite */
  uint8_t keyboard_value; /* keyboard value, reply byte 4; non-zero counts for
                             has_keyboard */
  uint8_t keyboard_flag0; /* keyboard flag, reply byte 5 bit 0; passed through */
  uint8_t keyboard_flag1; /* keyboard flag, reply byte 5 bit 1; counts for has_keyboard */
  uint8_t keyboard_flag2; /* keyboard flag, reply byte 5 bit 2; counts for has_keyboard */
  uint8_t keyboard_flag3; /* keyboard flag, reply byte 5 bit 3; passed through */
  uint8_t extra_flag0;    /* flag, reply byte 6 bit 0; passed through */
  uint8_t extra_flag1;    /* flag, reply byte 6 bit 1; passed through */
} TavrinCaps;

/* Report rate of the cloned device (6 bytes). */
typedef struct TavrinRate {
  uint16_t native_interval_us; /* native report interval in microseconds;
                                  tavrin_rate_native_hz turns it into Hz */
  uint16_t value2;             /* second rate value, reply bytes 3-4; the box's,
                                  passed through */
  uint8_t flag0;               /* rate flag, reply byte 5 bit 0; passed through */
  uint8_t flag1;               /* rate flag, reply byte 5 bit 1; passed through */
} TavrinRate;

/* The box's statistics (30 bytes, packed: value3 and others are unaligned,
 * so copy the record or read its fields by value, never through a pointer
 * to a field). value0 to value7 are counters the box keeps for itself,
 * named by their place in the reply and passed through unchanged. */
typedef struct TAVRIN_PACKED TavrinStats {
  uint32_t value0;  /* box statistic, reply bytes 1-4 */
  uint32_t value1;  /* box statistic, reply bytes 5-8 */
  uint16_t value2;  /* box statistic, reply bytes 9-10 */
  uint32_t value3;  /* box statistic, reply bytes 11-14 */
  uint16_t value4;  /* box statistic, reply bytes 15-16 */
  uint32_t value5;  /* box statistic, reply bytes 17-20 */
  uint32_t value6;  /* box statistic, reply bytes 21-24 */
  uint32_t value7;  /* box statistic, reply bytes 25-28 */
  uint16_t session; /* the box's session number; changes when the box restarts */
} TavrinStats;

/* The link's own counters, kept by this library for the session (40
 * bytes); the box is not asked. */
typedef struct TavrinCounters {
  uint64_t frames_sent;     /* frames written to the box */
  uint64_t frames_received; /* whole frames decoded from the box */
  uint64_t checksum_errors; /* frames dropped for a bad checksum on the current port */
  uint64_t reconnects;      /* times the port was lost and found again */
  uint64_t restarts;        /* box restarts the session noticed and recovered from */
} TavrinCounters;

/* Imperfect-clone opt-in (3 bytes). */
typedef struct TavrinImperfectStatus {
  uint8_t allowed; /* 1 when opted in; required by rewrite rules and patches */
  uint8_t flag1;   /* imperfect-clone flag, reply byte 3; passed through */
  uint8_t flag2;   /* imperfect-clone flag, reply byte 4; passed through */
} TavrinImperfectStatus;

/* Emit pacing (12 bytes). The values other than mode are the box's,
 * named by their place in the reply and passed through. */
typedef struct TavrinEmitPaceStatus {
  uint8_t mode;      /* 0, 1 or 2 */
  uint8_t reserved0;
  uint16_t value;    /* the pacing value; 0 unless mode is 2 */
  uint16_t value2;   /* pacing value, reply bytes 5-6 */
  uint16_t optional; /* optional pacing value, reply bytes 7-8; 0 when none */
  uint16_t value4;   /* pacing value, reply bytes 9-10 */
  uint8_t flag;      /* pacing flag, reply byte 11 (0 or 1) */
  uint8_t reserved1;
} TavrinEmitPaceStatus;

/* Bearing (4 bytes). */
typedef struct TavrinBearing {
  uint16_t millis; /* bearing duration in milliseconds; 0 when none */
  uint8_t mode;    /* bearing mode, 0 or 1 */
  uint8_t reserved;
} TavrinBearing;

/* Render mode (3 bytes). */
typedef struct TavrinRenderStatus {
  uint8_t mode;   /* 0 to 3 */
  uint8_t flag_a; /* render flag, reply byte 3 (0 or 1); passed through */
  uint8_t flag_b; /* render flag, reply byte 4 (0 or 1); passed through */
} TavrinRenderStatus;

/* Spread (8 bytes). Both values are the box's, passed through. */
typedef struct TavrinSpreadStatus {
  uint16_t value0; /* spread value, reply bytes 2-3 */
  uint16_t reserved;
  uint32_t value1; /* spread value, reply bytes 4-7 */
} TavrinSpreadStatus;

/* Box queries. Each asks the box once and waits up to the query timeout
 * (1 s); none is retried. On TAVRIN_OK the record is written whole; on
 * failure it is left untouched: TAVRIN_ERR_TIMEOUT when the box did not
 * answer, TAVRIN_ERR_NO_VALID_REPLY when its answer was malformed,
 * TAVRIN_ERR_IO when the frame could not be written. A null device or out
 * pointer gives TAVRIN_ERR_INVALID_ARGUMENT ("null pointer"). */

/* The box's eleven health flags. */
TAVRIN_API TavrinStatus tavrin_device_query_health(const TavrinDevice *device, TavrinHealth *out);
/* The capabilities of the cloned device. Also records its button count
 * (at most 16): a lock on every button is re-sent for that many buttons
 * after a reconnect or a box restart. */
TAVRIN_API TavrinStatus tavrin_device_caps(const TavrinDevice *device, TavrinCaps *out);
/* The cloned device's report rate. */
TAVRIN_API TavrinStatus tavrin_device_query_rate(const TavrinDevice *device, TavrinRate *out);
/* The box's statistics, its session number among them. */
TAVRIN_API TavrinStatus tavrin_device_query_stats(const TavrinDevice *device, TavrinStats *out);
/* The session's link counters, read without asking the box; fails only
 * on a null argument. */
TAVRIN_API TavrinStatus tavrin_device_counters(const TavrinDevice *device, TavrinCounters *out);
/* The device the box clones (kind, name, identification bytes). */
TAVRIN_API TavrinStatus tavrin_device_device_info(const TavrinDevice *device,
                                                  TavrinDeviceInfo *out);
/* The imperfect-clone opt-in and its two flags. */
TAVRIN_API TavrinStatus tavrin_device_query_imperfect(const TavrinDevice *device,
                                                      TavrinImperfectStatus *out);
/* Movement riding. enabled: a duration is set; millis: its whole
 * milliseconds (0 when none). */
TAVRIN_API TavrinStatus tavrin_device_query_movement_riding(const TavrinDevice *device,
                                                            bool *enabled, uint32_t *millis);
/* The emit pacing option. */
TAVRIN_API TavrinStatus tavrin_device_query_emit_pace(const TavrinDevice *device,
                                                      TavrinEmitPaceStatus *out);
/* The bearing option: its duration (0 when none, at most 65535 ms) and mode. */
TAVRIN_API TavrinStatus tavrin_device_query_bearing(const TavrinDevice *device,
                                                    TavrinBearing *out);
/* The render option: its mode and two flags. */
TAVRIN_API TavrinStatus tavrin_device_query_render(const TavrinDevice *device,
                                                   TavrinRenderStatus *out);
/* The spread option's two values. */
TAVRIN_API TavrinStatus tavrin_device_query_spread(const TavrinDevice *device,
                                                   TavrinSpreadStatus *out);

/* Pure helpers on records; they touch neither a session nor the last error. */
/* True when the clone has a pointer: buttons is non-zero or one of
 * pointer_flag0, pointer_flag1, pointer_flag2 is set. */
TAVRIN_API bool tavrin_caps_has_mouse(TavrinCaps caps);
/* True when the clone has a keyboard: keyboard_value is non-zero or
 * keyboard_flag1 or keyboard_flag2 is set. */
TAVRIN_API bool tavrin_caps_has_keyboard(TavrinCaps caps);
/* True when the clone presents two or more USB interfaces. */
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

/* ---- Transforms ------------------------------------------------------ */

/* Transform ops (TavrinTransform.op). */
enum {
  TAVRIN_TRANSFORM_REMAP = 0,
  TAVRIN_TRANSFORM_SWAP = 1
};

/* One transform (14 bytes, passed by pointer): the box routes source onto
 * dest. Allowed: two different axes (swap or remap), or a button remapped
 * onto another button, a key or a media control; anything else fails with
 * TAVRIN_ERR_TRANSFORM_TARGET. */
typedef struct TavrinTransform {
  uint8_t op;       /* TAVRIN_TRANSFORM_* */
  uint8_t reserved; /* written 0, ignored on input */
  TavrinLockTarget source;
  TavrinLockTarget dest;
} TavrinTransform;

/* The box's transform table as read back (452 bytes). An axis is written
 * as target 0 to 3 with a zero usage, a usage as target 4. */
typedef struct TavrinTransforms {
  uint8_t flag;     /* the box's flag bit, passed through */
  uint8_t reserved; /* written 0 */
  uint16_t count;   /* at most 32 */
  TavrinTransform entries[32]; /* the first 32 in reply order; zero past count */
} TavrinTransforms;

/* Transforms are remembered and sent again after a reconnect or a box
 * restart; a failed call leaves the remembered set as it was. At most 32
 * are held per device, counted on the host (TAVRIN_ERR_TRANSFORMS_FULL);
 * adding a held (source, dest) pair again replaces it. */
TAVRIN_API TavrinStatus tavrin_device_transform(TavrinDevice *device,
                                                const TavrinTransform *transform);
/* Removes the (source, dest) pair; the op is not compared. A pair that is
 * not held is still sent to the box. */
TAVRIN_API TavrinStatus tavrin_device_untransform(TavrinDevice *device,
                                                  const TavrinTransform *transform);
/* Remaps src onto dst. The targets are checked before the handle. */
TAVRIN_API TavrinStatus tavrin_device_transform_remap(TavrinDevice *device, TavrinLockTarget src,
                                                      TavrinLockTarget dst);
/* Swaps axes a and b (TAVRIN_AXIS_*), checked before the handle. */
TAVRIN_API TavrinStatus tavrin_device_transform_swap(TavrinDevice *device, uint8_t a, uint8_t b);
/* Removes every transform. */
TAVRIN_API TavrinStatus tavrin_device_clear_transforms(TavrinDevice *device);
/* The box's own table; it may lack an entry the box refused (for naming a
 * field the clone does not have). */
TAVRIN_API TavrinStatus tavrin_device_query_transforms(TavrinDevice *device,
                                                       TavrinTransforms *out);

/* ---- Rewrite rules --------------------------------------------------- */

/* Traffic classes a rule applies to (TavrinRewriteRule.rewrite_class). */
enum {
  TAVRIN_REWRITE_HID_IN = 4,
  TAVRIN_REWRITE_HID_OUT = 5,
  TAVRIN_REWRITE_VENDOR_INTERRUPT = 6,
  TAVRIN_REWRITE_VENDOR_BULK = 7,
  TAVRIN_REWRITE_CONTROL = 8,
  TAVRIN_REWRITE_EMIT = 9,
  TAVRIN_REWRITE_ANY = 255
};

/* What a rule does to a matching packet. DROP goes on every class but
 * CONTROL and ANY; ANSWER to REPLY_REPLACE only on CONTROL. */
enum {
  TAVRIN_REWRITE_PASS = 0,
  TAVRIN_REWRITE_DROP = 1,
  TAVRIN_REWRITE_PATCH = 2,
  TAVRIN_REWRITE_REPLACE = 3,
  TAVRIN_REWRITE_ANSWER = 4,
  TAVRIN_REWRITE_STALL = 5,
  TAVRIN_REWRITE_NAK = 6,
  TAVRIN_REWRITE_REPLY_PATCH = 7,
  TAVRIN_REWRITE_REPLY_REPLACE = 8
};

/* One rewrite rule (558 bytes). Its identity is (class, id, direction,
 * match, mask); setting a held identity replaces that rule. Only the first
 * 16 match and mask bytes and 512 payload bytes are stored here: a longer
 * declared match or mask is padded with zeros, a longer payload cut. */
typedef struct TavrinRewriteRule {
  uint8_t rewrite_class; /* TAVRIN_REWRITE_HID_IN ... _ANY */
  uint8_t reserved;      /* written 0, ignored on input */
  uint16_t id;           /* passed to the box unchanged */
  uint8_t direction;     /* BOTH, IN (POSITIVE) or OUT (NEGATIVE) */
  uint8_t action;        /* TAVRIN_REWRITE_PASS ... _REPLY_REPLACE */
  uint16_t offset;       /* where a patch starts */
  uint16_t match_len;    /* must equal mask_len; at most 16 */
  uint16_t mask_len;
  uint16_t payload_len;
  uint8_t match[16];
  uint8_t mask[16];
  uint8_t payload[512];
} TavrinRewriteRule;

/* One rule of the box's table summary (14 bytes, packed: value32 sits at
 * offset 8 of the entry, unaligned within the table). */
typedef struct TAVRIN_PACKED TavrinRewriteEntry {
  uint8_t rewrite_class;
  uint8_t reserved0;
  uint16_t id;
  uint8_t direction;
  uint8_t action;
  uint8_t value8;   /* the box's per-rule values, passed through */
  uint8_t reserved1;
  uint32_t value32;
  uint16_t value16;
} TavrinRewriteEntry;

/* The box's rule table as read back (452 bytes). */
typedef struct TavrinRewriteTable {
  uint8_t flag;       /* the box's table flag, passed through */
  uint8_t table_byte; /* the box's table byte, passed through */
  uint16_t count;     /* at most 32 */
  TavrinRewriteEntry entries[32]; /* the first 32 in reply order; zero past count */
} TavrinRewriteTable;

/* Rules need the box's imperfect-clone opt-in (TAVRIN_ERR_IMPERFECT_CLONE_OFF
 * otherwise, with nothing sent). The box holds 32 rules
 * (TAVRIN_ERR_REWRITE_RULES_FULL) and 2048 payload bytes across them
 * (TAVRIN_ERR_REWRITE_POOL_FULL); a replaced rule's own payload does not
 * count against it. Rules are remembered and sent again after a reconnect
 * or a box restart; a failed call leaves the remembered rules as they were.
 * A declared match of 17 bytes or more fails at once with
 * TAVRIN_ERR_REWRITE_MATCH_TOO_LONG. */
TAVRIN_API TavrinStatus tavrin_device_set_rewrite(TavrinDevice *device,
                                                  const TavrinRewriteRule *rule);
/* Removes the rule with this identity; needs no opt-in. A rule that is not
 * held is still sent to the box. */
TAVRIN_API TavrinStatus tavrin_device_remove_rewrite(TavrinDevice *device,
                                                     const TavrinRewriteRule *rule);
/* Removes every rule. */
TAVRIN_API TavrinStatus tavrin_device_clear_rewrite(TavrinDevice *device);
/* The box's rule table, summarised. */
TAVRIN_API TavrinStatus tavrin_device_query_rewrite(TavrinDevice *device,
                                                    TavrinRewriteTable *out);
/* Rule `index` of the box's table, whole. */
TAVRIN_API TavrinStatus tavrin_device_query_rewrite_entry(TavrinDevice *device, uint8_t index,
                                                          TavrinRewriteRule *out);

/* ---- Patches --------------------------------------------------------- */

/* One descriptor or report patch (520 bytes). Sections 0 to 4; the header
 * values mean something to the box only. At most 507 data bytes fit one
 * frame (TAVRIN_ERR_PAYLOAD_TOO_LONG beyond); data_len above 512 is taken
 * as 512. */
typedef struct TavrinPatch {
  uint8_t section;
  uint8_t param1;
  uint8_t param2;
  uint8_t reserved; /* ignored on input; left alone by the entry query */
  uint16_t param16;
  uint16_t data_len;
  uint8_t data[512];
} TavrinPatch;

/* One staged patch as the box reports it (8 bytes). */
typedef struct TavrinPatchEntry {
  uint8_t section;
  uint8_t param1;
  uint8_t param2;
  uint8_t reserved;
  uint16_t param16;
  uint16_t value; /* the box's per-patch value, passed through */
} TavrinPatchEntry;

/* The staged set as read back (134 bytes). */
typedef struct TavrinPatchSet {
  bool flags[4];   /* the box's four flags, bit 0 first */
  uint16_t count;  /* at most 16 */
  TavrinPatchEntry entries[16]; /* the first 16 in reply order; zero past count */
} TavrinPatchSet;

/* Patches are staged on the box, then applied or cleared together. They
 * are not remembered: after a reconnect or a box restart stage them again.
 * Applying needs the imperfect-clone opt-in; applying and clearing make the
 * session watch the box closely for 5 s, in case it restarts. */
TAVRIN_API TavrinStatus tavrin_device_set_patch(TavrinDevice *device, const TavrinPatch *patch);
TAVRIN_API TavrinStatus tavrin_device_apply_patch(TavrinDevice *device);
TAVRIN_API TavrinStatus tavrin_device_clear_patch(TavrinDevice *device);
/* The staged set, summarised. */
TAVRIN_API TavrinStatus tavrin_device_query_patches(TavrinDevice *device, TavrinPatchSet *out);
/* Staged patch `index`, with its data. */
TAVRIN_API TavrinStatus tavrin_device_query_patch_entry(TavrinDevice *device, uint8_t index,
                                                        TavrinPatch *out);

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

/* The box's log levels (TavrinLogLine.level), least to most severe. */
typedef enum TavrinLogLevel {
  TAVRIN_LOG_TRACE = 0,
  TAVRIN_LOG_DEBUG = 1,
  TAVRIN_LOG_INFO = 2, /* also given to a line whose level byte is above 4 */
  TAVRIN_LOG_WARN = 3,
  TAVRIN_LOG_ERROR = 4
} TavrinLogLevel;

/* One log line of the box (513 bytes). */
typedef struct TavrinLogLine {
  uint8_t level;  /* a TavrinLogLevel, 0 to 4 */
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
/* A descriptor to wait on in poll/epoll/select (or a GLib or libuv loop)
 * beside descriptors of your own: it polls readable while a line is queued
 * (so tavrin_log_stream_try_recv would return one), and also once the
 * session is gone with nothing left queued (try_recv then returns false
 * for good: stop watching). It is level-triggered and shared by every log
 * stream of the session. It belongs to the library: never read, write or
 * close it; it stays valid while this stream handle lives. -1 for NULL or
 * when the system has no descriptor to spare. */
TAVRIN_API int tavrin_log_stream_fd(const TavrinLogStream *stream);

/* ---- Catch filters ------------------------------------------------------ */

/* Catch classes: input classes arrive decoded, traffic classes as packets. */
enum {
  TAVRIN_CATCH_BUTTON = 0,
  TAVRIN_CATCH_KEY = 1,
  TAVRIN_CATCH_MEDIA = 2,
  TAVRIN_CATCH_AXIS = 3,
  TAVRIN_CATCH_HID_IN = 4,
  TAVRIN_CATCH_HID_OUT = 5,
  TAVRIN_CATCH_VENDOR_INTERRUPT = 6,
  TAVRIN_CATCH_VENDOR_BULK = 7,
  TAVRIN_CATCH_CONTROL = 8,
  TAVRIN_CATCH_EMIT = 9,
  TAVRIN_CATCH_BUS = 10,
  TAVRIN_CATCH_CLIP_TRANSFER = 11,
  TAVRIN_CATCH_EVERY_CLASS = 255
};

/* What a subscription asks the box to report (6 bytes). class 255 with id
 * 0xFFFF is every class; id 0xFFFF is every id of the class. direction: 0
 * both, 1 press / positive motion / IN, 2 release / negative motion / OUT
 * (3 and 4 are refused by subscriptions). capture: how many bytes of a
 * traffic packet to attach, 0 for no limit. Filters with equal class, id
 * and direction share one of the box's 32 catch-table entries. */
typedef struct TAVRIN_ALIGNED(2) TavrinCatchFilter {
  uint8_t catch_class; /* TAVRIN_CATCH_* */
  uint8_t reserved;    /* written 0, ignored on input */
  uint16_t id;
  uint8_t direction;
  uint8_t capture;
} TavrinCatchFilter;

/* Pure constructors: they check nothing, never fail and leave the last
 * error alone; a record no filter can hold is refused by the subscription
 * that receives it. */
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_everything(void);
/* Writes the four input-class filters (button, key, media, axis) to
 * out[0..3]; NULL writes nothing. */
TAVRIN_API void tavrin_catch_filter_all_input(TavrinCatchFilter *out);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic(uint8_t catch_class, uint16_t id);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic_class(uint8_t catch_class);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch(TavrinUsage usage);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_class(uint8_t usage_class);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axis(uint8_t axis);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axes(void);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_direction(TavrinCatchFilter f,
                                                               uint8_t direction);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_capture(TavrinCatchFilter f,
                                                             uint8_t capture);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_press(TavrinCatchFilter f);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_inbound(TavrinCatchFilter f);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_release(TavrinCatchFilter f);
TAVRIN_API TavrinCatchFilter tavrin_catch_filter_outbound(TavrinCatchFilter f);
/* True when both occupy one catch-table entry (capture ignored). */
TAVRIN_API bool tavrin_catch_filter_same_address(TavrinCatchFilter a, TavrinCatchFilter b);
TAVRIN_API bool tavrin_catch_class_is_input(uint8_t catch_class);
TAVRIN_API bool tavrin_catch_class_is_traffic(uint8_t catch_class);

/* The box's own view of its catch table (284 bytes). Entries past count
 * hold the filter bytes FF 00 FF FF 00 00 and value 0. The meaning of the
 * other fields is the box's. */
typedef struct TavrinCatchEntry {
  TavrinCatchFilter filter;
  uint16_t value;
} TavrinCatchEntry;

typedef struct TavrinCatchState {
  uint8_t flag;
  uint32_t counter1;
  uint32_t counter2;
  int32_t signed_value; /* INT32_MIN when none */
  int16_t value16;
  uint32_t duration_ms; /* 0xFFFFFFFF when none */
  uint16_t count;       /* entries filled, at most 32 */
  TavrinCatchEntry entries[32];
} TavrinCatchState;

TAVRIN_API TavrinStatus tavrin_device_query_catch(const TavrinDevice *device,
                                                  TavrinCatchState *out);

/* ---- Event streams ------------------------------------------------------ */

/* Each subscription has its own queue of 256 events. When the reader falls
 * behind, the oldest queued event is dropped to make room and counted
 * (tavrin_event_stream_dropped); the library never waits for a slow
 * reader. */

typedef struct TavrinMotionEvent {
  int16_t x;
  int16_t y;
  int16_t wheel;
  int16_t pan;
} TavrinMotionEvent;

/* A usage report: the usages of one class held after a change. */
typedef struct TavrinUsageEvent {
  uint8_t usage_class;    /* TAVRIN_CLASS_* */
  uint8_t edge;           /* the direction of the change that caused it */
  uint16_t count;         /* usages filled, at most 256 */
  TavrinUsage usages[256]; /* in report order; entries past count are 0 */
} TavrinUsageEvent;

/* One USB packet or bus event (190 bytes); read it with the
 * tavrin_traffic_event_* accessors. */
typedef struct TavrinTrafficEvent {
  uint8_t catch_class; /* TAVRIN_CATCH_* (4 to 11) */
  uint8_t reserved;
  uint16_t id;
  uint8_t direction;
  uint8_t flags;
  uint16_t wire_len;     /* the packet's length on the bus */
  uint16_t captured_len; /* bytes in data, at most 180 */
  uint8_t data[180];
} TavrinTrafficEvent;

enum { TAVRIN_EVENT_MOTION = 0, TAVRIN_EVENT_USAGE = 1, TAVRIN_EVENT_TRAFFIC = 2 };

/* One caught event (1040 bytes). stamp is box time in microseconds on
 * clock `domain` (0 or 1); map it to host time with a TavrinTimeline. */
typedef struct TavrinCatchEvent {
  uint8_t kind; /* TAVRIN_EVENT_* */
  uint32_t stamp;
  uint8_t domain;
  union {
    TavrinMotionEvent motion;
    TavrinUsageEvent usage;
    TavrinTrafficEvent traffic;
  } u;
} TavrinCatchEvent;

/* A catch subscription's stream. Clones share its queue (each event goes to
 * one of them); freeing the last clone ends the subscription, on the
 * freeing thread (it may write to the box). A stream keeps its session
 * alive. */
typedef struct TavrinEventStream TavrinEventStream;

TAVRIN_API TavrinStatus tavrin_device_catch_events(const TavrinDevice *device,
                                                   const TavrinCatchFilter *filters,
                                                   size_t count, TavrinEventStream **out);
/* Waits without limit; TAVRIN_ERR_DISCONNECTED once the subscription has
 * ended (box reset) and nothing is left queued. */
TAVRIN_API TavrinStatus tavrin_event_stream_recv(TavrinEventStream *stream,
                                                 TavrinCatchEvent *out);
TAVRIN_API bool tavrin_event_stream_try_recv(TavrinEventStream *stream, TavrinCatchEvent *out);
TAVRIN_API bool tavrin_event_stream_recv_timeout(TavrinEventStream *stream, uint64_t timeout_ms,
                                                 TavrinCatchEvent *out);
TAVRIN_API bool tavrin_event_stream_is_connected(const TavrinEventStream *stream);
TAVRIN_API uint64_t tavrin_event_stream_dropped(const TavrinEventStream *stream);
TAVRIN_API TavrinEventStream *tavrin_event_stream_clone(const TavrinEventStream *stream);
TAVRIN_API void tavrin_event_stream_free(TavrinEventStream *stream);
/* A descriptor to wait on beside your own: readable while an event is
 * queued (so tavrin_event_stream_try_recv would return one), and also once
 * the subscription has ended with nothing left (try_recv then returns false
 * for good: stop watching). Level-triggered; shared by the stream's clones.
 * It belongs to the library: never read, write or close it; it stays valid
 * while any clone of the stream lives. -1 for NULL or when the system has
 * no descriptor to spare. */
TAVRIN_API int tavrin_event_stream_fd(const TavrinEventStream *stream);

/* Traffic-event accessors: pure, false / 0 / NULL for NULL. */
/* The payload bytes (after the setup packet for control and clip
 * transfers) and their number in *out_len. */
TAVRIN_API const uint8_t *tavrin_traffic_event_data(const TavrinTrafficEvent *event,
                                                    size_t *out_len);
/* The 8 setup bytes of a control or clip transfer, or NULL. */
TAVRIN_API const uint8_t *tavrin_traffic_event_setup(const TavrinTrafficEvent *event);
/* Fewer bytes captured than the packet had. */
TAVRIN_API bool tavrin_traffic_event_truncated(const TavrinTrafficEvent *event);
/* A rewrite rule of the box acted on the packet (classes 4 to 9). */
TAVRIN_API bool tavrin_traffic_event_rule_acted(const TavrinTrafficEvent *event);
TAVRIN_API bool tavrin_traffic_event_bulk_end_of_transfer(const TavrinTrafficEvent *event);
TAVRIN_API bool tavrin_traffic_event_bulk_zlp(const TavrinTrafficEvent *event);
TAVRIN_API bool tavrin_traffic_event_control_status(const TavrinTrafficEvent *event,
                                                    uint8_t *out);
TAVRIN_API bool tavrin_traffic_event_transfer_status(const TavrinTrafficEvent *event,
                                                     uint8_t *out);
/* Bus events: out[0] kind, out[1..3] its argument bytes. */
TAVRIN_API bool tavrin_traffic_event_bus_event(const TavrinTrafficEvent *event, uint8_t *out);
/* True when the report holds that usage. */
TAVRIN_API bool tavrin_usage_event_is_held(const TavrinUsageEvent *event, TavrinUsage usage);

/* ---- Input streams ------------------------------------------------------ */

enum { TAVRIN_INPUT_PRESS = 0, TAVRIN_INPUT_RELEASE = 1, TAVRIN_INPUT_MOTION = 2 };

/* One press or release of a usage, or one motion step (24 bytes). */
typedef struct TavrinInputEvent {
  uint8_t kind; /* TAVRIN_INPUT_* */
  uint32_t stamp;
  uint8_t domain;
  TavrinUsage usage; /* press and release; 0 for motion */
  int16_t x;         /* motion; 0 otherwise */
  int16_t y;
  int16_t wheel;
  int16_t pan;
} TavrinInputEvent;

/* Decoded input edges: the box reports usage snapshots, the stream turns
 * them into presses and releases. Filters must name input classes with
 * direction 0. One reader only: do not use one stream from two threads at
 * once. Freeing it ends its subscription. */
typedef struct TavrinInputStream TavrinInputStream;

TAVRIN_API TavrinStatus tavrin_device_input_events(const TavrinDevice *device,
                                                   const TavrinCatchFilter *filters,
                                                   size_t count, TavrinInputStream **out);
TAVRIN_API TavrinStatus tavrin_input_stream_recv(TavrinInputStream *stream,
                                                 TavrinInputEvent *out);
TAVRIN_API bool tavrin_input_stream_try_recv(TavrinInputStream *stream, TavrinInputEvent *out);
TAVRIN_API bool tavrin_input_stream_recv_timeout(TavrinInputStream *stream, uint64_t timeout_ms,
                                                 TavrinInputEvent *out);
TAVRIN_API bool tavrin_input_stream_is_connected(const TavrinInputStream *stream);
TAVRIN_API uint64_t tavrin_input_stream_dropped(const TavrinInputStream *stream);
/* The usages of a class the stream holds now; copies min(capacity, count). */
TAVRIN_API size_t tavrin_input_stream_held(const TavrinInputStream *stream, uint8_t usage_class,
                                           TavrinUsage *out, size_t capacity);
TAVRIN_API void tavrin_input_stream_free(TavrinInputStream *stream);
/* As tavrin_event_stream_fd, for this stream: readable while an input event
 * is pending or a caught event waits to be decoded (a caught event may
 * decode to no edge, so a try_recv after a wake-up can return false; the
 * descriptor is then quiet again), and once the stream has ended. */
TAVRIN_API int tavrin_input_stream_fd(TavrinInputStream *stream);

/* ---- Timeline ----------------------------------------------------------- */

/* Maps box timestamps onto the host monotonic clock. Host times are
 * nanoseconds since the timeline was made. No lock: one thread at a time. */
typedef struct TavrinTimeline TavrinTimeline;

typedef struct TavrinTimePoint {
  uint64_t host_ns; /* the event's host time, ns since the timeline was made */
  uint64_t box_us;  /* the stamp widened past its 32-bit wrap */
  uint64_t lag_ns;  /* how much later than the best case it arrived */
} TavrinTimePoint;

TAVRIN_API TavrinTimeline *tavrin_timeline_new(void);
TAVRIN_API void tavrin_timeline_free(TavrinTimeline *timeline);
/* now_ns: when the event arrived, ns since the timeline was made. False for
 * NULL arguments, a domain above 1 or a now_ns past the clock (the last two
 * set the last error). */
TAVRIN_API bool tavrin_timeline_observe(TavrinTimeline *timeline, const TavrinCatchEvent *event,
                                        uint64_t now_ns, TavrinTimePoint *out);
TAVRIN_API bool tavrin_timeline_observe_input(TavrinTimeline *timeline,
                                              const TavrinInputEvent *event, uint64_t now_ns,
                                              TavrinTimePoint *out);
TAVRIN_API void tavrin_timeline_reset(TavrinTimeline *timeline, uint8_t domain);
TAVRIN_API uint64_t tavrin_timeline_samples(const TavrinTimeline *timeline, uint8_t domain);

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

/* Clip commands (as trigger actions: 0 to 5). */
enum {
  TAVRIN_CLIP_START = 0,
  TAVRIN_CLIP_STOP = 1,
  TAVRIN_CLIP_PAUSE = 2,
  TAVRIN_CLIP_RESUME = 3,
  TAVRIN_CLIP_RESTART = 4,
  TAVRIN_CLIP_TOGGLE = 5
};

/* One step of playback; not tied to any device. */
typedef struct TavrinClipFrame TavrinClipFrame;
/* The ordered frames and gaps one append sends; not tied to any device. */
typedef struct TavrinClipBuilder TavrinClipBuilder;

/* A new empty frame (never NULL); free it with tavrin_clip_frame_free. */
TAVRIN_API TavrinClipFrame *tavrin_clip_frame_new(void);
TAVRIN_API void tavrin_clip_frame_free(TavrinClipFrame *frame);
/* Encoded length in bytes; 0 for NULL. Leaves the last error alone. */
TAVRIN_API size_t tavrin_clip_frame_byte_len(const TavrinClipFrame *frame);
TAVRIN_API TavrinStatus tavrin_clip_frame_clear(TavrinClipFrame *frame);
/* Adds an edge: action TAVRIN_ACTION_* (0 soft release, 1 press, 2 force
 * release). */
TAVRIN_API TavrinStatus tavrin_clip_frame_edge(TavrinClipFrame *frame, TavrinUsage usage,
                                               uint8_t action);
TAVRIN_API TavrinStatus tavrin_clip_frame_press(TavrinClipFrame *frame, TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_clip_frame_release(TavrinClipFrame *frame, TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_clip_frame_force_release(TavrinClipFrame *frame,
                                                        TavrinUsage usage);
/* Replace the frame's cursor motion, wheel or pan value. */
TAVRIN_API TavrinStatus tavrin_clip_frame_move(TavrinClipFrame *frame, int16_t dx, int16_t dy);
TAVRIN_API TavrinStatus tavrin_clip_frame_wheel(TavrinClipFrame *frame, int16_t value);
TAVRIN_API TavrinStatus tavrin_clip_frame_pan(TavrinClipFrame *frame, int16_t value);
/* Adds a raw report (data copied; may be NULL when len is 0). The
 * direction must be IN or OUT by the time the frame is appended. */
TAVRIN_API TavrinStatus tavrin_clip_frame_raw(TavrinClipFrame *frame, uint8_t endpoint,
                                              uint8_t direction, const uint8_t *data, size_t len);
/* Adds a control transfer (OUT data copied). */
TAVRIN_API TavrinStatus tavrin_clip_frame_transfer(TavrinClipFrame *frame, uint8_t target,
                                                   TavrinSetupPacket setup,
                                                   const uint8_t *out_data, size_t out_len);

/* A new empty builder (never NULL); free it with tavrin_clip_builder_free. */
TAVRIN_API TavrinClipBuilder *tavrin_clip_builder_new(void);
TAVRIN_API void tavrin_clip_builder_free(TavrinClipBuilder *builder);
/* Sum of the entries' encoded lengths; 0 for NULL. Leaves the last error
 * alone. */
TAVRIN_API size_t tavrin_clip_builder_byte_len(const TavrinClipBuilder *builder);
TAVRIN_API TavrinStatus tavrin_clip_builder_clear(TavrinClipBuilder *builder);
/* Appends a copy of the frame; the caller keeps its frame. */
TAVRIN_API TavrinStatus tavrin_clip_builder_frame(TavrinClipBuilder *builder,
                                                  const TavrinClipFrame *frame);
/* Appends a gap; a gap of 0 appends nothing. */
TAVRIN_API TavrinStatus tavrin_clip_builder_gap(TavrinClipBuilder *builder, uint16_t value);
/* Each of the following appends a new frame holding only what it names. */
TAVRIN_API TavrinStatus tavrin_clip_builder_move(TavrinClipBuilder *builder, int16_t dx,
                                                 int16_t dy);
TAVRIN_API TavrinStatus tavrin_clip_builder_wheel(TavrinClipBuilder *builder, int16_t value);
TAVRIN_API TavrinStatus tavrin_clip_builder_pan(TavrinClipBuilder *builder, int16_t value);
TAVRIN_API TavrinStatus tavrin_clip_builder_edge(TavrinClipBuilder *builder, TavrinUsage usage,
                                                 uint8_t action);
TAVRIN_API TavrinStatus tavrin_clip_builder_press(TavrinClipBuilder *builder, TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_clip_builder_release(TavrinClipBuilder *builder,
                                                    TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_clip_builder_force_release(TavrinClipBuilder *builder,
                                                          TavrinUsage usage);
TAVRIN_API TavrinStatus tavrin_clip_builder_raw(TavrinClipBuilder *builder, uint8_t endpoint,
                                                uint8_t direction, const uint8_t *data,
                                                size_t len);
TAVRIN_API TavrinStatus tavrin_clip_builder_transfer(TavrinClipBuilder *builder, uint8_t target,
                                                     TavrinSetupPacket setup,
                                                     const uint8_t *out_data, size_t out_len);

/* A handle on the one clip the box holds per session. Every handle of a
 * session addresses that same clip; each numbers its own append frames.
 * A handle keeps its session alive. */
typedef struct TavrinClip TavrinClip;

/* A 64-bit value placed at a 4-byte-aligned offset. */
typedef uint64_t TavrinUint64Align4 TAVRIN_ALIGNED(4);

/* The clip's status as the box reports it (1060 bytes, 4-byte aligned). */
typedef struct TavrinClipStatus {
  uint8_t state;       /* 0 to 3; 0 with counters[1] == 0: no content */
  uint8_t reserved[3];
  uint32_t counters[4];
  TavrinUint64Align4 value64; /* at offset 20 */
  uint32_t value32;
  uint16_t held_count;   /* min(usages held, 256) */
  TavrinUsage held[256]; /* usages the clip holds down; zero past held_count */
  uint8_t reserved2[2];
} TavrinClipStatus;

/* A usage trigger (8 bytes, passed by value): runs `action` (a clip
 * command 0 to 5) on an edge (0 both, 1 press, 2 release) of a physical
 * usage; with consume the triggering input is not passed on. */
typedef struct TavrinClipTrigger {
  TavrinUsage usage;
  uint8_t edge;
  uint8_t action;
  bool consume;
  uint8_t reserved;
} TavrinClipTrigger;

/* A packet trigger (46 bytes, passed by pointer): runs `action` on a USB
 * packet of a traffic class (HID IN 4, HID OUT 5, vendor interrupt 6,
 * vendor bulk 7, control 8, emit 9) and id (0xFFFF: every id) whose bytes,
 * ANDed with mask, equal match. With once_per_run it fires once per run
 * of matching packets: the first `selector` bytes select the stream, the
 * rest are the condition whose end ends a run. */
typedef struct TavrinClipPacketTrigger {
  uint8_t catch_class;
  uint8_t reserved;
  uint16_t id;
  uint8_t direction; /* TAVRIN_DIRECTION_BOTH, _IN or _OUT */
  uint8_t action;
  bool consume;
  bool once_per_run;
  uint8_t selector;
  uint8_t reserved2;
  uint16_t match_len; /* at most 16, equal to mask_len */
  uint16_t mask_len;
  uint8_t match[16];
  uint8_t mask[16];
} TavrinClipPacketTrigger;

/* A packet trigger as the box reports it, with the value it adds. */
typedef struct TavrinClipPacketTriggerEntry {
  TavrinClipPacketTrigger trigger;
  int16_t box_value;
} TavrinClipPacketTriggerEntry;

/* The clip's configuration as the box reports it (458 bytes). */
typedef struct TavrinClipSettings {
  uint8_t autolock; /* bit g set: blanket group g (0 to 4) */
  uint8_t loop;
  uint8_t retain;
  uint8_t flag2;
  uint8_t ride;
  uint8_t reserved;
  TavrinClipTrigger triggers[8];
  uint8_t trigger_count;
  uint8_t reserved2;
  TavrinClipPacketTriggerEntry packet_triggers[8];
  uint8_t packet_trigger_count;
  uint8_t reserved3;
} TavrinClipSettings;

/* A new handle on the session's clip. */
TAVRIN_API TavrinStatus tavrin_device_clip(const TavrinDevice *device, TavrinClip **out);
/* Releases the handle; the clip on the box is untouched. NULL is ignored. */
TAVRIN_API void tavrin_clip_free(TavrinClip *clip);
/* Checks every frame of the builder, then sends its entries in frames of
 * at most 512 bytes. Nothing is sent when a frame fails a check. Returns
 * once the frames are written; the box does not acknowledge them. */
TAVRIN_API TavrinStatus tavrin_clip_append(TavrinClip *clip, const TavrinClipBuilder *builder);
TAVRIN_API TavrinStatus tavrin_clip_start(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_stop(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_pause(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_resume(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_restart(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_toggle(TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_finalize(TavrinClip *clip);
/* Empties the clip's content; settings and triggers stay. */
TAVRIN_API TavrinStatus tavrin_clip_clear(TavrinClip *clip);
/* The settings are remembered and restored after a box restart. */
TAVRIN_API TavrinStatus tavrin_clip_set_loop(TavrinClip *clip, bool on);
TAVRIN_API TavrinStatus tavrin_clip_set_retain(TavrinClip *clip, bool on);
TAVRIN_API TavrinStatus tavrin_clip_set_ride(TavrinClip *clip, bool on);
/* Blanket groups (TAVRIN_BLANKET_*, 0 to 4) locked while the clip plays;
 * NULL or a count of 0 is the empty list. */
TAVRIN_API TavrinStatus tavrin_clip_set_autolock(TavrinClip *clip, const uint8_t *groups,
                                                 size_t count);
/* True when a box restart wiped content this session had appended: append
 * it again. Cleared by the next append or clear. False for NULL; leaves
 * the last error alone. */
TAVRIN_API bool tavrin_clip_lost(const TavrinClip *clip);
TAVRIN_API TavrinStatus tavrin_clip_query_status(const TavrinClip *clip, TavrinClipStatus *out);
TAVRIN_API TavrinStatus tavrin_clip_query_config(const TavrinClip *clip,
                                                 TavrinClipSettings *out);
/* True when one of the first held_count usages of the status has the
 * usage's class and id. False for NULL; leaves the last error alone. */
TAVRIN_API bool tavrin_clip_status_is_held(const TavrinClipStatus *status, TavrinUsage usage);

/* Binding a trigger with the (usage, edge) of a bound one replaces it. */
TAVRIN_API TavrinStatus tavrin_clip_bind(TavrinClip *clip, TavrinClipTrigger trigger);
TAVRIN_API TavrinStatus tavrin_clip_unbind(TavrinClip *clip, TavrinUsage usage, uint8_t edge);
/* A packet trigger is identified by class, id, direction, match and mask;
 * unbinding reads only those. */
TAVRIN_API TavrinStatus tavrin_clip_bind_packet(TavrinClip *clip,
                                                const TavrinClipPacketTrigger *trigger);
TAVRIN_API TavrinStatus tavrin_clip_unbind_packet(TavrinClip *clip,
                                                  const TavrinClipPacketTrigger *trigger);
/* Unbinds every trigger of both kinds. */
TAVRIN_API TavrinStatus tavrin_clip_clear_triggers(TavrinClip *clip);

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
/* Never waits; true when a notice was written. False both when nothing is
 * queued and when the session is gone and nothing is left. Leaves the last
 * error alone. */
TAVRIN_API bool tavrin_session_stream_try_recv(TavrinSessionStream *stream,
                                               TavrinSessionNotice *out);
/* Waits up to timeout_ms; true when a notice was written in time; false at
 * once when the session is gone and nothing is left. Leaves the last error
 * alone. */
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

/* ---- Firmware update ---------------------------------------------------- */

/* The box's firmware slots (20 bytes). Chip state 1 means the chip runs new
 * firmware it has not verified yet (probation); other states and the
 * values are the box's own. */
typedef struct TavrinFirmwareInfo {
  uint32_t chip0_value;
  uint8_t chip0_state;      /* as sent by the box */
  uint8_t chip1_present;    /* 0 or 1 */
  uint8_t chip1_value[4];   /* the reply's bytes, little-endian; 00 00 00 FF
                               when chip 1 is absent */
  uint8_t chip1_state;      /* as sent; 0xFF when chip 1 is absent */
  uint8_t reserved;
  uint32_t further_value;
  uint8_t first_flag;       /* 0 or 1 */
  uint8_t second_flag;      /* 0 or 1 */
  uint8_t reserved2[2];
} TavrinFirmwareInfo;

/* Called on the staging thread after each window of chunks the box has
 * acknowledged: image bytes sent and acknowledged so far, of total. */
typedef void (*TavrinProgressFn)(void *user_data, uint64_t sent, uint64_t total);

/* Stages image (image_len bytes) on chip target (0 or 1): waits while a
 * chip is on probation (up to 55 s), announces the image's length and
 * SHA-256, sends it in acknowledged windows of chunks and asks the box to
 * finish; the box checks the digest. progress may be NULL. Blocks the
 * calling thread until the box has staged the image or a step failed
 * (TAVRIN_ERR_UPDATE_FAILED with the box's reason, TAVRIN_ERR_TIMEOUT when
 * an answer does not come within 20 s). A failed staging is left as it is
 * on the box: cancel it with tavrin_device_abort_update, which may also be
 * called from another thread while the staging runs. */
TAVRIN_API TavrinStatus tavrin_device_stage_firmware(const TavrinDevice *device, uint8_t target,
                                                     const uint8_t *image, size_t image_len,
                                                     TavrinProgressFn progress, void *user_data);
/* Switches the box to the staged firmware (waits up to 60 s). */
TAVRIN_API TavrinStatus tavrin_device_activate_firmware(const TavrinDevice *device);
/* Cancels the update open on chip target (0 or 1). */
TAVRIN_API TavrinStatus tavrin_device_abort_update(const TavrinDevice *device, uint8_t target);
/* The box's firmware slots; *out is written whole on success. */
TAVRIN_API TavrinStatus tavrin_device_firmware_info(const TavrinDevice *device,
                                                    TavrinFirmwareInfo *out);

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_H */
