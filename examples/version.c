/* Prints the library's version and ABI: the smallest complete program. */
#include <stdio.h>

#include "tavrin.h"

int main(void) {
  printf("libtavrin %s (ABI %u)\n", tavrin_version_string(), (unsigned)tavrin_abi_version());
  printf("query timeout %u ms, transfer timeout %u ms, keepalive every %u ms\n",
         (unsigned)tavrin_default_query_timeout_ms(),
         (unsigned)tavrin_default_transfer_timeout_ms(),
         (unsigned)tavrin_default_keepalive_cadence_ms());
  return 0;
}
