// The boxes tavrin-sim-usb has plugged into its umockdev testbed: each a
// USB bridge with its tty, served by its own simulated box.
//
// Names are never reused within a testbed (umockdev aborts on a second node
// of the same name): the n-th plug is bridge "1-n" with tty "ttyACM(n-1)".
//
// Concurrency: one thread (the simulator's main loop).
#pragma once

#include <umockdev.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/box.h"
#include "sim/pty_box.h"

namespace tavrin::sim {

class Bridges {
 public:
  explicit Bridges(UMockdevTestbed* testbed) : testbed_(testbed) {}
  ~Bridges();
  Bridges(const Bridges&) = delete;
  Bridges& operator=(const Bridges&) = delete;

  // Plugs in a box with this USB serial number ("" for none): a new one,
  // or the one that had this serial before, back again. The error names
  // what failed.
  bool plug(const std::string& serial, std::string& error);
  // Unplugs the box with this serial ("" for the one plugged last): its
  // tty's remove event goes out and its pty hangs up.
  bool unplug(const std::string& serial, std::string& error);
  // Unplugs it and plugs the same box back on a new bridge and tty name.
  bool replug(const std::string& serial, std::string& error);
  // The box with this serial, plugged in or not ("" for the last one made).
  std::shared_ptr<Box> box(const std::string& serial) const;

 private:
  struct Plugged {
    std::string serial, usb, tty;
    std::shared_ptr<Box> box;
    std::unique_ptr<PtyBox> server;
    int master = -1;
  };
  bool plug_box(const std::string& serial, std::shared_ptr<Box> box, std::string& error);
  std::vector<Plugged>::iterator find(const std::string& serial);
  void pull(Plugged& p);

  UMockdevTestbed* testbed_;
  std::vector<Plugged> plugged_;
  std::vector<std::pair<std::string, std::shared_ptr<Box>>> made_;  // every box, by serial
  int next_ = 1;
};

}  // namespace tavrin::sim
