// Runs the reader's hello test and the hello's protocol version on
// arbitrary (sequence byte, payload) pairs: a frame is a hello exactly when
// it is a reply on sequence byte 0 whose payload starts with 0, and the
// version it reports is the one a version reply decodes to.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "link/hello.h"
#include "protocol/resp.h"

using tavrin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t type_byte = data[0];
  const std::uint8_t seq = data[1];
  const std::span<const std::uint8_t> payload(data + 2, size - 2);
  if (!tavrin::is_known_frame_type(type_byte)) return 0;
  const auto type = static_cast<tavrin::FrameType>(type_byte);
  const bool hello = tavrin::is_hello(type, seq, payload);
  check(hello == (type == tavrin::FrameType::Reply && seq == 0 && !payload.empty() &&
                  payload[0] == 0));
  const auto proto = tavrin::hello_protocol_version(payload);
  const auto resp = tavrin::parse_resp(payload);
  const tavrin::Version* version = tavrin::resp_as<tavrin::Version>(resp);
  check(proto.has_value() == (version != nullptr));
  if (proto) {
    check(*proto == version->proto);
    check(payload.size() >= 11 && payload[1] == *proto);
  }
  return 0;
}
