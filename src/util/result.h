// Result<T>: a value or an Error, the return type of every fallible core
// operation. A small stand-in for std::expected, which C++20 lacks.
//
//   Result<int> r = parse(...);
//   if (!r) return r.error();
//   use(*r);
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "error/error.h"

namespace tavrin {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const& { return *e_; }
  Error&& error() && { return std::move(*e_); }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace tavrin

// Returns the error of `expr` (a Result) from the enclosing function.
#define TAVRIN_TRY(expr)                     \
  do {                                       \
    auto tavrin_try_ = (expr);               \
    if (!tavrin_try_) return std::move(tavrin_try_).error(); \
  } while (0)
