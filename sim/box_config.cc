#include "sim/box_config.h"

namespace tavrin::sim {

BoxConfig keyboard_config() {
  BoxConfig c;
  c.device.ids = {0x6D, 0x04, 0x1C, 0xC3, 0x01, 0x00, 0x00, 0x00};
  c.device.kind = kKindKeyboard;
  c.device.name = "Simulated Keyboard";
  // No buttons or mouse flags; a keyboard value and keyboard flags instead.
  c.caps = {0, 0x00, 1, 6, 0x06, 0};
  return c;
}

}  // namespace tavrin::sim
