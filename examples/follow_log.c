/* Prints a box's log lines as they arrive, for a while.
 *
 * usage: follow_log PATH [SECONDS]     (default 5 seconds)
 *
 * The session queues the box's newest 1024 lines from the moment it is
 * opened; a log stream reads that queue. Waiting with a timeout (rather
 * than tavrin_log_stream_recv, which waits without limit) lets the program
 * stop on time even when the box stays quiet.
 *
 * build: cc -std=c99 follow_log.c $(pkg-config --cflags --libs tavrin) -o follow_log
 */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tavrin.h"

/* Prints what went wrong with the last call on this thread (query_box.c
 * shows how to read a message of any length). */
static int fail(const char *what) {
  char msg[256];
  tavrin_last_error_message(msg, sizeof msg);
  fprintf(stderr, "follow_log: %s: %s\n", what, msg);
  return 1;
}

static const char *level_name(uint8_t level) {
  static const char *const names[] = {"trace", "debug", "info", "warn", "error"};
  return level < 5 ? names[level] : "?";
}

/* Milliseconds on a clock that never jumps. */
static long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Prints lines until the deadline; returns how many it printed. */
static unsigned long follow(TavrinLogStream *stream, long long deadline_ms) {
  unsigned long lines = 0;
  TavrinLogLine line;
  while (now_ms() < deadline_ms) {
    /* False after 200 ms without a line (our device handle keeps the
     * session, so the stream cannot end under us): look at the clock and
     * wait again. */
    if (!tavrin_log_stream_recv_timeout(stream, 200, &line)) continue;
    printf("[%s] %s\n", level_name(line.level), line.text);
    fflush(stdout);
    ++lines;
  }
  return lines;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: follow_log PATH [SECONDS]\n");
    return 2;
  }
  char *end = NULL;
  long seconds = argc == 3 ? strtol(argv[2], &end, 10) : 5;
  if (seconds <= 0 || (end && *end != '\0')) {
    fprintf(stderr, "follow_log: SECONDS must be a positive number\n");
    return 2;
  }

  TavrinDevice *dev = NULL;
  if (tavrin_device_open(argv[1], &dev) != TAVRIN_OK) return fail("opening the box");
  TavrinLogStream *stream = NULL;
  if (tavrin_device_logs(dev, &stream) != TAVRIN_OK) {
    int rc = fail("opening the log stream");
    tavrin_device_free(dev);
    return rc;
  }

  unsigned long lines = follow(stream, now_ms() + seconds * 1000);
  printf("%lu line(s) in %ld s\n", lines, seconds);

  tavrin_log_stream_free(stream);
  tavrin_device_free(dev);
  return 0;
}
