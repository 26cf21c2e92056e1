/* Opens a box and prints what it reports about itself and its clone.
 *
 * usage: query_box [PATH]     (without PATH: the first box found)
 *
 * Exit codes: 0 done, 1 a call failed, 3 no box found, 4 the box speaks
 * another protocol version than this library.
 *
 * build: cc -std=c99 query_box.c $(pkg-config --cflags --libs tavrin) -o query_box
 */
#include <stdio.h>
#include <stdlib.h>

#include "tavrin.h"

/* Prints the calling thread's last error in full and gives exit code 1.
 * The message has no fixed size: a sizing call (NULL, 0) returns its
 * length, then a buffer of length + 1 bytes takes it with its NUL. */
static int fail(const char *what) {
  size_t len = tavrin_last_error_message(NULL, 0);
  char *msg = malloc(len + 1);
  if (msg) {
    tavrin_last_error_message(msg, len + 1);
    fprintf(stderr, "query_box: %s: %s\n", what, msg);
    free(msg);
  }
  return 1;
}

/* Opening tells apart "no box" and "wrong protocol" from other failures. */
static int open_box(const char *path, TavrinDevice **dev) {
  TavrinStatus st = path ? tavrin_device_open(path, dev) : tavrin_device_find(dev);
  switch (st) {
    case TAVRIN_OK:
      return 0;
    case TAVRIN_ERR_NOT_FOUND:
      fprintf(stderr, "query_box: no box found\n");
      return 3;
    case TAVRIN_ERR_PROTOCOL_VERSION:
      fprintf(stderr, "query_box: the box speaks protocol %u; this library speaks 9\n",
              (unsigned)tavrin_last_error_proto_ver());
      return 4;
    default:
      return fail("opening the box");
  }
}

static int print_all(const TavrinDevice *dev) {
  TavrinVersion v;
  TavrinDeviceInfo info;
  TavrinCaps caps;
  TavrinRate rate;
  TavrinStats stats;
  TavrinCounters c;
  float hz = 0.0f;

  if (tavrin_device_query_version(dev, &v) != TAVRIN_OK) return fail("version");
  printf("box \"%s\": protocol %u, firmware %u.%u.%u\n", v.name, (unsigned)v.proto,
         (unsigned)v.version_bytes[0], (unsigned)v.version_bytes[1],
         (unsigned)v.version_bytes[2]);

  if (tavrin_device_device_info(dev, &info) != TAVRIN_OK) return fail("clone");
  printf("clone: \"%s\" (kind %u)\n", info.name, (unsigned)info.kind);

  if (tavrin_device_caps(dev, &caps) != TAVRIN_OK) return fail("caps");
  printf("caps: %u buttons, mouse %s, keyboard %s, composite %s\n", (unsigned)caps.buttons,
         tavrin_caps_has_mouse(caps) ? "yes" : "no", tavrin_caps_has_keyboard(caps) ? "yes" : "no",
         tavrin_caps_is_composite(caps) ? "yes" : "no");

  if (tavrin_device_query_rate(dev, &rate) != TAVRIN_OK) return fail("rate");
  if (tavrin_rate_native_hz(rate, &hz))
    printf("rate: every %u us (%.0f Hz)\n", (unsigned)rate.native_interval_us, hz);
  else
    printf("rate: unknown\n");

  if (tavrin_device_query_stats(dev, &stats) != TAVRIN_OK) return fail("stats");
  printf("stats: session %u, values %lu %lu %u %lu %u %lu %lu %lu\n", (unsigned)stats.session,
         (unsigned long)stats.value0, (unsigned long)stats.value1, (unsigned)stats.value2,
         (unsigned long)stats.value3, (unsigned)stats.value4, (unsigned long)stats.value5,
         (unsigned long)stats.value6, (unsigned long)stats.value7);

  /* The link's own counters: kept by the library, no round trip. */
  if (tavrin_device_counters(dev, &c) != TAVRIN_OK) return fail("counters");
  printf("link: %llu frames sent, %llu received, %llu checksum errors\n",
         (unsigned long long)c.frames_sent, (unsigned long long)c.frames_received,
         (unsigned long long)c.checksum_errors);
  return 0;
}

int main(int argc, char **argv) {
  if (argc > 2) {
    fprintf(stderr, "usage: query_box [PATH]\n");
    return 2;
  }
  TavrinDevice *dev = NULL;
  int rc = open_box(argc == 2 ? argv[1] : NULL, &dev);
  if (rc != 0) return rc;
  rc = print_all(dev);
  tavrin_device_free(dev); /* ends the session: this is its only handle */
  return rc;
}
