#include "types/transforms.h"

namespace tavrin {

bool is_valid_transform(const Transform& t) {
  if (t.source == t.dest) return false;
  if (t.source.is_axis() != t.dest.is_axis()) return false;
  if (t.source.is_axis()) return true;  // axis to axis: Swap or Remap
  if (t.op != TransformOp::Remap) return false;
  return t.source.usage()->cls == Class::Button;
}

}  // namespace tavrin
