// Transforms and rewrite rules (each may be scoped to its caller), and
// patches.
#include <cstring>
#include <string>

#include "bus_error.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

Service& service_of(void* userdata) { return *static_cast<Service*>(userdata); }

// Reads (op, source target, class, id, dest target, class, id).
int read_transform(sd_bus_message* m, TavrinTransform& t) {
  return sd_bus_message_read(m, "yyyqyyq", &t.op, &t.source.target, &t.source.usage.usage_class,
                             &t.source.usage.id, &t.dest.target, &t.dest.usage.usage_class,
                             &t.dest.usage.id);
}

// Reads a byte array of at most `limit` bytes into out; refuses a longer
// one with an error naming `what`.
int read_bytes(sd_bus_message* m, std::uint8_t* out, std::size_t limit, std::uint16_t& len,
               const char* what, sd_bus_error* error) {
  const void* data = nullptr;
  size_t size = 0;
  const int r = sd_bus_message_read_array(m, 'y', &data, &size);
  if (r < 0) return r;
  if (size > limit) {
    return bad_argument(error, std::string(what) + " holds at most " + std::to_string(limit) +
                                   " bytes, not " + std::to_string(size));
  }
  if (size > 0) std::memcpy(out, data, size);
  len = static_cast<std::uint16_t>(size);
  return 1;
}

// Reads (class, id, direction, match, mask) of a rule's identity.
int read_rule_identity(sd_bus_message* m, TavrinRewriteRule& rule, sd_bus_error* error) {
  int r = sd_bus_message_read(m, "yqy", &rule.rewrite_class, &rule.id, &rule.direction);
  if (r < 0) return r;
  r = read_bytes(m, rule.match, sizeof rule.match, rule.match_len, "match", error);
  if (r < 0) return r;
  return read_bytes(m, rule.mask, sizeof rule.mask, rule.mask_len, "mask", error);
}

}  // namespace

TAVRIND_HANDLER(method_transform) {
  TavrinTransform t{};
  int scoped = 0;
  int r = read_transform(m, t);
  if (r >= 0) r = sd_bus_message_read(m, "b", &scoped);
  if (r < 0) return r;
  Service& service = service_of(userdata);
  return reply_status(m, error, service.holdings().transform(service.owner_of(m, scoped != 0), t));
}

TAVRIND_HANDLER(method_untransform) {
  TavrinTransform t{};
  const int r = read_transform(m, t);
  if (r < 0) return r;
  return reply_status(m, error, service_of(userdata).holdings().untransform(t));
}

TAVRIND_HANDLER(method_clear_transforms) {
  return reply_status(m, error, service_of(userdata).holdings().clear_transforms());
}

TAVRIND_HANDLER(method_transforms) {
  TavrinTransforms table{};
  const TavrinStatus status = tavrin_device_query_transforms(service_of(userdata).device(), &table);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_append(reply, "y", table.flag);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(yyyqyyq)");
  for (std::uint16_t i = 0; r >= 0 && i < table.count && i < 32; ++i) {
    const TavrinTransform& t = table.entries[i];
    r = sd_bus_message_append(reply, "(yyyqyyq)", t.op, t.source.target, t.source.usage.usage_class,
                              t.source.usage.id, t.dest.target, t.dest.usage.usage_class,
                              t.dest.usage.id);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

TAVRIND_HANDLER(method_set_rewrite) {
  TavrinRewriteRule rule{};
  int scoped = 0;
  int r = read_rule_identity(m, rule, error);
  if (r >= 0) r = sd_bus_message_read(m, "yq", &rule.action, &rule.offset);
  if (r >= 0) {
    r = read_bytes(m, rule.payload, sizeof rule.payload, rule.payload_len, "payload", error);
  }
  if (r >= 0) r = sd_bus_message_read(m, "b", &scoped);
  if (r < 0) return r;
  Service& service = service_of(userdata);
  return reply_status(m, error,
                      service.holdings().set_rewrite(service.owner_of(m, scoped != 0), rule));
}

TAVRIND_HANDLER(method_remove_rewrite) {
  TavrinRewriteRule rule{};
  const int r = read_rule_identity(m, rule, error);
  if (r < 0) return r;
  return reply_status(m, error, service_of(userdata).holdings().remove_rewrite(rule));
}

TAVRIND_HANDLER(method_clear_rewrites) {
  return reply_status(m, error, service_of(userdata).holdings().clear_rewrites());
}

TAVRIND_HANDLER(method_rewrites) {
  TavrinRewriteTable table{};
  const TavrinStatus status = tavrin_device_query_rewrite(service_of(userdata).device(), &table);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(yqyy)");
  for (std::uint16_t i = 0; r >= 0 && i < table.count && i < 32; ++i) {
    const TavrinRewriteEntry e = table.entries[i];
    r = sd_bus_message_append(reply, "(yqyy)", e.rewrite_class, e.id, e.direction, e.action);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

TAVRIND_HANDLER(method_set_patch) {
  TavrinPatch patch{};
  int r =
      sd_bus_message_read(m, "yyyq", &patch.section, &patch.param1, &patch.param2, &patch.param16);
  if (r >= 0) r = read_bytes(m, patch.data, sizeof patch.data, patch.data_len, "data", error);
  if (r < 0) return r;
  return reply_status(m, error, tavrin_device_set_patch(service_of(userdata).device(), &patch));
}

TAVRIND_HANDLER(method_apply_patch) {
  return reply_status(m, error, tavrin_device_apply_patch(service_of(userdata).device()));
}

TAVRIND_HANDLER(method_clear_patch) {
  return reply_status(m, error, tavrin_device_clear_patch(service_of(userdata).device()));
}

TAVRIND_HANDLER(method_patches) {
  TavrinPatchSet set{};
  const TavrinStatus status = tavrin_device_query_patches(service_of(userdata).device(), &set);
  if (status != TAVRIN_OK) return library_error(error, status);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(yyyq)");
  for (std::uint16_t i = 0; r >= 0 && i < set.count && i < 16; ++i) {
    const TavrinPatchEntry& e = set.entries[i];
    r = sd_bus_message_append(reply, "(yyyq)", e.section, e.param1, e.param2, e.param16);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

}  // namespace tavrind
