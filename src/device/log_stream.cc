#include "device/log_stream.h"

namespace tavrin {

Result<LogLine> LogStream::recv() const {
  auto line = queue_->pop();
  if (!line) return Error::device_disconnected();
  return std::move(*line);
}

std::optional<LogLine> LogStream::try_recv() const { return queue_->try_pop(); }

}  // namespace tavrin
