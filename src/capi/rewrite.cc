// Rewrite rule exports: set, remove, clear and the read-back of the box's
// rule table, summarised or rule by rule.
#include "capi/device_command.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "capi/rewrite_convert.h"
#include "device/rewrite.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

// Null handle or rule, then the record; then `op`, which checks the rule
// itself (a match too long to be compared among the rest) before the box is
// asked anything.
template <class Op>
TavrinStatus with_rule(TavrinDevice* device, const TavrinRewriteRule* c_rule, Op op) {
  return guard_status([&] {
    if (!device || !c_rule) return reject(msg::kNullPointer);
    const auto rule = rewrite_rule_from_c(*c_rule);
    if (!rule) return reject(msg::kInvalidRewrite);
    return status_of(op(device->device, *rule));
  });
}

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_set_rewrite(TavrinDevice* device,
                                                             const TavrinRewriteRule* rule) {
  return capi::with_rule(device, rule, [](const Device& d, const RewriteRule& r) {
    return tavrin::set_rewrite(d, r);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_remove_rewrite(TavrinDevice* device,
                                                                const TavrinRewriteRule* rule) {
  return capi::with_rule(device, rule, [](const Device& d, const RewriteRule& r) {
    return tavrin::remove_rewrite(d, r);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_clear_rewrite(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return tavrin::clear_rewrite(d); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_rewrite(TavrinDevice* device,
                                                               TavrinRewriteTable* out) {
  return capi::fill_record(
      device, out, [](const TavrinDevice& d) { return tavrin::query_rewrite(d.device); },
      capi::rewrite_table_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_rewrite_entry(TavrinDevice* device,
                                                                     uint8_t index,
                                                                     TavrinRewriteRule* out) {
  return capi::fill_record(
      device, out,
      [&](const TavrinDevice& d) { return tavrin::query_rewrite_entry(d.device, index); },
      capi::rewrite_rule_to_c);
}
