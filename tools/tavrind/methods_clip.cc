// The box's clip: uploading it from the clip description text (the format
// of `tavrinctl clip upload`, sent as text: the service reads no file a
// client names), its commands, settings and usage triggers.
#include <memory>
#include <sstream>
#include <string>

#include "bus_error.h"
#include "clip_text.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

// Clip descriptions are a few hundred frames; this bounds what one call
// makes the service parse.
constexpr std::size_t kMaxClipText = 1u << 20;

struct ClipFree {
  void operator()(TavrinClip* c) const { tavrin_clip_free(c); }
};

// Runs fn on a clip handle of the service's session.
template <typename Fn>
int with_clip(void* userdata, sd_bus_error* error, Fn fn) {
  TavrinClip* raw = nullptr;
  const TavrinStatus s = tavrin_device_clip(static_cast<Service*>(userdata)->device(), &raw);
  if (s != TAVRIN_OK) return library_error(error, s);
  std::unique_ptr<TavrinClip, ClipFree> clip(raw);
  return fn(clip.get());
}

}  // namespace

// ClipUpload(s text): replaces the clip with the frames the text describes.
TAVRIND_HANDLER(method_clip_upload) {
  const char* text = nullptr;
  const int r = sd_bus_message_read(m, "s", &text);
  if (r < 0) return r;
  const std::string body(text);
  if (body.size() > kMaxClipText) return bad_argument(error, "the clip text is over 1 MiB");
  std::istringstream in(body);
  tavrinctl::ClipText parsed = tavrinctl::parse_clip_text(in);
  if (!parsed.builder) {
    return bad_argument(error, "line " + std::to_string(parsed.error_line) + ": " + parsed.error);
  }
  return with_clip(userdata, error, [&](TavrinClip* clip) {
    TavrinStatus s = tavrin_clip_clear(clip);
    if (s == TAVRIN_OK) s = tavrin_clip_append(clip, parsed.builder.get());
    if (s == TAVRIN_OK) s = tavrin_clip_finalize(clip);
    return reply_status(m, error, s);
  });
}

// ClipCommand(s command): start, stop, pause, resume, restart, toggle,
// clear or unbind-all.
TAVRIND_HANDLER(method_clip_command) {
  const char* command = nullptr;
  const int r = sd_bus_message_read(m, "s", &command);
  if (r < 0) return r;
  static const struct {
    const char* name;
    TavrinStatus (*run)(TavrinClip*);
  } commands[] = {{"start", tavrin_clip_start},     {"stop", tavrin_clip_stop},
                  {"pause", tavrin_clip_pause},     {"resume", tavrin_clip_resume},
                  {"restart", tavrin_clip_restart}, {"toggle", tavrin_clip_toggle},
                  {"clear", tavrin_clip_clear},     {"unbind-all", tavrin_clip_clear_triggers}};
  for (const auto& c : commands) {
    if (std::string(command) == c.name) {
      return with_clip(userdata, error,
                       [&](TavrinClip* clip) { return reply_status(m, error, c.run(clip)); });
    }
  }
  return bad_argument(error, std::string("unknown clip command '") + command +
                                 "' (start, stop, pause, resume, restart, toggle, clear, "
                                 "unbind-all)");
}

// ClipSettings(b loop, b retain, b ride)
TAVRIND_HANDLER(method_clip_set) {
  int loop = 0, retain = 0, ride = 0;
  const int r = sd_bus_message_read(m, "bbb", &loop, &retain, &ride);
  if (r < 0) return r;
  return with_clip(userdata, error, [&](TavrinClip* clip) {
    TavrinStatus s = tavrin_clip_set_loop(clip, loop != 0);
    if (s == TAVRIN_OK) s = tavrin_clip_set_retain(clip, retain != 0);
    if (s == TAVRIN_OK) s = tavrin_clip_set_ride(clip, ride != 0);
    return reply_status(m, error, s);
  });
}

// ClipBind(y usage_class, q id, y edge, y action, b consume)
TAVRIND_HANDLER(method_clip_bind) {
  TavrinClipTrigger t{};
  int consume = 0;
  const int r = sd_bus_message_read(m, "yqyyb", &t.usage.usage_class, &t.usage.id, &t.edge,
                                    &t.action, &consume);
  if (r < 0) return r;
  t.consume = consume != 0;
  return with_clip(userdata, error, [&](TavrinClip* clip) {
    return reply_status(m, error, tavrin_clip_bind(clip, t));
  });
}

// ClipUnbind(y usage_class, q id, y edge)
TAVRIND_HANDLER(method_clip_unbind) {
  TavrinUsage usage{};
  std::uint8_t edge = 0;
  const int r = sd_bus_message_read(m, "yqy", &usage.usage_class, &usage.id, &edge);
  if (r < 0) return r;
  return with_clip(userdata, error, [&](TavrinClip* clip) {
    return reply_status(m, error, tavrin_clip_unbind(clip, usage, edge));
  });
}

// ClipStatus() -> (y state, u frames, b loop, b retain, b ride,
// a(yqyyb) triggers)
TAVRIND_HANDLER(method_clip_status) {
  return with_clip(userdata, error, [&](TavrinClip* clip) {
    TavrinClipStatus status{};
    TavrinClipSettings settings{};
    TavrinStatus s = tavrin_clip_query_status(clip, &status);
    if (s == TAVRIN_OK) s = tavrin_clip_query_config(clip, &settings);
    if (s != TAVRIN_OK) return library_error(error, s);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0) {
      r = sd_bus_message_append(reply, "yubbb", status.state, status.counters[1],
                                static_cast<int>(settings.loop), static_cast<int>(settings.retain),
                                static_cast<int>(settings.ride));
    }
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(yqyyb)");
    for (std::uint8_t i = 0; r >= 0 && i < settings.trigger_count && i < 8; ++i) {
      const TavrinClipTrigger& t = settings.triggers[i];
      r = sd_bus_message_append(reply, "(yqyyb)", t.usage.usage_class, t.usage.id, t.edge, t.action,
                                static_cast<int>(t.consume));
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  });
}

}  // namespace tavrind
