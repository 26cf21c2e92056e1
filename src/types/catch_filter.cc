#include "types/catch_filter.h"

#include <algorithm>
#include <string_view>

#include "error/error.h"

namespace tavrin {

std::optional<Capture> Capture::widest(std::optional<Capture> a, std::optional<Capture> b) {
  // No limit is the widest of all.
  if (!a || !b) return std::nullopt;
  return Capture{std::max(a->limit, b->limit)};
}

std::vector<CatchFilter> CatchFilter::all_input() {
  return {of_class(CatchClass::Button), of_class(CatchClass::Key), of_class(CatchClass::Media),
          of_class(CatchClass::Axis)};
}

CatchFilter CatchFilter::with_capture(CatchFilter f, std::optional<std::uint8_t> limit) {
  f.capture = limit ? Capture::from_byte(*limit) : std::nullopt;
  return f;
}

std::pair<std::uint8_t, std::uint16_t> CatchFilter::wire() const {
  return {cls ? raw(*cls) : kEveryClassByte, id.value_or(kBlanketId)};
}

Status check_subscription(std::span<const CatchFilter> filters) {
  if (filters.empty()) return Error::empty_subscription();
  for (const CatchFilter& f : filters) {
    if (is_bearing_relative(f.direction)) {
      return Error::direction_before_bearing(to_string(f.direction), "catch subscription");
    }
  }
  for (const CatchFilter& f : filters) {
    if (f.cls && is_input(*f.cls) && f.capture) return Error::capture_on_decoded(to_string(*f.cls));
  }
  for (const CatchFilter& f : filters) {
    if (f.id == kBlanketId) {
      // An id always comes with a class (the constructors keep it so).
      const std::string_view cls = f.cls ? to_string(*f.cls) : std::string_view("every-class");
      return Error::blanket_sentinel(kBlanketId, cls);
    }
  }
  return {};
}

FilterSet collapse(std::span<const CatchFilter> filters) {
  FilterSet set;
  for (const CatchFilter& f : filters) {
    auto [it, inserted] = set.try_emplace(f.key(), f);
    if (!inserted) it->second.capture = Capture::widest(it->second.capture, f.capture);
  }
  return set;
}

}  // namespace tavrin
