#include "util/thread_name.h"

#include <pthread.h>

#include <string>

namespace tavrin {

void set_current_thread_name(std::string_view name) {
  constexpr std::size_t kMaxLen = 15;
  const std::string cut(name.substr(0, kMaxLen));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace tavrin
