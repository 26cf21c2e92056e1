// Checking and adding one raw report or control transfer to a clip frame,
// shared by the frame exports and the builder exports (a builder takes each
// such item as a frame of its own).
//
// The item's own arguments are checked first; a null `frame` then stands
// for a null handle of the caller's and fails with `null_handle`. Run these
// inside guard_status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavrin.h"
#include "types/clip_frame.h"

namespace tavrin::capi {

TavrinStatus add_raw(ClipFrame* frame, std::string_view null_handle, std::uint8_t endpoint,
                     std::uint8_t direction, const std::uint8_t* data, std::size_t len);

TavrinStatus add_transfer(ClipFrame* frame, std::string_view null_handle, std::uint8_t target,
                          const TavrinSetupPacket& setup, const std::uint8_t* out_data,
                          std::size_t out_len);

}  // namespace tavrin::capi
