// Counting how often a session's threads wake: the sum of the voluntary
// context switches of every thread of this process with a given name, read
// from /proc/self/task/*/status.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>

namespace tavrin::bench {

inline std::string task_file(const std::string& tid, const char* leaf) {
  return "/proc/self/task/" + tid + "/" + leaf;
}

inline std::uint64_t voluntary_switches(const std::string& tid) {
  std::ifstream status(task_file(tid, "status"));
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  }
  return 0;
}

// Voluntary switches summed over the threads whose name is one of `names`
// (compared as Linux keeps them: at most 15 characters).
inline std::uint64_t wakeups_of(std::initializer_list<const char*> names) {
  std::uint64_t sum = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(task_file(e->d_name, "comm"));
    std::string name;
    std::getline(comm, name);
    for (const char* n : names) {
      if (name == std::string(n).substr(0, 15)) sum += voluntary_switches(e->d_name);
    }
  }
  closedir(dir);
  return sum;
}

inline std::uint64_t link_thread_wakeups() { return wakeups_of({"tavrin-reader", "tavrin-keepalive"}); }

}  // namespace tavrin::bench
