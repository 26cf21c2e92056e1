// The service's end of one client's stream: a SOCK_SEQPACKET socketpair
// whose other end the client receives over the bus. Records are written
// without blocking; the socket's send buffer is the client's bounded queue,
// and a record that does not fit is dropped and counted, so a client that
// never reads costs only its own queue and never slows the box or another
// client. The count travels in the header of the next record that fits.
//
// Not thread-safe: the service's event loop thread alone uses it.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrind {

class StreamSink {
 public:
  // Makes the pair; `client_fd` receives the client's end (close it once it
  // is sent). Returns false (errno set) when no pair could be made.
  bool open(int& client_fd);
  ~StreamSink();

  StreamSink() = default;
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  // Sends the record or counts it dropped. Returns false once the client
  // has closed its end: the stream is then over.
  bool send(std::vector<std::uint8_t> record);

  int fd() const { return fd_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  int fd_ = -1;
  std::uint64_t dropped_ = 0;
};

}  // namespace tavrind
