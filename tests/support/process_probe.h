// What this process holds right now: its threads by name and its open
// descriptors by target. Tests use it to see that a session released its
// threads and closed its port.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tavrin::testing {

inline std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(dir);
  return names;
}

inline int threads_named(const std::string& name) {
  const auto names = thread_names();
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// Descriptors of this process open on `path` (compared with the link
// target /proc/self/fd shows, e.g. "/dev/pts/3").
inline int descriptors_on(const std::string& path) {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char target[512];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (path == target) ++count;
  }
  closedir(dir);
  return count;
}

// Linux keeps the first 15 characters of a thread name.
inline const std::string kReaderThread = "tavrin-reader";
inline const std::string kKeepaliveThread = std::string("tavrin-keepalive").substr(0, 15);

}  // namespace tavrin::testing
