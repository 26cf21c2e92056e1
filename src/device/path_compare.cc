#include "device/path_compare.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavrin {

namespace {

struct PathParts {
  bool absolute = false;
  std::vector<std::string_view> components;

  bool operator==(const PathParts&) const = default;
};

// Splits at '/', dropping empty components and every "." except a leading
// one (which keeps "./x" apart from "x", as a relative path's anchor).
PathParts split_path(std::string_view path) {
  PathParts parts;
  parts.absolute = path.starts_with('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    const bool leading = parts.components.empty() && !parts.absolute && start == 0;
    if (!part.empty() && (part != "." || leading)) parts.components.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) { return split_path(a) == split_path(b); }

std::optional<std::string> dev_node_kernel_name(std::string_view path) {
  const PathParts parts = split_path(path);
  if (!parts.absolute || parts.components.size() < 2 || parts.components[0] != "dev") {
    return std::nullopt;
  }
  std::string name;
  for (std::size_t i = 1; i < parts.components.size(); ++i) {
    // ".." would climb out of the tty class directory the name is looked up in.
    if (parts.components[i] == "..") return std::nullopt;
    if (i > 1) name += '!';
    name += parts.components[i];
  }
  return name;
}

}  // namespace tavrin
