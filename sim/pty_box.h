// A Box served on a pseudo-terminal, so the host can open the slave path
// like the box's serial port. A serving thread reads the master, feeds the
// box and the box writes its output back to the master.
//
// unplug() closes the master: the host's reads and writes on the slave then
// fail, as when the cable is pulled. With pacing on, the link runs at the
// real line's 600 000 bytes per second with about 1 ms latency toward the
// box, instead of a pty's hundredfold speed.
//
// The pty is put in raw mode once; the host may set its own terminal
// settings on the slave, and the box does not depend on them. The box keeps
// a slave descriptor of its own open, so the host can close and reopen the
// port (a reconnect) without the master seeing a hang-up.
//
// Concurrency: unplug(), the accessors and the box's own methods may be
// called from any thread. The destructor stops and joins the serving thread
// and must not run on it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/box.h"
#include "util/result.h"

namespace tavrin::sim {

struct PtyOptions {
  // Pace both directions like the real serial link.
  bool pace = false;
};

class PtyBox {
 public:
  // Opens a pty and starts serving `box` on it.
  static Result<std::unique_ptr<PtyBox>> open(std::shared_ptr<Box> box, PtyOptions options = {});
  // Serves `box` on a pty master someone else opened (such as the master
  // behind an emulated device node). The PtyBox works on its own duplicate
  // of `master`; the caller keeps, and later closes, the original, so
  // unplug() alone does not hang the pty up while the original is open.
  static Result<std::unique_ptr<PtyBox>> adopt(std::shared_ptr<Box> box, int master,
                                               PtyOptions options = {});
  PtyBox(const PtyBox&) = delete;
  PtyBox& operator=(const PtyBox&) = delete;
  ~PtyBox();

  // The path the host opens, such as /dev/pts/7.
  const std::string& slave_path() const { return slave_path_; }
  Box& box() const { return *box_; }
  const std::shared_ptr<Box>& shared_box() const { return box_; }

  // When the box last began writing to the master (steady clock), for
  // benchmarks that time from the simulator's write.
  std::chrono::steady_clock::time_point last_write() const;

  // Stops serving and closes the pty; the host's port fails from now on.
  void unplug();
  bool unplugged() const { return unplugged_; }

 private:
  class MasterSink;

  static Result<std::unique_ptr<PtyBox>> serve_master(std::shared_ptr<Box> box, int master,
                                                      PtyOptions options);
  PtyBox(std::shared_ptr<Box> box, int master, int own_slave, int wake, std::string slave_path,
         PtyOptions options);
  void serve();
  void stop_serving();

  std::shared_ptr<Box> box_;
  int master_;
  int own_slave_;
  int wake_;
  std::string slave_path_;
  PtyOptions options_;
  std::shared_ptr<MasterSink> sink_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> unplugged_{false};
  std::thread server_;
};

}  // namespace tavrin::sim
