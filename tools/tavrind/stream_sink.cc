#include "stream_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "records.h"

namespace tavrind {

namespace {

// About a few hundred input records per client before it loses any.
constexpr int kQueueBytes = 64 * 1024;

}  // namespace

bool StreamSink::open(int& client_fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // Only the service's end is non-blocking: the client's end shares no file
  // description with it and keeps blocking reads.
  if (fcntl(pair[0], F_SETFL, O_NONBLOCK) != 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &kQueueBytes, sizeof kQueueBytes);
  fd_ = pair[0];
  client_fd = pair[1];
  return true;
}

StreamSink::~StreamSink() {
  if (fd_ >= 0) close(fd_);
}

bool StreamSink::send(std::vector<std::uint8_t> record) {
  stamp_dropped(record, dropped_);
  const ssize_t n = ::send(fd_, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return true;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
    ++dropped_;
    return true;
  }
  return false;
}

}  // namespace tavrind
