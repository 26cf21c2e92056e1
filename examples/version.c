/* Prints the library's version and ABI: the smallest complete program. The
 * header's macros give the version compiled against; the functions give
 * the library the program runs with, and a different ABI means the program
 * must be rebuilt.
 *
 * build: cc -std=c99 version.c $(pkg-config --cflags --libs tavrin) -o version
 */
#include <stdio.h>

#include "tavrin.h"

int main(void) {
  printf("libtavrin %s (ABI %u)\n", tavrin_version_string(), (unsigned)tavrin_abi_version());
  printf("built against %d.%d.%d (ABI %d)\n", TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR,
         TAVRIN_VERSION_PATCH, TAVRIN_ABI_VERSION);
  if (tavrin_abi_version() != TAVRIN_ABI_VERSION) {
    fprintf(stderr, "version: the library's ABI differs from the header's; rebuild\n");
    return 1;
  }
  printf("query timeout %u ms, transfer timeout %u ms, keepalive every %u ms\n",
         (unsigned)tavrin_default_query_timeout_ms(),
         (unsigned)tavrin_default_transfer_timeout_ms(),
         (unsigned)tavrin_default_keepalive_cadence_ms());
  return 0;
}
