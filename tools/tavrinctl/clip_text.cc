/*
 * Turns a clip description into a TavrinClipBuilder. parse_clip_text reads line by line, cuts each
 * line at '#', trims it and skips blank lines. It hands every other line to read_line, which
 * appends either a gap or one frame that FrameReader builds from the line's ';'-separated items.
 * The first bad line stops the parse and returns that line's number and message with no builder;
 * otherwise the builder and the count of entries come back.
 */
#include "clip_text.h"

#include <cstdio>
#include <vector>

namespace tavrinctl {

namespace {

// These limits are checked by FrameReader::finish after all items of a line are added, and they
// match the limits stated in the clip help.
constexpr std::size_t kMaxEdges = 8;
constexpr std::size_t kMaxRawReports = 8;
constexpr std::size_t kMaxFrameBytes = 512;

// The deleter frees a reader's frame when the FrameReader is destroyed, which in read_line is
// after the frame was handed to the builder.
struct FrameFree {
  void operator()(TavrinClipFrame* f) const { tavrin_clip_frame_free(f); }
};
using FramePtr = std::unique_ptr<TavrinClipFrame, FrameFree>;

std::string_view trim(std::string_view s) {
  // Carriage returns are stripped along with spaces and tabs, so CRLF files parse the same; a
  // string of only these characters gives an empty view.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Empty pieces are kept: "a;;b" gives "a", "", "b", and a trailing separator gives a final "",
// which read_line rejects.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const auto next = s.find(sep, at);
    out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

// Only single spaces separate words: a tab is trimmed from the ends of a word but not treated as a
// separator inside one.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::string_view w : split(s, ' ')) {
    w = trim(w);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

std::optional<std::vector<uint8_t>> parse_hex(std::string_view text) {
  // The text is taken two characters at a time as a 0x byte, so "01ff" gives 0x01 0xff, odd
  // lengths are refused, and empty text gives no bytes.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto byte = try_parse_number(std::string("0x") + std::string(text.substr(i, 2)), 0, 255);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return out;
}

// Builds one frame from the items of a line; the error text on failure.
class FrameReader {
 public:
  std::string add(const std::vector<std::string_view>& w) {
    // read_line never passes an empty item, so w[0] always exists.
    const std::string_view verb = w[0];
    if (verb == "move") return motion(w);
    if (verb == "wheel" || verb == "pan") return single(w);
    if (verb == "press") return edge(w, TAVRIN_ACTION_PRESS);
    if (verb == "release") return edge(w, TAVRIN_ACTION_SOFT_RELEASE);
    if (verb == "force-release") return edge(w, TAVRIN_ACTION_FORCE_RELEASE);
    if (verb == "raw") return raw(w);
    if (verb == "transfer") return transfer(w);
    return "unknown item '" + std::string(verb) +
           "' (expected move, wheel, pan, press, release, force-release, raw or transfer)";
  }

  std::string finish() const {
    // The counts are checked only after the whole line is read, and the encoded length is asked of
    // the library, not computed here.
    if (edges_ > kMaxEdges) return "a frame holds at most 8 edges";
    if (raws_ > kMaxRawReports) return "a frame holds at most 8 raw reports";
    const std::size_t len = tavrin_clip_frame_byte_len(frame_.get());
    if (len > kMaxFrameBytes) {
      return "the frame encodes to " + std::to_string(len) + " bytes, over 512; split the line";
    }
    return {};
  }

  TavrinClipFrame* frame() const { return frame_.get(); }

 private:
  std::string motion(const std::vector<std::string_view>& w) {
    if (w.size() != 3) return "move takes DX DY";
    const auto dx = try_parse_number(w[1], -32768, 32767);
    const auto dy = try_parse_number(w[2], -32768, 32767);
    if (!dx || !dy) return "move takes DX DY from -32768 to 32767";
    // Both values are range-checked to int16 before the casts, so the casts cannot wrap.
    tavrin_clip_frame_move(frame(), static_cast<int16_t>(*dx), static_cast<int16_t>(*dy));
    return {};
  }

  std::string single(const std::vector<std::string_view>& w) {
    const auto v = w.size() == 2 ? try_parse_number(w[1], -32768, 32767) : std::nullopt;
    if (!v) return std::string(w[0]) + " takes one value from -32768 to 32767";
    const auto value = static_cast<int16_t>(*v);
    if (w[0] == "wheel") {
      tavrin_clip_frame_wheel(frame(), value);
    } else {
      tavrin_clip_frame_pan(frame(), value);
    }
    return {};
  }

  std::string edge(const std::vector<std::string_view>& w, uint8_t action) {
    const auto usage = w.size() == 2 ? parse_usage_text(w[1]) : std::nullopt;
    // The library may also refuse a usage, for example a button or key number above 255, and that
    // gives the same message; edges_ counts only accepted edges.
    if (!usage || tavrin_clip_frame_edge(frame(), *usage, action) != TAVRIN_OK) {
      return std::string(w[0]) + " takes one usage: button:N or key:N (N up to 255) or media:N";
    }
    ++edges_;
    return {};
  }

  std::string raw(const std::vector<std::string_view>& w) {
    if (w.size() != 3 && w.size() != 4) return "raw takes EP in|out [HEX]";
    const auto ep = try_parse_number(w[1], 0, 15);
    if (!ep) return "raw endpoint is 0 to 15";
    uint8_t direction;
    if (w[2] == "in") {
      direction = TAVRIN_DIRECTION_IN;
    } else if (w[2] == "out") {
      direction = TAVRIN_DIRECTION_OUT;
    } else {
      return "raw direction is in or out";
    }
    // HEX is optional; without it the report carries no data bytes.
    const auto data = w.size() == 4 ? parse_hex(w[3]) : std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{});
    if (!data) return "raw data is hex bytes, such as 01ff";
    tavrin_clip_frame_raw(frame(), static_cast<uint8_t>(*ep), direction, data->data(),
                          data->size());
    ++raws_;
    return {};
  }

  std::string transfer(const std::vector<std::string_view>& w) {
    if (w.size() != 7 && w.size() != 8) {
      return "transfer takes TARGET REQTYPE REQ VALUE INDEX LENGTH [HEX]";
    }
    std::optional<long> v[6];
    // The first three values (TARGET, REQTYPE, REQ) must be 0 to 255 and the last three (VALUE,
    // INDEX, LENGTH) 0 to 65535. v[0] is the target, and v[1] to v[5] fill the setup packet in
    // order.
    for (int i = 0; i < 6; ++i) v[i] = try_parse_number(w[1 + i], 0, i < 3 ? 255 : 65535);
    for (const auto& x : v) {
      if (!x) return "transfer values: TARGET, REQTYPE, REQ 0 to 255; VALUE, INDEX, LENGTH 0 to 65535";
    }
    const auto data = w.size() == 8 ? parse_hex(w[7]) : std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{});
    if (!data) return "transfer data is hex bytes, such as 01ff";
    const TavrinSetupPacket setup{static_cast<uint8_t>(*v[1]), static_cast<uint8_t>(*v[2]),
                                  static_cast<uint16_t>(*v[3]), static_cast<uint16_t>(*v[4]),
                                  static_cast<uint16_t>(*v[5])};
    // Bit 7 of the request type marks an IN request, which carries no data. For example, REQTYPE
    // 0x21 with LENGTH 2 needs two bytes such as 0102, while 0xA1 with any LENGTH needs none.
    const std::size_t needed = (setup.request_type & 0x80) ? 0 : setup.length;
    if (data->size() != needed) {
      return "transfer needs " + std::to_string(needed) + " data bytes (LENGTH for an OUT "
             "request, none for an IN one) and has " + std::to_string(data->size());
    }
    tavrin_clip_frame_transfer(frame(), static_cast<uint8_t>(*v[0]), setup, data->data(),
                               data->size());
    return {};
  }

