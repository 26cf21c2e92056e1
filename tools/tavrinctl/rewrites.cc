// tavrinctl rewrites / rewrite: the box's rewrite rules, and setting or
// removing one.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "control_cli.h"

namespace tavrinctl {

namespace {

using namespace control;

struct Name {
  const char* text;
  uint8_t value;
};

const Name kClasses[] = {{"hid-in", TAVRIN_REWRITE_HID_IN},
                         {"hid-out", TAVRIN_REWRITE_HID_OUT},
                         {"vendor-interrupt", TAVRIN_REWRITE_VENDOR_INTERRUPT},
                         {"vendor-bulk", TAVRIN_REWRITE_VENDOR_BULK},
                         {"control", TAVRIN_REWRITE_CONTROL},
                         {"emit", TAVRIN_REWRITE_EMIT},
                         {"any", TAVRIN_REWRITE_ANY}};

const Name kActions[] = {{"pass", TAVRIN_REWRITE_PASS},
                         {"drop", TAVRIN_REWRITE_DROP},
                         {"patch", TAVRIN_REWRITE_PATCH},
                         {"replace", TAVRIN_REWRITE_REPLACE},
                         {"answer", TAVRIN_REWRITE_ANSWER},
                         {"stall", TAVRIN_REWRITE_STALL},
                         {"nak", TAVRIN_REWRITE_NAK},
                         {"reply-patch", TAVRIN_REWRITE_REPLY_PATCH},
                         {"reply-replace", TAVRIN_REWRITE_REPLY_REPLACE}};

const char* const kDirections[] = {"both", "in", "out", "with", "against"};

template <std::size_t N>
std::optional<uint8_t> value_of(const Name (&names)[N], std::string_view text) {
  for (const Name& n : names) {
    if (text == n.text) return n.value;
  }
  return std::nullopt;
}

template <std::size_t N>
const char* name_of(const Name (&names)[N], uint8_t value) {
  for (const Name& n : names) {
    if (n.value == value) return n.text;
  }
  return "?";
}

const char* direction_name(uint8_t d) { return d < 5 ? kDirections[d] : "?"; }

// ---- listing ----

void print_rules(const TavrinRewriteTable& table, const std::vector<TavrinRewriteRule>& rules) {
  std::printf("%u rule%s held (box flag %s, table byte %u)\n", table.count,
              table.count == 1 ? "" : "s", table.flag ? "set" : "clear", table.table_byte);
  if (table.count == 0) return;
  std::printf("%-3s %-16s %-6s %-4s %-13s %-6s %-10s %-10s %-8s %s\n", "#", "class", "id", "dir",
              "action", "offset", "match", "mask", "payload", "box values");
  for (uint16_t i = 0; i < table.count && i < 32; ++i) {
    const TavrinRewriteEntry& e = table.entries[i];
    std::string match = "-", mask = "-", payload = "-", offset = "-";
    if (i < rules.size()) {
      const TavrinRewriteRule& r = rules[i];
      if (r.match_len) match = hex(r.match, r.match_len);
      if (r.mask_len) mask = hex(r.mask, r.mask_len);
      if (r.payload_len) payload = std::to_string(r.payload_len) + " B";
      offset = std::to_string(r.offset);
    }
    char id[8];
    std::snprintf(id, sizeof id, "0x%04x", e.id);
    std::printf("%-3u %-16s %-6s %-4s %-13s %-6s %-10s %-10s %-8s %u %u %u\n", i,
                name_of(kClasses, e.rewrite_class), id, direction_name(e.direction),
                name_of(kActions, e.action), offset.c_str(), match.c_str(), mask.c_str(),
                payload.c_str(), e.value8, static_cast<unsigned>(e.value32), e.value16);
  }
}

void print_rules_json(const TavrinRewriteTable& table, const std::vector<TavrinRewriteRule>& rules) {
  Json json;
  json.open_object()
      .key("flag")
      .value(table.flag != 0)
      .key("table_byte")
      .value(static_cast<long long>(table.table_byte))
      .key("rules")
      .open_array();
  for (uint16_t i = 0; i < table.count && i < 32; ++i) {
    const TavrinRewriteEntry& e = table.entries[i];
    json.open_object()
        .key("class")
        .value(name_of(kClasses, e.rewrite_class))
        .key("id")
        .value(static_cast<long long>(e.id))
        .key("direction")
        .value(direction_name(e.direction))
        .key("action")
        .value(name_of(kActions, e.action))
        .key("values")
        .open_array()
        .value(static_cast<long long>(e.value8))
        .value(static_cast<long long>(e.value32))
        .value(static_cast<long long>(e.value16))
        .close_array();
    if (i < rules.size()) {
      const TavrinRewriteRule& r = rules[i];
      json.key("offset").value(static_cast<long long>(r.offset));
      json.key("match").value(hex(r.match, r.match_len));
      json.key("mask").value(hex(r.mask, r.mask_len));
      json.key("payload").value(hex(r.payload, r.payload_len));
    }
    json.close_object();
  }
  json.close_array().close_object();
  std::printf("%s\n", json.text().c_str());
}

int run_rewrites(const Target& target, Args args) {
  const bool json = take_json_flag(args) || target.json;
  if (!args.empty()) throw UsageError("rewrites takes only --json");
  return with_device(target, "reading the rewrite rules", [&](TavrinDevice* d) {
    TavrinRewriteTable table;
    TavrinStatus status = tavrin_device_query_rewrite(d, &table);
    if (status != TAVRIN_OK) return status;
    std::vector<TavrinRewriteRule> rules;
    for (uint16_t i = 0; i < table.count && i < 32; ++i) {
      TavrinRewriteRule rule;
      status = tavrin_device_query_rewrite_entry(d, static_cast<uint8_t>(i), &rule);
      if (status != TAVRIN_OK) return status;
      rules.push_back(rule);
    }
    json ? print_rules_json(table, rules) : print_rules(table, rules);
    return TAVRIN_OK;
  });
}

// ---- setting and removing ----

// CLASS ACTION then --rule-id N, --dir both|in|out, --offset N, --match HEX,
// --mask HEX (default all ff), --payload HEX.
std::optional<TavrinRewriteRule> parse_rule(Args args, bool with_action, std::string* problem) {
  TavrinRewriteRule r;
  std::memset(&r, 0, sizeof r);
  const std::size_t fixed = with_action ? 2 : 1;
  *problem = with_action ? "expected CLASS ACTION [options]" : "expected CLASS [options]";
  if (args.size() < fixed) return std::nullopt;
  const auto cls = value_of(kClasses, args[0]);
  *problem = "class '" + std::string(args[0]) + "' is not hid-in, hid-out, vendor-interrupt, vendor-bulk, control, emit or any";
  if (!cls) return std::nullopt;
  r.rewrite_class = *cls;
  if (with_action) {
    const auto action = value_of(kActions, args[1]);
    *problem = "action '" + std::string(args[1]) + "' is not pass, drop, patch, replace, answer, stall, nak, reply-patch or "
               "reply-replace";
    if (!action) return std::nullopt;
    r.action = *action;
  }
  std::optional<std::vector<uint8_t>> match, mask, payload;
  for (std::size_t i = fixed; i < args.size(); i += 2) {
    *problem = "option '" + std::string(args[i]) + "' needs a value";
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view opt = args[i], val = args[i + 1];
    if (opt == "--rule-id") {
      const auto id = try_parse_number(val, 0, 0xFFFF);
      *problem = "--rule-id '" + std::string(val) + "' is not 0 to 0xffff";
      if (!id) return std::nullopt;
      r.id = static_cast<uint16_t>(*id);
    } else if (opt == "--offset") {
      const auto off = try_parse_number(val, 0, 0xFFFF);
      *problem = "--offset '" + std::string(val) + "' is not 0 to 0xffff";
      if (!off) return std::nullopt;
      r.offset = static_cast<uint16_t>(*off);
    } else if (opt == "--dir") {
      const auto dir = parse_flow(val);
      *problem = "--dir '" + std::string(val) + "' is not both, in or out";
      if (!dir) return std::nullopt;
      r.direction = *dir;
    } else if (opt == "--match" || opt == "--mask" || opt == "--payload") {
      auto bytes = parse_hex(val);
      *problem = std::string(opt) + " '" + std::string(val) +
                 "' is not hex bytes, such as 01ff or 01:ff";
      if (!bytes) return std::nullopt;
      (opt == "--match" ? match : opt == "--mask" ? mask : payload) = std::move(bytes);
    } else {
      *problem = "unknown option '" + std::string(opt) +
                 "' (options are --rule-id, --dir, --offset, --match, --mask and --payload)";
      return std::nullopt;
    }
  }
  *problem = "a match and a mask hold at most 16 bytes, a payload at most 512";
  if (match && match->size() > 16) return std::nullopt;
  if (mask && mask->size() > 16) return std::nullopt;
  if (payload && payload->size() > 512) return std::nullopt;
  if (match) {
    r.match_len = static_cast<uint16_t>(match->size());
    std::copy(match->begin(), match->end(), r.match);
    if (!mask) mask = std::vector<uint8_t>(match->size(), 0xFF);
  }
  if (mask) {
    r.mask_len = static_cast<uint16_t>(mask->size());
    std::copy(mask->begin(), mask->end(), r.mask);
  }
  if (payload) {
    r.payload_len = static_cast<uint16_t>(payload->size());
    std::copy(payload->begin(), payload->end(), r.payload);
  }
  return r;
}

int run_rewrite(const Target& target, Args args) {
  if (args.size() == 1 && args[0] == "clear") {
    return change_device(target, "clearing the rewrite rules", tavrin_device_clear_rewrite);
  }
  if (args.empty() || (args[0] != "add" && args[0] != "remove")) {
    throw UsageError("expected add CLASS ACTION [options], remove CLASS [options] or clear");
  }
  const bool add = args[0] == "add";
  std::string problem;
  const auto rule = parse_rule(args.subspan(1), add, &problem);
  if (!rule) throw UsageError(problem);
  if (add) {
    return change_device(target, "setting the rewrite rule",
                       [&](TavrinDevice* d) { return tavrin_device_set_rewrite(d, &*rule); });
  }
  return change_device(target, "removing the rewrite rule",
                     [&](TavrinDevice* d) { return tavrin_device_remove_rewrite(d, &*rule); });
}

}  // namespace

void add_rewrite_commands(std::vector<Command>& out) {
  out.push_back({"rewrites", "[--json]", "the box's rewrite rules", "",
                 run_rewrites});
  out.push_back({"rewrite", "add|remove|clear ...",
                 "add CLASS ACTION / remove CLASS, with --rule-id --dir --offset --match --mask "
                 "--payload",
                 "  rewrite add CLASS ACTION [options]   set a rule\n"
                 "  rewrite remove CLASS [options]       remove the rule with that class, id and\n"
                 "                                       direction\n"
                 "  rewrite clear                        remove every rule\n"
                 "CLASS: hid-in, hid-out, vendor-interrupt, vendor-bulk, control, emit, any.\n"
                 "ACTION: pass, drop, patch, replace, answer, stall, nak, reply-patch,\n"
                 "reply-replace.\n"
                 "Options: --rule-id N (0-0xffff), --dir both|in|out, --offset N (0-0xffff),\n"
                 "--match HEX and --mask HEX (at most 16 bytes; the mask defaults to ff each),\n"
                 "--payload HEX (at most 512 bytes).\n"
                 "Rules need the imperfect-clone opt-in: tavrinctl set imperfect on.",
                 run_rewrite});
}

}  // namespace tavrinctl
