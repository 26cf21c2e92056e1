// The clip description format read by `tavrinctl clip upload` and written
// by `tavrinctl record`: one entry per line.
//
//   # a comment; blank lines are skipped
//   gap N                    a pause of N (1 to 65535) in the box's unit
//   ITEM; ITEM; ...          one frame holding every item of the line
//
// Items (numbers are decimal or 0x hex; USAGE is button:N, key:N or
// media:N):
//   move DX DY               cursor motion (-32768 to 32767 each)
//   wheel N | pan N          wheel or pan motion
//   press USAGE | release USAGE | force-release USAGE
//   raw EP in|out [HEX]      a raw report on endpoint EP, bytes as hex
//   transfer TARGET REQTYPE REQ VALUE INDEX LENGTH [HEX]
//                            a control transfer; an OUT request (REQTYPE
//                            bit 7 clear) carries exactly LENGTH bytes
//
// A frame holds at most 8 edges and 8 raw reports and encodes to at most
// 512 bytes. Every error names its line; a file with an error yields
// nothing at all.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "cli.h"
#include <string_view>

#include "tavrin.h"

namespace tavrinctl {

struct BuilderFree {
  void operator()(TavrinClipBuilder* b) const { tavrin_clip_builder_free(b); }
};
using BuilderPtr = std::unique_ptr<TavrinClipBuilder, BuilderFree>;

struct ClipText {
  BuilderPtr builder;       // set on success
  std::size_t entries = 0;  // frames and gaps read
  int error_line = 0;       // 1-based; 0 on success
  std::string error;        // what is wrong with that line
};

ClipText parse_clip_text(std::istream& in);

}  // namespace tavrinctl
