/*
 * Shows the progress of a firmware transfer as a bar redrawn in place, as plain lines, or as JSON
 * lines. start records the begin time; each update call takes the bytes sent and the total,
 * derives a rate and the time left, and prints one record; finish ends the bar's line. The rate is
 * measured from the first update onward, so time spent before the first window does not drag it
 * down. Until a second, later point with more bytes exists, the rate falls back to bytes since
 * start.
 */
#include "flash_progress.h"

#include <string>

namespace tavrinctl {

namespace {

constexpr int kBarWidth = 30;

// "812.3 KiB", "1.0 MiB", "512 B".
std::string human_bytes(double bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else if (bytes < 1024.0 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
  }
  return text;
}

// "m:ss", or "--:--" while the rate is unknown.
std::string clock_text(double seconds) {
  // Covers the -1 that update passes when the rate is zero, NaN (which fails seconds >= 0), and
  // anything beyond 359999 seconds.
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  // Rounds to whole seconds, and minutes do not roll into hours: 125.4 gives "2:05" and 3700 gives
  // "61:40".
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

void FlashProgress::start() { started_ = Clock::now(); }

double FlashProgress::rate(std::uint64_t sent, Clock::time_point now) const {
  // Falls back to the rate since start when update has not yet been called, when no time has
  // passed since the first update, or when no bytes have been added since it.
  if (first_at_ == Clock::time_point{} || now <= first_at_ || sent <= first_sent_) {
    const double since_start = std::chrono::duration<double>(now - started_).count();
    return since_start > 0 ? static_cast<double>(sent) / since_start : 0;
  }
  const double elapsed = std::chrono::duration<double>(now - first_at_).count();
  // For example, 4096 bytes at the first update and 12288 two seconds later give 4096 bytes/s.
  return static_cast<double>(sent - first_sent_) / elapsed;
}

void FlashProgress::update(std::uint64_t sent, std::uint64_t total) {
  const auto now = Clock::now();
  // The rate is computed before first_at_ is set, so the first update always uses the since-start
  // rate.
  const double per_second = rate(sent, now);
  if (first_at_ == Clock::time_point{}) {
    first_at_ = now;
    first_sent_ = sent;
  }
  const double share = total == 0 ? 1.0 : static_cast<double>(sent) / static_cast<double>(total);
  const double left = per_second > 0 ? static_cast<double>(total - sent) / per_second : -1;
  if (style_ == Style::Json) {
    std::fprintf(out_,
                 "{\"event\":\"progress\",\"sent\":%llu,\"total\":%llu,"
                 "\"bytes_per_second\":%.0f}\n",
                 static_cast<unsigned long long>(sent), static_cast<unsigned long long>(total),
                 per_second);
  } else if (style_ == Style::Bar) {
    // A share of 0.5 fills 15 of the 30 cells with '#' and the rest with '.'.
    const int filled = static_cast<int>(share * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    // "\r" returns to the start of the line and "\x1b[K" erases whatever the previous, longer
    // drawing left behind.
    std::fprintf(out_, "\r[%s] %5.1f%%  %s / %s  %s/s  %s left\x1b[K", bar.c_str(), share * 100,
                 human_bytes(static_cast<double>(sent)).c_str(),
                 human_bytes(static_cast<double>(total)).c_str(), human_bytes(per_second).c_str(),
                 clock_text(left).c_str());
    drawn_ = true;
  } else {
    std::fprintf(out_, "sent %llu of %llu bytes (%.1f%%), %.0f bytes/s, %s left\n",
                 static_cast<unsigned long long>(sent), static_cast<unsigned long long>(total),
                 share * 100, per_second, clock_text(left).c_str());
  }
  std::fflush(out_);
}

void FlashProgress::finish() {
  // drawn_ ensures the newline is printed only once and only after a bar was drawn, so calling
  // finish twice is harmless.
  if (style_ == Style::Bar && drawn_) std::fputc('\n', out_);
  drawn_ = false;
  std::fflush(out_);
}

}  // namespace tavrinctl
