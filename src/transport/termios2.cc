// Includes only <asm/termbits.h> and <sys/ioctl.h> for the terminal types:
// glibc's <termios.h> would clash with struct termios from termbits.
#include "transport/termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::tty {

int tty_ioctl(int fd, unsigned long request, unsigned long value) {
  for (;;) {
    if (syscall(SYS_ioctl, fd, request, value) != -1) return 0;
    if (errno != EINTR) return errno;
  }
}

int tty_ioctl(int fd, unsigned long request, void* arg) {
  return tty_ioctl(fd, request, reinterpret_cast<unsigned long>(arg));
}

namespace {

void make_raw_8n1(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 1;  // tenths of a second
}

void set_rate(termios2& t, std::uint32_t baud) {
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
}

int data_bits_of(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
  }
}

}  // namespace

int configure_raw_8n1(int fd, std::uint32_t baud) {
  termios2 t{};
  if (int err = tty_ioctl(fd, TCGETS2, &t)) return err;
  make_raw_8n1(t);
  set_rate(t, baud);
  return tty_ioctl(fd, TCSETS2, &t);
}

int set_exclusive(int fd, bool exclusive) {
  return tty_ioctl(fd, exclusive ? TIOCEXCL : TIOCNXCL, 0UL);
}

int discard_input(int fd) { return tty_ioctl(fd, TCFLSH, static_cast<unsigned long>(TCIFLUSH)); }

int read_line_settings(int fd, LineSettings& out) {
  termios2 t{};
  if (int err = tty_ioctl(fd, TCGETS2, &t)) return err;
  out.input_baud = t.c_ispeed;
  out.output_baud = t.c_ospeed;
  out.arbitrary_rate = (t.c_cflag & CBAUD) == BOTHER;
  out.data_bits = data_bits_of(t.c_cflag);
  out.parity = (t.c_cflag & PARENB) != 0;
  out.two_stop_bits = (t.c_cflag & CSTOPB) != 0;
  out.hardware_flow = (t.c_cflag & CRTSCTS) != 0;
  out.software_flow = (t.c_iflag & (IXON | IXOFF)) != 0;
  out.receiver_on = (t.c_cflag & CREAD) != 0;
  out.ignore_modem_lines = (t.c_cflag & CLOCAL) != 0;
  out.canonical = (t.c_lflag & ICANON) != 0;
  out.echo = (t.c_lflag & ECHO) != 0;
  out.output_processing = (t.c_oflag & OPOST) != 0;
  out.hang_up_on_close = (t.c_cflag & HUPCL) != 0;
  out.vmin = t.c_cc[VMIN];
  out.vtime = t.c_cc[VTIME];
  return 0;
}

}  // namespace tavrin::tty
