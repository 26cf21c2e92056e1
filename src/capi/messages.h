// The texts of the C boundary's argument checks. Every export uses these
// constants, so the same failure reads the same everywhere. Each goes with
// TAVRIN_ERR_INVALID_ARGUMENT (see reject() in capi/error.h).
#pragma once

#include <string_view>

namespace tavrin::capi::msg {

inline constexpr std::string_view kNullDeviceHandle = "null device handle";
inline constexpr std::string_view kNullPointer = "null pointer";
inline constexpr std::string_view kNullClipHandle = "null clip handle";
inline constexpr std::string_view kNullClipBuilder = "null clip builder";
inline constexpr std::string_view kNullClipFrame = "null clip frame";
inline constexpr std::string_view kPathNotUtf8 = "path is not valid UTF-8";
inline constexpr std::string_view kIdNotUtf8 = "id is not valid UTF-8";
inline constexpr std::string_view kNameNotUtf8 = "name is not valid UTF-8";
inline constexpr std::string_view kNullBytes = "null bytes with len > 0";
inline constexpr std::string_view kNullOutData = "null out_data with out_len > 0";
inline constexpr std::string_view kInvalidInputValue = "invalid input value";
inline constexpr std::string_view kInvalidInjectionAction = "invalid injection action";
inline constexpr std::string_view kInvalidMotion = "invalid motion, timing or pending";
inline constexpr std::string_view kInvalidDirection = "invalid direction";
inline constexpr std::string_view kInvalidLockTarget = "invalid lock target";
inline constexpr std::string_view kInvalidBlanketGroup = "invalid blanket group";
inline constexpr std::string_view kInvalidTransform = "invalid transform op, source or dest";
inline constexpr std::string_view kInvalidTransformRemap = "invalid transform source or dest";
inline constexpr std::string_view kInvalidAxis = "invalid axis";
inline constexpr std::string_view kInvalidRewrite = "invalid rewrite class, action or direction";
inline constexpr std::string_view kInvalidPatchSection = "invalid patch section";
inline constexpr std::string_view kInvalidLed = "invalid LED target or mode";
inline constexpr std::string_view kInvalidRebootTarget = "invalid reboot target";
inline constexpr std::string_view kInvalidEmitPace = "invalid emit pacing mode";
inline constexpr std::string_view kInvalidRender = "invalid render mode";
inline constexpr std::string_view kInvalidBearing = "invalid bearing mode";
inline constexpr std::string_view kTargetZeroOrOne = "target must be 0 or 1";
inline constexpr std::string_view kImageEmpty = "image is empty";
inline constexpr std::string_view kInvalidClipUsage = "invalid clip usage";
inline constexpr std::string_view kInvalidClipEdgeAction = "invalid clip edge action";
inline constexpr std::string_view kInvalidClipTrigger = "invalid clip trigger";
inline constexpr std::string_view kInvalidClipTriggerUsage = "invalid clip trigger usage or edge";
inline constexpr std::string_view kInvalidClipPacketTrigger = "invalid clip packet trigger";
inline constexpr std::string_view kEmptyFilterList = "empty filter list";
inline constexpr std::string_view kFilterNoClass = "catch filter names no known class or direction";
inline constexpr std::string_view kNoClockDomain = "event names no known clock domain";
inline constexpr std::string_view kNowTooLarge = "now_ns is too large to be a monotonic reading";

}  // namespace tavrin::capi::msg
