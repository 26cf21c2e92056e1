// Exports that report the library's fixed values and the last error.
#include <algorithm>
#include <cstring>

#include "capi/error.h"
#include "util/timings.h"
#include "tavrin.h"

namespace {
constexpr std::uint32_t kAbiVersion = 9;
constexpr const char* kVersionText = "3.4.2";

// Converts a duration to whole milliseconds as an unsigned 32-bit value for the C side.
constexpr std::uint32_t millis(std::chrono::milliseconds d) {
  return static_cast<std::uint32_t>(d.count());
}
}  // namespace

extern "C" {

TAVRIN_API uint32_t tavrin_abi_version(void) { return kAbiVersion; }

TAVRIN_API const char* tavrin_version_string(void) { return kVersionText; }

TAVRIN_API uint32_t tavrin_default_keepalive_cadence_ms(void) { return millis(tavrin::kKeepaliveCadence); }

TAVRIN_API uint32_t tavrin_default_query_timeout_ms(void) { return millis(tavrin::kQueryTimeout); }

TAVRIN_API uint32_t tavrin_default_transfer_timeout_ms(void) { return millis(tavrin::kTransferTimeout); }

TAVRIN_API size_t tavrin_last_error_message(char* buf, size_t buf_len) {
  return tavrin::capi::guard<size_t>(0, [&] {
    const std::string& message = tavrin::capi::last_error().message;
    // With a null buf or a buf_len of 0, nothing is written but the length is still returned, so a
    // caller can size a buffer first.
    if (buf != nullptr && buf_len >= 1) {
      // One byte is kept for the NUL: a 10-byte message into an 8-byte buffer copies 7 bytes, ends
      // them with a NUL and returns 10, so a result at or above buf_len means the text was cut.
      const size_t n = std::min(buf_len - 1, message.size());
      std::memcpy(buf, message.data(), n);
      buf[n] = '\0';
    }
    return message.size();
  });
}

TAVRIN_API uint8_t tavrin_last_error_proto_ver(void) {
  return tavrin::capi::guard<uint8_t>(0, [] { return tavrin::capi::last_error().proto; });
}

}  // extern "C"
