// Method handlers of org.tavrin.Box1, grouped by file: methods_info.cc
// (what the box reports), methods_input.cc (injection and motion),
// methods_locks.cc (locks, scaling, reset and reapply), methods_streams.cc
// (stream descriptors). Each receives the Service as userdata, checks its
// arguments, calls the library and replies.
#pragma once

#include <systemd/sd-bus.h>

#include "tavrin.h"

namespace tavrind {

// Replies with no values after a library call, or with its error.
int reply_status(sd_bus_message* m, sd_bus_error* error, TavrinStatus status);

#define TAVRIND_HANDLER(name) int name(sd_bus_message* m, void* userdata, sd_bus_error* error)

TAVRIND_HANDLER(method_version);
TAVRIND_HANDLER(method_device_info);
TAVRIND_HANDLER(method_counters);
TAVRIND_HANDLER(method_health);
TAVRIND_HANDLER(method_locks);

TAVRIND_HANDLER(method_inject);
TAVRIND_HANDLER(method_press);
TAVRIND_HANDLER(method_soft_release);
TAVRIND_HANDLER(method_force_release);
TAVRIND_HANDLER(method_move);
TAVRIND_HANDLER(method_move_now);
TAVRIND_HANDLER(method_wheel);
TAVRIND_HANDLER(method_pan);
TAVRIND_HANDLER(method_flush_motion);
TAVRIND_HANDLER(method_discard_motion);

TAVRIND_HANDLER(method_lock);
TAVRIND_HANDLER(method_unlock);
TAVRIND_HANDLER(method_scale);
TAVRIND_HANDLER(method_lock_all);
TAVRIND_HANDLER(method_unlock_all);
TAVRIND_HANDLER(method_scale_all);
TAVRIND_HANDLER(method_reset);
TAVRIND_HANDLER(method_reapply);

TAVRIND_HANDLER(method_transform);
TAVRIND_HANDLER(method_untransform);
TAVRIND_HANDLER(method_clear_transforms);
TAVRIND_HANDLER(method_transforms);
TAVRIND_HANDLER(method_set_rewrite);
TAVRIND_HANDLER(method_remove_rewrite);
TAVRIND_HANDLER(method_clear_rewrites);
TAVRIND_HANDLER(method_rewrites);
TAVRIND_HANDLER(method_set_patch);
TAVRIND_HANDLER(method_apply_patch);
TAVRIND_HANDLER(method_clear_patch);
TAVRIND_HANDLER(method_patches);

TAVRIND_HANDLER(method_options);
TAVRIND_HANDLER(method_allow_imperfect_clones);
TAVRIND_HANDLER(method_set_movement_riding);
TAVRIND_HANDLER(method_set_emit_pace);
TAVRIND_HANDLER(method_set_bearing);
TAVRIND_HANDLER(method_set_render);
TAVRIND_HANDLER(method_set_spread);
TAVRIND_HANDLER(method_set_name);
TAVRIND_HANDLER(method_led);
TAVRIND_HANDLER(method_reboot);

TAVRIND_HANDLER(method_clip_upload);
TAVRIND_HANDLER(method_clip_command);
TAVRIND_HANDLER(method_clip_set);
TAVRIND_HANDLER(method_clip_bind);
TAVRIND_HANDLER(method_clip_unbind);
TAVRIND_HANDLER(method_clip_status);

TAVRIND_HANDLER(method_apply_preset);

TAVRIND_HANDLER(method_stage_firmware);
TAVRIND_HANDLER(method_activate_firmware);
TAVRIND_HANDLER(method_abort_update);
TAVRIND_HANDLER(method_firmware_info);

TAVRIND_HANDLER(method_watch_input);
TAVRIND_HANDLER(method_watch_events);
TAVRIND_HANDLER(method_session_notices);
TAVRIND_HANDLER(method_logs);

int property_string(sd_bus* bus, const char* path, const char* interface, const char* property,
                    sd_bus_message* reply, void* userdata, sd_bus_error* error);

}  // namespace tavrind
