#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli.h"

namespace tavrinctl {

namespace {

// strerror in the lower case of the rest of the line.
std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw FileError(path + ": " + why);
}

std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::vector<std::uint8_t> read_input_file(const std::string& path, std::uint64_t limit,
                                          const char* what) {
  // O_NONBLOCK: opening a pipe with no writer must not hang; it is
  // refused below as not a regular file.
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) refuse(path, reason(errno));
  struct stat st {};
  if (fstat(file.fd, &st) != 0) refuse(path, reason(errno));
  if (S_ISDIR(st.st_mode)) refuse(path, "is a directory");
  if (!S_ISREG(st.st_mode)) refuse(path, "is not a regular file (a device or pipe has no end)");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) {
    refuse(path, "is " + std::to_string(size) + " bytes; " + what + " is at most " +
                     size_text(limit));
  }
  if (size == 0) refuse(path, "is empty");
  std::vector<std::uint8_t> bytes(size);
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(file.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(path, reason(errno));
    if (n == 0) break;  // shrank while read: what is there is the file
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (bytes.empty()) refuse(path, "is empty");
  return bytes;
}

void check_output_file(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) refuse(path, "is a directory");
  Fd file{open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)};
  if (file.fd < 0) refuse(path, reason(errno));
}

}  // namespace tavrinctl
