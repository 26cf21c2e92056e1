// A C-boundary session on a simulated box over the in-process transport,
// with no handshake: tests drive it through the exports and look at what
// the box received, what it holds and what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capi/device_handle.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "tavrin.h"

namespace tavrin::testing {

class SimSession : public ::testing::Test {
 protected:
  using Bytes = std::vector<std::uint8_t>;

  ~SimSession() override { tavrin_device_free(dev); }

  // Payloads of the frames of one type the box has received.
  std::vector<Bytes> sent(FrameType type) const {
    std::vector<Bytes> out;
    for (const auto& f : box->frames().of_type(type)) out.push_back(f.payload);
    return out;
  }
  // The payloads of the query frames the box has received.
  std::vector<Bytes> queries() const { return sent(FrameType::Query); }
  void forget_frames() { box->clear_frames(); }

  void allow_imperfect(bool allowed) {
    box->update_config([allowed](sim::BoxConfig& c) { c.options.imperfect.allowed = allowed; });
  }

  const Device& device() const { return dev->device; }
  Locked<DesiredState> desired() const { return dev->device.link().desired(); }

  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport = sim::make_memory_transport(box);
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(transport)};
};

}  // namespace tavrin::testing
