/* A program outside the source tree, built against an installed libtavrin:
 * opens the box on the port given and prints its name.
 * usage: consumer PORT */
#include <stdio.h>

#include <tavrin.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  if (tavrin_abi_version() != TAVRIN_ABI_VERSION) return 3;
  TavrinDevice *device = NULL;
  if (tavrin_device_open(argv[1], &device) != TAVRIN_OK) {
    char message[256];
    tavrin_last_error_message(message, sizeof message);
    fprintf(stderr, "consumer: %s\n", message);
    return 1;
  }
  TavrinVersion version;
  const TavrinStatus status = tavrin_device_query_version(device, &version);
  tavrin_device_free(device);
  if (status != TAVRIN_OK) return 1;
  printf("%s\n", version.name);
  return 0;
}
