// D-Bus errors of the service: one error name per library status
// (org.tavrin.Error.LockScaleRange for TAVRIN_ERR_LOCK_SCALE_RANGE), so a
// client can tell failures apart without parsing messages.
#pragma once

#include <systemd/sd-bus.h>

#include <string>

#include "tavrin.h"

namespace tavrind {

// "org.tavrin.Error." followed by the status name in camel case.
std::string error_name(TavrinStatus status);

// Fills `error` from a failed library call (the calling thread's last error
// gives the message) and returns the negative value a method handler
// returns so that sd-bus replies with it.
int library_error(sd_bus_error* error, TavrinStatus status);

// Fills `error` with org.tavrin.Error.InvalidArgument and `message`; for
// arguments the service itself refuses before calling the library.
int bad_argument(sd_bus_error* error, const std::string& message);

}  // namespace tavrind
