// The heap cell behind a TavrinLogStream handle, and the conversion of a
// log line into its C record.
#pragma once

#include "device/log_stream.h"
#include "tavrin.h"
#include "types/log.h"

struct TavrinLogStream {
  tavrin::LogStream stream;
};

namespace tavrin::capi {

// Level, then at most 511 bytes of the text (a byte cut), NUL, zeros.
TavrinLogLine log_line_to_c(const LogLine& line);

}  // namespace tavrin::capi
