// Replays every fuzz target's seed corpus without libFuzzer, so that the
// test suite (and its sanitizer builds) runs each regression input on
// every change, with no clang needed.
//
//   fuzz_replay CORPUS_ROOT
//
// Runs each target on the files of CORPUS_ROOT/<target>/; a target aborts
// on a broken promise, which fails the run with the input named above it.
// A corpus directory without a target fails too, so a new target cannot
// be left out of the replay. The targets are compiled into this program
// with LLVMFuzzerTestOneInput renamed replay_<target>; the build lists
// them in fuzz_replay_targets.inc.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#define TAVRIN_REPLAY_TARGET(name) \
  extern "C" int replay_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_replay_targets.inc"
#undef TAVRIN_REPLAY_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
  std::string_view name;
  int (*run)(const std::uint8_t*, std::size_t);
};

#define TAVRIN_REPLAY_TARGET(name) {#name, replay_##name},
constexpr Target kTargets[] = {
#include "fuzz_replay_targets.inc"
};
#undef TAVRIN_REPLAY_TARGET

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of one corpus directory, in name order so runs are alike.
std::vector<fs::path> inputs_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool replay(const Target& target, const fs::path& dir) {
  if (!fs::is_directory(dir)) {
    std::fprintf(stderr, "%.*s: no corpus at %s\n", static_cast<int>(target.name.size()),
                 target.name.data(), dir.c_str());
    return false;
  }
  const std::vector<fs::path> files = inputs_in(dir);
  for (const fs::path& file : files) {
    // Named before it runs: an abort leaves this line as the last one.
    std::fprintf(stderr, "%s\n", file.c_str());
    const std::vector<std::uint8_t> bytes = read_all(file);
    target.run(bytes.data(), bytes.size());
  }
  std::printf("%.*s: %zu inputs\n", static_cast<int>(target.name.size()), target.name.data(),
              files.size());
  return true;
}

bool has_target(const std::string& name) {
  return std::any_of(std::begin(kTargets), std::end(kTargets),
                     [&](const Target& t) { return t.name == name; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_replay CORPUS_ROOT\n");
    return 2;
  }
  const fs::path root = argv[1];
  bool ok = true;
  for (const Target& t : kTargets) ok = replay(t, root / t.name) && ok;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !has_target(name)) {
      std::fprintf(stderr, "%s: a corpus without a target in the replay\n", name.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
