// Device: the session's log lines.
#include "device/logs.h"

namespace tavrin {

LogStream Device::logs() const { return LogStream(link_.log_queue()); }

}  // namespace tavrin