  FramePtr frame_{tavrin_clip_frame_new()};
  std::size_t edges_ = 0;
  std::size_t raws_ = 0;
};

// One line into the builder; the error text on failure.
std::string read_line(std::string_view line, TavrinClipBuilder* builder) {
  const auto first = words(line);
  // A gap is recognised only as the first word of a line, and it must be the whole line: "gap 5;
  // move 1 1" has too many words and fails.
  if (first.size() >= 1 && first[0] == "gap") {
    const auto v = first.size() == 2 ? try_parse_number(first[1], 1, 65535) : std::nullopt;
    if (!v) return "gap takes one value from 1 to 65535";
    tavrin_clip_builder_gap(builder, static_cast<uint16_t>(*v));
    return {};
  }
  FrameReader reader;
  for (std::string_view item : split(line, ';')) {
    const auto w = words(item);
    if (w.empty()) return "empty item (two ';' in a row, or one at the end)";
    if (std::string e = reader.add(w); !e.empty()) return e;
  }
  if (std::string e = reader.finish(); !e.empty()) return e;
  // The frame joins the builder only after finish accepts it, so a failing line adds nothing.
  tavrin_clip_builder_frame(builder, reader.frame());
  return {};
}

}  // namespace

ClipText parse_clip_text(std::istream& in) {
  ClipText out;
  BuilderPtr builder(tavrin_clip_builder_new());
  std::string line;
  // Every line is counted, including blank and comment lines, so error_line matches the line
  // number in the file.
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view text = line;
    // '#' anywhere on a line ends it, even after items.
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
      text = text.substr(0, hash);
    }
    text = trim(text);
    if (text.empty()) continue;
    if (std::string e = read_line(text, builder.get()); !e.empty()) {
      out.error_line = number;
      out.error = std::move(e);
      return out;
    }
    // entries counts gaps and frames alike, one for each non-blank line accepted.
    ++out.entries;
  }
  out.builder = std::move(builder);
  return out;
}

}  // namespace tavrinctl
