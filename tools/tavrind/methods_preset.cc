// ApplyPreset(s text, b scoped): a preset sent as text (the service reads
// no file a client names), checked whole and against the box it names
// before anything is sent; with
// scoped, its locks, transforms and rules end with the caller.
#include <cerrno>
#include <string>

#include "bus_error.h"
#include "methods.h"
#include "presets.h"
#include "service.h"

namespace tavrind {

namespace {

constexpr std::size_t kMaxPresetText = 1u << 20;

}  // namespace

TAVRIND_HANDLER(method_apply_preset) {
  const char* text = nullptr;
  int scoped = 0;
  const int r = sd_bus_message_read(m, "sb", &text, &scoped);
  if (r < 0) return r;
  const std::string body(text);
  if (body.size() > kMaxPresetText) return bad_argument(error, "the preset is over 1 MiB");
  tavrin_preset::Problems problems;
  const auto preset = tavrin_preset::parse(body, "preset", problems);
  if (!preset) {
    std::string all;
    for (const std::string& line : problems.lines) all += (all.empty() ? "" : "\n") + line;
    return bad_argument(error, all);
  }
  Service& service = *static_cast<Service*>(userdata);
  // A preset that names a box is for that box only, as when tavrinctl
  // applies it directly; a box whose serial is unknown matches none.
  const std::string& serial = service.identity().serial;
  if (!tavrin_preset::matches(*preset, serial)) {
    return bad_argument(error, "the preset is for box " + preset->serial + ", not " +
                                   (serial.empty() ? std::string("this one") : serial));
  }
  std::string failure;
  const TavrinStatus status = apply_preset(*preset, service.device(), service.holdings(), "preset",
                                           failure, service.owner_of(m, scoped != 0));
  if (status != TAVRIN_OK) {
    sd_bus_error_set(error, error_name(status).c_str(), failure.c_str());
    return -EIO;
  }
  return sd_bus_reply_method_return(m, "");
}

}  // namespace tavrind
