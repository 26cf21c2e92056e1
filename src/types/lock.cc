#include "types/lock.h"

namespace tavrin {

std::vector<TargetKey> blanket_keys(Blanket group) {
  switch (group) {
    case Blanket::Cursor: return {TargetKey::of(Axis::X), TargetKey::of(Axis::Y)};
    case Blanket::Wheel: return {TargetKey::of(Axis::Wheel)};
    case Blanket::Buttons: return {TargetKey::whole(Class::Button)};
    case Blanket::Keys: return {TargetKey::whole(Class::Key)};
    case Blanket::Media: return {TargetKey::whole(Class::Media)};
  }
  return {};
}

}  // namespace tavrin
