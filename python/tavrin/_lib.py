"""Loading libtavrin and declaring its functions for ctypes.

The library is found through the TAVRIN_LIBRARY environment variable (a
path to the shared object) or else through the system's loader path
(libtavrin.so.9, then ctypes.util.find_library). Every function of
tavrin.h is declared in FUNCTIONS with its result and argument types; a
test checks the table against the header so a new export cannot be
forgotten here.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
from pathlib import Path
from ctypes import (
    CFUNCTYPE,
    POINTER as P,
    c_bool,
    c_char_p,
    c_float,
    c_int,
    c_int16,
    c_int32,
    c_size_t,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
    c_void_p,
)

from . import _cstructs as R

ABI_VERSION = 9
SONAME = f"libtavrin.so.{ABI_VERSION}"

PROGRESS_FN = CFUNCTYPE(None, c_void_p, c_uint64, c_uint64)

FUNCTIONS: dict[str, tuple[object, list[object]]] = {
    "tavrin_abi_version": (c_uint32, []),
    "tavrin_version_string": (c_char_p, []),
    "tavrin_default_keepalive_cadence_ms": (c_uint32, []),
    "tavrin_default_query_timeout_ms": (c_uint32, []),
    "tavrin_default_transfer_timeout_ms": (c_uint32, []),
    "tavrin_last_error_message": (c_size_t, [c_char_p, c_size_t]),
    "tavrin_last_error_proto_ver": (c_uint8, []),
    "tavrin_status_name": (c_char_p, [c_int]),
    "tavrin_find_ports": (c_size_t, [P(R.TavrinPortInfo), c_size_t, P(c_size_t)]),
    "tavrin_monitor_new": (c_int, [c_uint32, c_char_p, P(c_void_p)]),
    "tavrin_monitor_recv": (c_int, [c_void_p, P(R.TavrinMonitorRecord)]),
    "tavrin_monitor_try_recv": (c_bool, [c_void_p, P(R.TavrinMonitorRecord)]),
    "tavrin_monitor_recv_timeout": (c_bool, [c_void_p, c_uint64, P(R.TavrinMonitorRecord)]),
    "tavrin_monitor_fd": (c_int, [c_void_p]),
    "tavrin_monitor_free": (None, [c_void_p]),
    "tavrin_list": (c_size_t, [P(R.TavrinBoxInfo), c_size_t, P(c_size_t)]),
    "tavrin_device_find": (c_int, [P(c_void_p)]),
    "tavrin_device_open": (c_int, [c_char_p, P(c_void_p)]),
    "tavrin_device_open_by_id": (c_int, [c_char_p, P(c_void_p)]),
    "tavrin_device_find_mouse_box": (c_int, [P(c_void_p)]),
    "tavrin_device_find_keyboard_box": (c_int, [P(c_void_p)]),
    "tavrin_device_clone": (c_void_p, [c_void_p]),
    "tavrin_device_free": (None, [c_void_p]),
    "tavrin_device_query_version": (c_int, [c_void_p, P(R.TavrinVersion)]),
    "tavrin_device_query_health": (c_int, [c_void_p, P(R.TavrinHealth)]),
    "tavrin_device_caps": (c_int, [c_void_p, P(R.TavrinCaps)]),
    "tavrin_device_query_rate": (c_int, [c_void_p, P(R.TavrinRate)]),
    "tavrin_device_query_stats": (c_int, [c_void_p, P(R.TavrinStats)]),
    "tavrin_device_counters": (c_int, [c_void_p, P(R.TavrinCounters)]),
    "tavrin_device_device_info": (c_int, [c_void_p, P(R.TavrinDeviceInfo)]),
    "tavrin_device_query_imperfect": (c_int, [c_void_p, P(R.TavrinImperfectStatus)]),
    "tavrin_device_query_movement_riding": (c_int, [c_void_p, P(c_bool), P(c_uint32)]),
    "tavrin_device_query_emit_pace": (c_int, [c_void_p, P(R.TavrinEmitPaceStatus)]),
    "tavrin_device_query_bearing": (c_int, [c_void_p, P(R.TavrinBearing)]),
    "tavrin_device_query_render": (c_int, [c_void_p, P(R.TavrinRenderStatus)]),
    "tavrin_device_query_spread": (c_int, [c_void_p, P(R.TavrinSpreadStatus)]),
    "tavrin_caps_has_mouse": (c_bool, [R.TavrinCaps]),
    "tavrin_caps_has_keyboard": (c_bool, [R.TavrinCaps]),
    "tavrin_caps_is_composite": (c_bool, [R.TavrinCaps]),
    "tavrin_rate_native_hz": (c_bool, [R.TavrinRate, P(c_float)]),
    "tavrin_usage_button": (R.TavrinUsage, [c_uint16]),
    "tavrin_usage_key": (R.TavrinUsage, [c_uint16]),
    "tavrin_usage_media": (R.TavrinUsage, [c_uint16]),
    "tavrin_motion_cursor": (R.TavrinMotion, [c_int16, c_int16]),
    "tavrin_motion_wheel": (R.TavrinMotion, [c_int16]),
    "tavrin_motion_pan": (R.TavrinMotion, [c_int16]),
    "tavrin_lock_target_axis": (R.TavrinLockTarget, [c_uint8]),
    "tavrin_lock_target_usage": (R.TavrinLockTarget, [R.TavrinUsage]),
    "tavrin_device_inject": (c_int, [c_void_p, R.TavrinUsage, c_uint8]),
    "tavrin_device_press": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_device_soft_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_device_force_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_device_move_rel": (c_int, [c_void_p, c_int16, c_int16]),
    "tavrin_device_move_rel_now": (c_int, [c_void_p, c_int16, c_int16]),
    "tavrin_device_wheel": (c_int, [c_void_p, c_int16]),
    "tavrin_device_wheel_now": (c_int, [c_void_p, c_int16]),
    "tavrin_device_pan": (c_int, [c_void_p, c_int16]),
    "tavrin_device_pan_now": (c_int, [c_void_p, c_int16]),
    "tavrin_device_flush_motion": (c_int, [c_void_p]),
    "tavrin_device_discard_motion": (c_int, [c_void_p]),
    "tavrin_device_move_axis": (c_int, [c_void_p, R.TavrinMotion, c_uint8, c_uint8]),
    "tavrin_device_lock": (c_int, [c_void_p, R.TavrinLockTarget, c_uint8]),
    "tavrin_device_unlock": (c_int, [c_void_p, R.TavrinLockTarget, c_uint8]),
    "tavrin_device_scale": (c_int, [c_void_p, R.TavrinLockTarget, c_uint8, c_int16]),
    "tavrin_device_lock_all": (c_int, [c_void_p, c_uint8, c_uint8]),
    "tavrin_device_unlock_all": (c_int, [c_void_p, c_uint8, c_uint8]),
    "tavrin_device_scale_all": (c_int, [c_void_p, c_uint8, c_uint8, c_int16]),
    "tavrin_device_query_locks": (c_int, [c_void_p, P(R.TavrinLocks)]),
    "tavrin_locks_scale_of": (c_int16, [P(R.TavrinLocks), R.TavrinLockTarget, c_uint8]),
    "tavrin_locks_is_locked": (c_bool, [P(R.TavrinLocks), R.TavrinLockTarget, c_uint8]),
    "tavrin_device_transform": (c_int, [c_void_p, P(R.TavrinTransform)]),
    "tavrin_device_untransform": (c_int, [c_void_p, P(R.TavrinTransform)]),
    "tavrin_device_transform_remap": (c_int, [c_void_p, R.TavrinLockTarget, R.TavrinLockTarget]),
    "tavrin_device_transform_swap": (c_int, [c_void_p, c_uint8, c_uint8]),
    "tavrin_device_clear_transforms": (c_int, [c_void_p]),
    "tavrin_device_query_transforms": (c_int, [c_void_p, P(R.TavrinTransforms)]),
    "tavrin_device_set_rewrite": (c_int, [c_void_p, P(R.TavrinRewriteRule)]),
    "tavrin_device_remove_rewrite": (c_int, [c_void_p, P(R.TavrinRewriteRule)]),
    "tavrin_device_clear_rewrite": (c_int, [c_void_p]),
    "tavrin_device_query_rewrite": (c_int, [c_void_p, P(R.TavrinRewriteTable)]),
    "tavrin_device_query_rewrite_entry": (c_int, [c_void_p, c_uint8, P(R.TavrinRewriteRule)]),
    "tavrin_device_set_patch": (c_int, [c_void_p, P(R.TavrinPatch)]),
    "tavrin_device_apply_patch": (c_int, [c_void_p]),
    "tavrin_device_clear_patch": (c_int, [c_void_p]),
    "tavrin_device_query_patches": (c_int, [c_void_p, P(R.TavrinPatchSet)]),
    "tavrin_device_query_patch_entry": (c_int, [c_void_p, c_uint8, P(R.TavrinPatch)]),
    "tavrin_device_raw": (c_int, [c_void_p, c_uint8, c_uint8, P(c_uint8), c_size_t]),
    "tavrin_device_transfer": (c_int, [c_void_p, c_uint8, R.TavrinSetupPacket, P(c_uint8), c_size_t, P(R.TavrinTransferResult)]),
    "tavrin_device_transfer_timeout": (c_int, [c_void_p, c_uint8, R.TavrinSetupPacket, P(c_uint8), c_size_t, c_uint32, P(R.TavrinTransferResult)]),
    "tavrin_device_logs": (c_int, [c_void_p, P(c_void_p)]),
    "tavrin_log_stream_recv": (c_int, [c_void_p, P(R.TavrinLogLine)]),
    "tavrin_log_stream_try_recv": (c_bool, [c_void_p, P(R.TavrinLogLine)]),
    "tavrin_log_stream_recv_timeout": (c_bool, [c_void_p, c_uint64, P(R.TavrinLogLine)]),
    "tavrin_log_stream_clone": (c_void_p, [c_void_p]),
    "tavrin_log_stream_free": (None, [c_void_p]),
    "tavrin_log_stream_fd": (c_int, [c_void_p]),
    "tavrin_catch_filter_everything": (R.TavrinCatchFilter, []),
    "tavrin_catch_filter_all_input": (None, [P(R.TavrinCatchFilter)]),
    "tavrin_catch_filter_traffic": (R.TavrinCatchFilter, [c_uint8, c_uint16]),
    "tavrin_catch_filter_traffic_class": (R.TavrinCatchFilter, [c_uint8]),
    "tavrin_catch_filter_watch": (R.TavrinCatchFilter, [R.TavrinUsage]),
    "tavrin_catch_filter_watch_class": (R.TavrinCatchFilter, [c_uint8]),
    "tavrin_catch_filter_watch_axis": (R.TavrinCatchFilter, [c_uint8]),
    "tavrin_catch_filter_watch_axes": (R.TavrinCatchFilter, []),
    "tavrin_catch_filter_with_direction": (R.TavrinCatchFilter, [R.TavrinCatchFilter, c_uint8]),
    "tavrin_catch_filter_with_capture": (R.TavrinCatchFilter, [R.TavrinCatchFilter, c_uint8]),
    "tavrin_catch_filter_on_press": (R.TavrinCatchFilter, [R.TavrinCatchFilter]),
    "tavrin_catch_filter_inbound": (R.TavrinCatchFilter, [R.TavrinCatchFilter]),
    "tavrin_catch_filter_on_release": (R.TavrinCatchFilter, [R.TavrinCatchFilter]),
    "tavrin_catch_filter_outbound": (R.TavrinCatchFilter, [R.TavrinCatchFilter]),
    "tavrin_catch_filter_same_address": (c_bool, [R.TavrinCatchFilter, R.TavrinCatchFilter]),
    "tavrin_catch_class_is_input": (c_bool, [c_uint8]),
    "tavrin_catch_class_is_traffic": (c_bool, [c_uint8]),
    "tavrin_device_query_catch": (c_int, [c_void_p, P(R.TavrinCatchState)]),
    "tavrin_device_catch_events": (c_int, [c_void_p, P(R.TavrinCatchFilter), c_size_t, P(c_void_p)]),
    "tavrin_event_stream_recv": (c_int, [c_void_p, P(R.TavrinCatchEvent)]),
    "tavrin_event_stream_try_recv": (c_bool, [c_void_p, P(R.TavrinCatchEvent)]),
    "tavrin_event_stream_recv_timeout": (c_bool, [c_void_p, c_uint64, P(R.TavrinCatchEvent)]),
    "tavrin_event_stream_is_connected": (c_bool, [c_void_p]),
    "tavrin_event_stream_dropped": (c_uint64, [c_void_p]),
    "tavrin_event_stream_clone": (c_void_p, [c_void_p]),
    "tavrin_event_stream_free": (None, [c_void_p]),
    "tavrin_event_stream_fd": (c_int, [c_void_p]),
    "tavrin_traffic_event_data": (P(c_uint8), [P(R.TavrinTrafficEvent), P(c_size_t)]),
    "tavrin_traffic_event_setup": (P(c_uint8), [P(R.TavrinTrafficEvent)]),
    "tavrin_traffic_event_truncated": (c_bool, [P(R.TavrinTrafficEvent)]),
    "tavrin_traffic_event_rule_acted": (c_bool, [P(R.TavrinTrafficEvent)]),
    "tavrin_traffic_event_bulk_end_of_transfer": (c_bool, [P(R.TavrinTrafficEvent)]),
    "tavrin_traffic_event_bulk_zlp": (c_bool, [P(R.TavrinTrafficEvent)]),
    "tavrin_traffic_event_control_status": (c_bool, [P(R.TavrinTrafficEvent), P(c_uint8)]),
    "tavrin_traffic_event_transfer_status": (c_bool, [P(R.TavrinTrafficEvent), P(c_uint8)]),
    "tavrin_traffic_event_bus_event": (c_bool, [P(R.TavrinTrafficEvent), P(c_uint8)]),
    "tavrin_usage_event_is_held": (c_bool, [P(R.TavrinUsageEvent), R.TavrinUsage]),
    "tavrin_device_input_events": (c_int, [c_void_p, P(R.TavrinCatchFilter), c_size_t, P(c_void_p)]),
    "tavrin_input_stream_recv": (c_int, [c_void_p, P(R.TavrinInputEvent)]),
    "tavrin_input_stream_try_recv": (c_bool, [c_void_p, P(R.TavrinInputEvent)]),
    "tavrin_input_stream_recv_timeout": (c_bool, [c_void_p, c_uint64, P(R.TavrinInputEvent)]),
    "tavrin_input_stream_is_connected": (c_bool, [c_void_p]),
    "tavrin_input_stream_dropped": (c_uint64, [c_void_p]),
    "tavrin_input_stream_held": (c_size_t, [c_void_p, c_uint8, P(R.TavrinUsage), c_size_t]),
    "tavrin_input_stream_free": (None, [c_void_p]),
    "tavrin_input_stream_fd": (c_int, [c_void_p]),
    "tavrin_timeline_new": (c_void_p, []),
    "tavrin_timeline_free": (None, [c_void_p]),
    "tavrin_timeline_observe": (c_bool, [c_void_p, P(R.TavrinCatchEvent), c_uint64, P(R.TavrinTimePoint)]),
    "tavrin_timeline_observe_input": (c_bool, [c_void_p, P(R.TavrinInputEvent), c_uint64, P(R.TavrinTimePoint)]),
    "tavrin_timeline_reset": (None, [c_void_p, c_uint8]),
    "tavrin_timeline_samples": (c_uint64, [c_void_p, c_uint8]),
    "tavrin_clip_frame_new": (c_void_p, []),
    "tavrin_clip_frame_free": (None, [c_void_p]),
    "tavrin_clip_frame_byte_len": (c_size_t, [c_void_p]),
    "tavrin_clip_frame_clear": (c_int, [c_void_p]),
    "tavrin_clip_frame_edge": (c_int, [c_void_p, R.TavrinUsage, c_uint8]),
    "tavrin_clip_frame_press": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_frame_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_frame_force_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_frame_move": (c_int, [c_void_p, c_int16, c_int16]),
    "tavrin_clip_frame_wheel": (c_int, [c_void_p, c_int16]),
    "tavrin_clip_frame_pan": (c_int, [c_void_p, c_int16]),
    "tavrin_clip_frame_raw": (c_int, [c_void_p, c_uint8, c_uint8, P(c_uint8), c_size_t]),
    "tavrin_clip_frame_transfer": (c_int, [c_void_p, c_uint8, R.TavrinSetupPacket, P(c_uint8), c_size_t]),
    "tavrin_clip_builder_new": (c_void_p, []),
    "tavrin_clip_builder_free": (None, [c_void_p]),
    "tavrin_clip_builder_byte_len": (c_size_t, [c_void_p]),
    "tavrin_clip_builder_clear": (c_int, [c_void_p]),
    "tavrin_clip_builder_frame": (c_int, [c_void_p, c_void_p]),
    "tavrin_clip_builder_gap": (c_int, [c_void_p, c_uint16]),
    "tavrin_clip_builder_move": (c_int, [c_void_p, c_int16, c_int16]),
    "tavrin_clip_builder_wheel": (c_int, [c_void_p, c_int16]),
    "tavrin_clip_builder_pan": (c_int, [c_void_p, c_int16]),
    "tavrin_clip_builder_edge": (c_int, [c_void_p, R.TavrinUsage, c_uint8]),
    "tavrin_clip_builder_press": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_builder_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_builder_force_release": (c_int, [c_void_p, R.TavrinUsage]),
    "tavrin_clip_builder_raw": (c_int, [c_void_p, c_uint8, c_uint8, P(c_uint8), c_size_t]),
    "tavrin_clip_builder_transfer": (c_int, [c_void_p, c_uint8, R.TavrinSetupPacket, P(c_uint8), c_size_t]),
    "tavrin_device_clip": (c_int, [c_void_p, P(c_void_p)]),
    "tavrin_clip_free": (None, [c_void_p]),
    "tavrin_clip_append": (c_int, [c_void_p, c_void_p]),
    "tavrin_clip_start": (c_int, [c_void_p]),
    "tavrin_clip_stop": (c_int, [c_void_p]),
    "tavrin_clip_pause": (c_int, [c_void_p]),
    "tavrin_clip_resume": (c_int, [c_void_p]),
    "tavrin_clip_restart": (c_int, [c_void_p]),
    "tavrin_clip_toggle": (c_int, [c_void_p]),
    "tavrin_clip_finalize": (c_int, [c_void_p]),
    "tavrin_clip_clear": (c_int, [c_void_p]),
    "tavrin_clip_set_loop": (c_int, [c_void_p, c_bool]),
    "tavrin_clip_set_retain": (c_int, [c_void_p, c_bool]),
    "tavrin_clip_set_ride": (c_int, [c_void_p, c_bool]),
    "tavrin_clip_set_autolock": (c_int, [c_void_p, P(c_uint8), c_size_t]),
    "tavrin_clip_lost": (c_bool, [c_void_p]),
    "tavrin_clip_query_status": (c_int, [c_void_p, P(R.TavrinClipStatus)]),
    "tavrin_clip_query_config": (c_int, [c_void_p, P(R.TavrinClipSettings)]),
    "tavrin_clip_status_is_held": (c_bool, [P(R.TavrinClipStatus), R.TavrinUsage]),
    "tavrin_clip_bind": (c_int, [c_void_p, R.TavrinClipTrigger]),
    "tavrin_clip_unbind": (c_int, [c_void_p, R.TavrinUsage, c_uint8]),
    "tavrin_clip_bind_packet": (c_int, [c_void_p, P(R.TavrinClipPacketTrigger)]),
    "tavrin_clip_unbind_packet": (c_int, [c_void_p, P(R.TavrinClipPacketTrigger)]),
    "tavrin_clip_clear_triggers": (c_int, [c_void_p]),
    "tavrin_device_allow_imperfect_clones": (c_int, [c_void_p, c_bool]),
    "tavrin_device_set_movement_riding": (c_int, [c_void_p, c_int32, c_uint32]),
    "tavrin_device_set_emit_pace": (c_int, [c_void_p, c_uint8, c_uint16, c_uint16]),
    "tavrin_device_set_bearing": (c_int, [c_void_p, c_uint16, c_uint8]),
    "tavrin_device_set_render": (c_int, [c_void_p, c_uint8, c_bool]),
    "tavrin_device_set_spread": (c_int, [c_void_p, c_uint16]),
    "tavrin_device_set_name": (c_int, [c_void_p, c_char_p]),
    "tavrin_device_clear_name": (c_int, [c_void_p]),
    "tavrin_device_led": (c_int, [c_void_p, c_uint8, c_uint8, c_uint8]),
    "tavrin_device_reboot": (c_int, [c_void_p, c_uint8]),
    "tavrin_device_reset": (c_int, [c_void_p]),
    "tavrin_device_factory_reset": (c_int, [c_void_p]),
    "tavrin_device_reconnect": (c_int, [c_void_p]),
    "tavrin_device_reapply": (c_int, [c_void_p]),
    "tavrin_device_session_notices": (c_int, [c_void_p, P(c_void_p)]),
    "tavrin_session_stream_recv": (c_int, [c_void_p, P(R.TavrinSessionNotice)]),
    "tavrin_session_stream_try_recv": (c_bool, [c_void_p, P(R.TavrinSessionNotice)]),
    "tavrin_session_stream_recv_timeout": (c_bool, [c_void_p, c_uint64, P(R.TavrinSessionNotice)]),
    "tavrin_session_stream_fd": (c_int, [c_void_p]),
    "tavrin_session_stream_dropped": (c_uint64, [c_void_p]),
    "tavrin_session_stream_free": (None, [c_void_p]),
    "tavrin_device_stage_firmware": (c_int, [c_void_p, c_uint8, P(c_uint8), c_size_t, PROGRESS_FN, c_void_p]),
    "tavrin_device_activate_firmware": (c_int, [c_void_p]),
    "tavrin_device_abort_update": (c_int, [c_void_p, c_uint8]),
    "tavrin_device_firmware_info": (c_int, [c_void_p, P(R.TavrinFirmwareInfo)]),
}


class LibraryNotFound(ImportError):
    """libtavrin could not be loaded, or it is of another ABI version.

    It names the package as the module that failed to import: without its
    library the package cannot be used, and ``python3 -m tavrin`` then
    reports the reason in one line instead of a traceback.
    """

    def __init__(self, message: str) -> None:
        super().__init__(message, name=__package__)


def _candidates() -> list[str]:
    explicit = os.environ.get("TAVRIN_LIBRARY")
    if explicit:
        return [explicit]
    found = ctypes.util.find_library("tavrin")
    names = [SONAME] + ([found] if found and found != SONAME else [])
    # Run from a source checkout (python/ beside build/), the library just
    # built there is the last resort.
    in_tree = Path(__file__).resolve().parents[2] / "build" / SONAME
    if in_tree.is_file():
        names.append(str(in_tree))
    return names


def _load() -> ctypes.CDLL:
    errors = []
    for name in _candidates():
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            errors.append(f"{name}: {e}")
            continue
        lib.tavrin_abi_version.restype = c_uint32
        abi = lib.tavrin_abi_version()
        if abi != ABI_VERSION:
            errors.append(f"{name}: ABI version {abi}, this package needs {ABI_VERSION}")
            continue
        return lib
    raise LibraryNotFound(
        "cannot load libtavrin (set TAVRIN_LIBRARY to the library's path): "
        + "; ".join(errors)
    )


def _declare(lib: ctypes.CDLL) -> None:
    for name, (restype, argtypes) in FUNCTIONS.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes


lib = _load()
_declare(lib)
