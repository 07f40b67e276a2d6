/*
 * Carries either a result or an error, which the caller tells apart with ok() before reading. A
 * function returns a plain value on success and fail(e) on failure; the Unexpected wrapper selects
 * the error constructor, even when T and E are the same type.
 */
#pragma once
// A small value-or-error type: operations return their result or an error value, never throw.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorlo {

template <class E>
struct Unexpected {
  E error;
};

// Decays the argument, so a string literal is carried as a const char* from which Expected then
// builds its E.
template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Accepts whatever T can be constructed from. The exclusions leave copies and moves of Expected,
  // and T itself, to the other constructors.
  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Expected>) &&
             (!std::is_same_v<std::decay_t<U>, T>)
  Expected(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class G>
  Expected(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // With NDEBUG the assert is gone, and std::get throws std::bad_variant_access when an error is
  // held.
  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// With no value to store, a flag tells success from failure. E must be default-constructible,
// since err_ exists on success too.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> e) : err_(E(std::move(e.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  E& error() & { assert(!ok()); return err_; }
  const E& error() const& { assert(!ok()); return err_; }
  E&& error() && { assert(!ok()); return std::move(err_); }

 private:
  E err_{};
  bool failed_ = false;
};

}  // namespace vorlo
