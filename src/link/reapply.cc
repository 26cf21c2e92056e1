#include "link/reapply.h"

namespace tavrin {

Status reapply_locked(const WriteCtx& writer, Guarded<DesiredState>& desired, HeldScope scope) {
  const std::vector<OutFrame> frames = held_frames(*desired.lock(), scope);
  for (const OutFrame& f : frames) {
    TAVRIN_TRY(writer.send(f.type, f.payload));
  }
  return {};
}

std::size_t send_all_best_effort(const WriteCtx& writer, const std::vector<OutFrame>& frames) {
  std::size_t sent = 0;
  for (const OutFrame& f : frames) {
    if (writer.send(f.type, f.payload)) ++sent;
  }
  return sent;
}

}  // namespace tavrin
