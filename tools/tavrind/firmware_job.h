// A firmware step (staging an image, or activating it) that blocks for
// seconds, run on a worker thread so the service keeps serving meanwhile.
// The worker shares no memory with the event loop: it reports progress and
// its end as fixed-size messages on a pipe the loop watches (progress is
// dropped when the pipe is full; the end is always written).
//
// Thread use: start(), take_messages() and the destructor are for the
// event loop thread only; the work runs on the job's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tavrin.h"

namespace tavrind {

class FirmwareJob {
 public:
  struct Message {
    bool done = false;
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    TavrinStatus status = TAVRIN_OK;
    char text[480] = {};
  };

  // Progress callback the work passes to the library.
  using Report = std::function<void(std::uint64_t sent, std::uint64_t total)>;
  // The work: runs on the job's thread; returns its status with a message
  // in `why`, or leaves `why` empty for the library's last error on that
  // thread.
  using Work = std::function<TavrinStatus(const Report& report, std::string& why)>;

  FirmwareJob() = default;
  ~FirmwareJob();
  FirmwareJob(const FirmwareJob&) = delete;
  FirmwareJob& operator=(const FirmwareJob&) = delete;

  // Starts the work; false (errno set) when no pipe or thread could be made.
  bool start(Work work);
  // The descriptor that turns readable when messages wait.
  int fd() const { return read_fd_; }
  // Reads every waiting message, passing each to fn; returns false once
  // the end was read (the worker is then joined).
  bool take_messages(const std::function<void(const Message&)>& fn);

 private:
  void run(Work work);
  void post(const Message& m, bool must_arrive);

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::thread worker_;
};

}  // namespace tavrind
