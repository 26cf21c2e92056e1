// Builds query reply payloads from a BoxConfig, in the box's wire layouts:
// byte 0 repeats the query id, option replies start [9, option id]. All
// multi-byte values are little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "sim/box_config.h"

namespace tavrin::sim {

using Bytes = std::vector<std::uint8_t>;

// Answers one query: the config and the whole request payload (byte 0 is
// the query id) in, the reply payload out.
using QueryAnswer = std::function<Bytes(const BoxConfig&, std::span<const std::uint8_t> request)>;

inline constexpr std::uint8_t kQueryVersion = 0;
inline constexpr std::uint8_t kQueryHealth = 1;
inline constexpr std::uint8_t kQueryDeviceInfo = 2;
inline constexpr std::uint8_t kQueryCaps = 3;
inline constexpr std::uint8_t kQueryRate = 4;
inline constexpr std::uint8_t kQueryStats = 5;
// Answered from the box's lock table (Box), not from its config.
inline constexpr std::uint8_t kQueryLocks = 6;
inline constexpr std::uint8_t kQueryOption = 9;
// Answered from what the host told the box (Box), not from its config.
inline constexpr std::uint8_t kQueryRewriteTable = 12;
inline constexpr std::uint8_t kQueryRewriteRule = 13;
inline constexpr std::uint8_t kQueryPatchSet = 14;
inline constexpr std::uint8_t kQueryPatch = 15;
inline constexpr std::uint8_t kQueryTransforms = 16;

inline constexpr std::uint8_t kOptionImperfect = 0;
inline constexpr std::uint8_t kOptionMovementRiding = 1;
inline constexpr std::uint8_t kOptionEmitPace = 2;
inline constexpr std::uint8_t kOptionBearing = 4;
inline constexpr std::uint8_t kOptionRender = 5;
inline constexpr std::uint8_t kOptionSpread = 6;

Bytes version_reply(const BoxConfig& c);
Bytes health_reply(const BoxConfig& c);
Bytes device_info_reply(const BoxConfig& c);
Bytes caps_reply(const BoxConfig& c);
Bytes rate_reply(const BoxConfig& c);
Bytes stats_reply(const BoxConfig& c);
// [9, option, ...]; an option the box does not know gives just [9, option].
Bytes option_reply(const BoxConfig& c, std::uint8_t option);

// The answers the box knows, by query id. A query id missing here is
// answered with its id alone.
std::map<std::uint8_t, QueryAnswer> default_query_answers();

}  // namespace tavrin::sim
