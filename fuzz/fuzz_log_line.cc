// Turns arbitrary log-frame payloads into log lines and checks them: the
// level is 0 to 4 (the payload's level byte, or 2), the text is valid UTF-8
// and equals the payload's text whenever that already was valid UTF-8;
// the bounded log queue keeps its capacity whatever is pushed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.h"
#include "link/logs.h"
#include "util/utf8.h"

using tavrin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const tavrin::LogLine line = tavrin::logs::line_from_payload(payload);
  check(line.level <= 4);
  check(tavrin::is_valid_utf8(line.text));
  if (payload.empty()) {
    check(line.level == 2 && line.text.empty());
    return 0;
  }
  check(line.level == (payload[0] < 5 ? payload[0] : 2));
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  if (tavrin::is_valid_utf8(raw)) check(line.text == raw);
  // Each replaced byte grows to at most three, so the text stays bounded.
  check(line.text.size() <= 3 * (size - 1));

  // A small queue, overfilled with this line: the newest lines stay.
  tavrin::LogQueue queue(4);
  for (int i = 0; i < 6; ++i) tavrin::logs::push(queue, line);
  check(queue.size() == 4);
  return 0;
}
