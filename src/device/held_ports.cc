#include "device/held_ports.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "device/path_compare.h"
#include "util/mutex.h"

namespace tavrin {

namespace {

struct Registry {
  Mutex mu;
  std::vector<HeldPort> ports GUARDED_BY(mu);
};

Registry& registry() {
  static Registry r;
  return r;
}

dev_t device_number_of(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  if (::stat(p.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return st.st_rdev;
}

bool names_port(const HeldPort& held, std::string_view path, dev_t device) {
  if (held.device != 0 && device != 0) return held.device == device;
  return same_path(held.path, path);
}

}  // namespace

void hold_port(HeldPort port) {
  Registry& r = registry();
  MutexLock lock(r.mu);
  std::erase_if(r.ports, [](const HeldPort& p) { return p.link.expired(); });
  r.ports.push_back(std::move(port));
}

std::optional<HeldSession> held_session_at(std::string_view path) {
  const dev_t device = device_number_of(path);
  Registry& r = registry();
  std::optional<HeldSession> found;
  {
    MutexLock lock(r.mu);
    for (const HeldPort& held : r.ports) {
      if (!names_port(held, path, device)) continue;
      if (auto link = held.link.lock()) {
        found.emplace(HeldSession{held, std::move(*link)});
        break;
      }
    }
  }
  // A Link share taken above may be the session's last one by now; letting
  // it go (and so shutting the session down) must not happen under the
  // registry mutex, so it is returned to the caller.
  return found;
}

}  // namespace tavrin
