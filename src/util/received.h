// Received<T>: what a timed or blocking receive from one of the library's
// queues gives back: a value, a timeout, or "disconnected" (the sending side
// is gone and nothing is left to take).
#pragma once

#include <optional>
#include <utility>

namespace tavrin {

template <class T>
class Received {
 public:
  enum class Kind { Value, Timeout, Disconnected };

  static Received make_value(T&& v) { return Received(std::move(v)); }
  static Received make_value(const T& v) { return Received(T(v)); }
  static Received make_timeout() { return Received(Kind::Timeout); }
  static Received make_disconnected() { return Received(Kind::Disconnected); }

  Kind kind() const { return kind_; }
  bool has_value() const { return kind_ == Kind::Value; }
  bool timed_out() const { return kind_ == Kind::Timeout; }
  bool disconnected() const { return kind_ == Kind::Disconnected; }
  explicit operator bool() const { return has_value(); }

  T& operator*() & { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  // The value when there is one, else nothing (timeout and disconnect alike).
  std::optional<T> take() && { return std::move(value_); }

 private:
  explicit Received(Kind kind) : kind_(kind) {}
  // The value is moved once, straight into place.
  explicit Received(T&& v) : kind_(Kind::Value), value_(std::in_place, std::move(v)) {}

  Kind kind_;
  std::optional<T> value_;
};

}  // namespace tavrin
