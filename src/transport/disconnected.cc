#include "transport/disconnected.h"

namespace tavrin {

std::string Disconnected::describe() const { return "Disconnected"; }

Status Disconnected::write_all(std::span<const std::uint8_t>) {
  return Error::io("transport disconnected (reconnecting)");
}

Result<std::size_t> Disconnected::read(std::span<std::uint8_t>) { return std::size_t{0}; }

}  // namespace tavrin
