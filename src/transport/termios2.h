// Terminal settings through the kernel's termios2 interface.
//
// Only termios2 can ask for an arbitrary rate such as 6 000 000 baud, and
// its header <asm/termbits.h> cannot share a translation unit with glibc's
// <termios.h> (both define struct termios). So the termios2 code lives in
// termios2.cc alone, and this header exposes it without either header.
//
// Every terminal ioctl goes through tty_ioctl(), which enters the kernel by
// syscall(SYS_ioctl) rather than libc's ioctl(). Some test environments
// (LD_PRELOAD device emulators) intercept libc's ioctl() on emulated
// device nodes and fail it; the raw system call still reaches the real
// terminal behind the node.
//
// Functions here keep no state; call them from any thread.
#pragma once

#include <cstdint>

namespace tavrin::tty {

// Issues one ioctl on `fd`. Returns 0 on success or the errno value.
int tty_ioctl(int fd, unsigned long request, void* arg);
int tty_ioctl(int fd, unsigned long request, unsigned long value);

// Puts the terminal in raw mode, 8 data bits, no parity, 1 stop bit, no
// hardware or software flow control, receiver on and modem control lines
// ignored, with both directions at `baud`. A read waits at most 100 ms
// (VMIN 0, VTIME 1). The modem lines and the hang-up-on-close flag are left
// as they are. Returns 0 or the errno value.
int configure_raw_8n1(int fd, std::uint32_t baud);

// Sets (true) or clears (false) the exclusive-use flag. Returns 0 or errno.
int set_exclusive(int fd, bool exclusive);

// Discards bytes received but not yet read. Returns 0 or errno.
int discard_input(int fd);

// The line settings as the kernel holds them, read back with TCGETS2.
struct LineSettings {
  std::uint32_t input_baud = 0;
  std::uint32_t output_baud = 0;
  bool arbitrary_rate = false;  // the rate is given in baud (BOTHER), not a Bxxx code
  int data_bits = 0;
  bool parity = false;
  bool two_stop_bits = false;
  bool hardware_flow = false;   // CRTSCTS
  bool software_flow = false;   // IXON or IXOFF
  bool receiver_on = false;     // CREAD
  bool ignore_modem_lines = false;  // CLOCAL
  bool canonical = false;       // ICANON
  bool echo = false;
  bool output_processing = false;  // OPOST
  bool hang_up_on_close = false;   // HUPCL
  std::uint8_t vmin = 0;
  std::uint8_t vtime = 0;
};

// Reads the current settings into `out`. Returns 0 or errno.
int read_line_settings(int fd, LineSettings& out);

}  // namespace tavrin::tty
