#include "firmware_job.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace tavrind {

static_assert(sizeof(FirmwareJob::Message) <= PIPE_BUF, "messages must be written whole");

FirmwareJob::~FirmwareJob() {
  if (worker_.joinable()) {
    // The worker's last message must find room in the pipe: read until it
    // comes, so a full pipe cannot keep the worker (and this join) waiting.
    Message m;
    while (!m.done) {
      pollfd p{read_fd_, POLLIN, 0};
      if (poll(&p, 1, 1000) > 0 && read(read_fd_, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
        m.done = false;
      }
    }
    worker_.join();
  }
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

bool FirmwareJob::start(Work work) {
  int p[2];
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_fd_ = p[0];
  write_fd_ = p[1];
  try {
    worker_ = std::thread(&FirmwareJob::run, this, std::move(work));
  } catch (const std::system_error&) {
    errno = EAGAIN;
    return false;
  }
  return true;
}

void FirmwareJob::post(const Message& m, bool must_arrive) {
  for (;;) {
    if (write(write_fd_, &m, sizeof m) == static_cast<ssize_t>(sizeof m)) return;
    if (!must_arrive || (errno != EAGAIN && errno != EINTR)) return;
    // The loop drains the pipe; wait until there is room for the end.
    pollfd p{write_fd_, POLLOUT, 0};
    poll(&p, 1, 1000);
  }
}

void FirmwareJob::run(Work work) {
  const Report report = [this](std::uint64_t sent, std::uint64_t total) {
    Message m;
    m.sent = sent;
    m.total = total;
    post(m, false);
  };
  Message end;
  end.done = true;
  std::string why;
  end.status = work(report, why);
  if (end.status != TAVRIN_OK && why.empty()) {
    tavrin_last_error_message(end.text, sizeof end.text);
  } else {
    std::strncpy(end.text, why.c_str(), sizeof end.text - 1);
  }
  post(end, true);
}

bool FirmwareJob::take_messages(const std::function<void(const Message&)>& fn) {
  Message m;
  while (read(read_fd_, &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
    fn(m);
    if (m.done) {
      worker_.join();
      return false;
    }
  }
  return true;
}

}  // namespace tavrind
