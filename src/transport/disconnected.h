// The transport a link holds while its port is gone and it reconnects:
// writes fail at once instead of blocking, reads find nothing.
//
// Concurrency: no state; any thread may call anything at any time.
#pragma once

#include "transport/transport.h"

namespace tavrin {

class Disconnected final : public Transport {
 public:
  std::string describe() const override;
  // Always fails with "io error: transport disconnected (reconnecting)".
  Status write_all(std::span<const std::uint8_t> bytes) override;
  // Returns 0 at once.
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
};

}  // namespace tavrin
