/*
 * libtavrin: drive a Tavrin USB input-proxy box from a host program.
 *
 * One header, plain C (C99 and later, and C++). Every function that can fail
 * returns a TavrinStatus; the calling thread's last error then holds a
 * message (tavrin_last_error_message). A successful call empties it.
 *
 * Thread safety: every function may be called from any thread. Handles may
 * be shared between threads; the objects behind them lock for themselves.
 * The last-error record is per thread: read it on the thread that made the
 * failing call, before that thread's next status-returning call.
 *
 * Handles are opaque pointers released by the family's _free function,
 * which ignores NULL. Array-filling functions take (array or NULL, capacity,
 * total or NULL): they write the full count to *total, copy
 * min(capacity, count) records and return the number copied.
 *
 * Text in records is NUL-terminated, truncated to the field size minus one
 * and zero-filled after the text.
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

#ifdef __cplusplus
}
#endif

#endif /* TAVRIN_H */
