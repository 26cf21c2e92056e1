// Firmware: staging an image (sent as a descriptor the service reads; it
// opens no path a client names) and activating it run on a worker thread,
// with FirmwareProgress signals; the call's reply comes when the step ends.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bus_error.h"
#include "methods.h"
#include "service.h"

namespace tavrind {

namespace {

// Larger than any chip's slot.
constexpr std::size_t kMaxImage = 16u << 20;
// A writer that stops sending the image for this long has given up.
constexpr int kImageStallMs = 10000;

// Reads the whole image from fd (then closes it); false with `why` on a
// read error, a stalled writer or an image too large.
bool read_image(int fd, std::vector<std::uint8_t>& image, std::string& why) {
  std::uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kImageStallMs);
    if (ready == 0) {
      why = "the image's descriptor sent nothing for 10 s";
      ok = false;
      break;
    }
    const ssize_t n = ready < 0 ? -1 : read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      why = std::string("cannot read the image: ") + strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (image.size() + static_cast<std::size_t>(n) > kMaxImage) {
      why = "the image is larger than 16 MiB";
      ok = false;
      break;
    }
    image.insert(image.end(), buf, buf + n);
  }
  close(fd);
  return ok;
}

}  // namespace

// StageFirmware(y target, h image)
TAVRIND_HANDLER(method_stage_firmware) {
  std::uint8_t target = 0;
  int fd = -1;
  const int r = sd_bus_message_read(m, "yh", &target, &fd);
  if (r < 0) return r;
  if (target > 1) return bad_argument(error, "target must be 0 or 1");
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return -errno;
  Service& service = *static_cast<Service*>(userdata);
  TavrinDevice* device = service.device();
  const int started = service.start_firmware(
      m, target,
      [device, target, own](const FirmwareJob::Report& report, std::string& why) {
        std::vector<std::uint8_t> image;
        if (!read_image(own, image, why)) return TAVRIN_ERR_INVALID_ARGUMENT;
        auto progress = [](void* user, std::uint64_t sent, std::uint64_t total) {
          (*static_cast<const FirmwareJob::Report*>(user))(sent, total);
        };
        return tavrin_device_stage_firmware(device, target, image.data(), image.size(), progress,
                                            const_cast<FirmwareJob::Report*>(&report));
      },
      error);
  if (started < 0) close(own);
  return started;
}

TAVRIND_HANDLER(method_activate_firmware) {
  Service& service = *static_cast<Service*>(userdata);
  TavrinDevice* device = service.device();
  return service.start_firmware(
      m, 0,
      [device](const FirmwareJob::Report&, std::string&) {
        return tavrin_device_activate_firmware(device);
      },
      error);
}

// Cancels a staging on the box; allowed while StageFirmware runs.
TAVRIND_HANDLER(method_abort_update) {
  std::uint8_t target = 0;
  const int r = sd_bus_message_read(m, "y", &target);
  if (r < 0) return r;
  return reply_status(
      m, error, tavrin_device_abort_update(static_cast<Service*>(userdata)->device(), target));
}

TAVRIND_HANDLER(method_firmware_info) {
  TavrinFirmwareInfo info{};
  const TavrinStatus status =
      tavrin_device_firmware_info(static_cast<Service*>(userdata)->device(), &info);
  if (status != TAVRIN_OK) return library_error(error, status);
  std::uint32_t chip1 = 0;
  for (int i = 3; i >= 0; --i) chip1 = chip1 << 8 | info.chip1_value[i];
  return sd_bus_reply_method_return(m, "uybuyuyy", info.chip0_value, info.chip0_state,
                                    static_cast<int>(info.chip1_present), chip1, info.chip1_state,
                                    info.further_value, info.first_flag, info.second_flag);
}

}  // namespace tavrind
