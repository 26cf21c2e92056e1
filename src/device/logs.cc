// Device: the session's log lines.
#include "device/device.h"

namespace tavrin {

LogStream Device::logs() const { return LogStream(link_.log_queue()); }

}  // namespace tavrin
