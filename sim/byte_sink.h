// Where the box's output bytes go: the in-process transport's queue or the
// pty master. Each write() call is one write on the carrier; the box never
// calls write() from two threads at once.
#pragma once

#include <cstdint>
#include <span>

namespace tavrin::sim {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace tavrin::sim
