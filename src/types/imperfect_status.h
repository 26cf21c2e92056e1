// The imperfect-clone option. `allowed` is the opt-in that rewrite rules
// and applied patches need; the other two flags are the box's.
#pragma once

namespace tavrin {

struct ImperfectStatus {
  bool allowed = false;
  bool second_flag = false;
  bool third_flag = false;

  bool operator==(const ImperfectStatus&) const = default;
};

}  // namespace tavrin
