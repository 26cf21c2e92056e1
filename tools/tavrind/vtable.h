// The org.tavrin.Box1 interface: its methods, properties and signals, with
// argument names for introspection.
#pragma once

#include <systemd/sd-bus.h>

namespace tavrind {

const sd_bus_vtable* box_vtable();

}  // namespace tavrind
